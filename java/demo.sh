#!/usr/bin/env bash
# Without arguments: makes a sample stream of each codec with ffmpeg and decodes each into out/demo/.
# With arguments: runs the decoding tool on them (tavimbra-decode -h for its options).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
run() {
  java -Djava.awt.headless=true -Dtavimbra.library="$BUILD/libTavimbra.so" \
    -cp "$BUILD/tavimbra.jar:$BUILD/tavimbra-demo.jar" "$@"
}
if (($# == 0)); then
  run com.vantrel.qorvista.demo.TavimbraDemo "$ROOT/out/demo"
else
  run com.vantrel.qorvista.demo.DecodeTool "$@"
fi
