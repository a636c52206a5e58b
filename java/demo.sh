#!/usr/bin/env bash
# Runs the demo on the built library (./dev.sh demo builds first).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
exec java -Dtavimbra.library="$BUILD/libTavimbra.so" \
  -cp "$BUILD/tavimbra.jar:$BUILD/tavimbra-demo.jar" com.vantrel.qorvista.demo.TavimbraDemo "$@"
