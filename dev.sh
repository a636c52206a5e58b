#!/usr/bin/env bash
# Developer entry point: deps | build | build32 | test | fuzz | tsan | demo
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

# What building and running the demo needs: the decoder library, the jars and ffmpeg for the samples.
DEMO_PACKAGES=(
  cmake g++ make pkg-config
  openjdk-17-jdk-headless
  libboost-dev
  libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg
)

# Everything else the tests need: the other deliverables, GoogleTest, JUnit, an X server, clang for
# the fuzzers and the sanitizers' runtimes, the MPEG audio encoders' own programs.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  junit5
  libx11-dev libxtst-dev xvfb x11-utils
  clang libclang-rt-14-dev
  twolame lame
)

# The appliance's own target, 32-bit x86, from Debian's multiarch packages (build32/).
I386_PACKAGES=(
  g++-multilib
  libavcodec-dev:i386 libavutil-dev:i386 libswscale-dev:i386 libswresample-dev:i386
  libx11-dev:i386 libxtst-dev:i386
  libgtest-dev:i386 libgmock-dev:i386
  openjdk-17-jre-headless:i386
  qemu-user-static
)
I386_RUNNER=/usr/bin/qemu-i386-static

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

deps_demo() {
  install_missing "${DEMO_PACKAGES[@]}"
}

deps() {
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  install_missing "${DEMO_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${I386_PACKAGES[@]}"
  i386_programs_run
}

# Some kernels (paravirtualised guests among them) cannot run 32-bit programs: there the
# kernel hands them to qemu, keeping the name they were started by (flags P and F).
i386_programs_run() {
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 && return 0
  local misc=/proc/sys/fs/binfmt_misc
  [[ -e $misc/register ]] || $SUDO mount -t binfmt_misc binfmt_misc "$misc"
  if [[ -e $misc/qemu-i386 ]]; then
    echo 1 | $SUDO tee "$misc/qemu-i386" >/dev/null
  else
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:$I386_RUNNER:PF" | $SUDO tee "$misc/register" >/dev/null
  fi
  /lib/ld-linux.so.2 --version >/dev/null
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_DEMO_ONLY=OFF
  cmake --build build -j"$JOBS"
}

# Only the decoder library and the jars: no test, benchmark or other deliverable is configured.
build_demo() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_DEMO_ONLY=ON
  cmake --build build -j"$JOBS" --target Tavimbra tavimbra_demo_jar
}

build_i386() {
  cmake -S . -B build32 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build32 -j"$JOBS"
}

build_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON
  cmake --build build-asan -j"$JOBS"
}

# One fuzz target for $2 seconds on its seeds; its log and any crashing input stay in build-fuzz/.
fuzz_one() {
  local target=$1 seconds=$2 corpus=build-fuzz/corpus/$1
  mkdir -p "$corpus"
  [[ -d build-fuzz/seeds/$target ]] && cp "build-fuzz/seeds/$target"/* "$corpus"/
  if "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" "$corpus" \
      > "build-fuzz/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$') executions in ${seconds}s, no failure"
  else
    echo "fuzz $target: FAILED"; tail -40 "build-fuzz/$target.log"; return 1
  fi
}

# Every fuzz target, QV_FUZZ_JOBS (default: the processors) at a time, from seeds made with ffmpeg.
# Each runs QV_FUZZ_SECONDS, by default the share of a 9-minute budget that keeps the whole step
# (build included) under 15 minutes.
fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j"$JOBS"
  local jobs=${QV_FUZZ_JOBS:-$JOBS} seeds=build-fuzz/seeds failed=0 running=0
  local targets
  mapfile -t targets < <(grep . build-fuzz/fuzz/targets.txt)
  local waves=$(( (${#targets[@]} + jobs - 1) / jobs ))
  local seconds=${QV_FUZZ_SECONDS:-$(( 540 / (waves > 0 ? waves : 1) ))}
  rm -rf "$seeds"
  tests/fuzz/make_seeds.sh "$seeds" "$ROOT/tests/data"
  mkdir -p build-fuzz/artifacts
  for target in "${targets[@]}"; do
    if ((running >= jobs)); then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$target" "$seconds" &
    running=$((running + 1))
  done
  while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}

# The threaded tests once more under ThreadSanitizer: the natives from many threads (label tsan), the
# stand-in JVM they run on, and mousecontrol's worker threads. Only their targets are built (the static
# kevlo cannot take it).
TSAN_TARGETS=(concurrent_natives_test fake_jni_tests mousecontrol_test mousecontrol_noworker_test)
tsan() {
  local flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
  cmake --build build-tsan -j"$JOBS" --target "${TSAN_TARGETS[@]}"
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/stress/tsan.supp" \
    ctest --output-on-failure -j"$JOBS" -R '^(stress_concurrent_natives|FakeJvm\..*|mousecontrol_.*)$')
}

test_all() {
  deps
  build
  (cd build && ctest --output-on-failure -j"$JOBS")
  # The C++ tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
  build_sanitized
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$JOBS" -LE jvm)
  # Everything once more for the appliance's own target, i386, the JNI tests in an i386 JVM
  # (which may only interpret, under qemu: hence the longer time limit).
  build_i386
  (cd build32 && ctest --output-on-failure -j"$JOBS" --timeout 3600)
  tsan
  fuzz
}

demo() {
  # File arguments are relative to where dev.sh was started (the cd above left it in OLDPWD).
  local caller=${OLDPWD:-$ROOT}
  deps_demo
  build_demo
  (cd "$caller" && "$ROOT/java/demo.sh" "$@")
}

case "${1:-}" in
  deps) deps ;;
  build) build ;;
  build32) deps; build_i386 ;;
  test) test_all ;;
  fuzz) deps; fuzz ;;
  tsan) deps; tsan ;;
  demo) shift; demo "$@" ;;
  *) echo "usage: $0 deps|build|build32|test|fuzz|tsan|demo" >&2; exit 2 ;;
esac
