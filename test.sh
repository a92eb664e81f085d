#!/usr/bin/env bash
# Installs what is missing, builds the checked tree (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-asan/) and runs every test with
# CTest under the sanitizers. A memory error, a leak or undefined behaviour
# fails the test that caused it; the programs carry their sanitizer settings
# (tests/support/sanitizer_defaults.cpp). PARVOK_JOBS caps the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export PARVOK_SANITIZE=1
./scripts/build.sh
BUILD_DIR="${PARVOK_BUILD_DIR:-build-asan}"
JOBS="${PARVOK_JOBS:-$(nproc)}"
# The desktop tests start the real client as a child process, which carries
# no built-in settings: the suppressions and the TLS interceptor's setting
# (see sanitizer_defaults.cpp) reach it through the environment.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
cd "$BUILD_DIR"
# Headless tests run on the offscreen platform; the desktop ones need a real
# X display, which xvfb-run provides on a machine without one. The first run
# includes every benchmark program, once and briefly (label "bench"), so a
# benchmark that hangs or fails fails here.
ctest --output-on-failure --parallel "$JOBS" --label-exclude desktop "$@"
if ctest -N -L desktop | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -L desktop "$@"
fi
