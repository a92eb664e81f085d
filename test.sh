#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR="${PARVOK_BUILD_DIR:-build}"
cd "$BUILD_DIR"
# Headless tests run on the offscreen platform; the desktop ones need a real
# X display, which xvfb-run provides on a machine without one. The first run
# includes every benchmark program, once and briefly (label "bench"), so a
# benchmark that hangs or fails fails here.
ctest --output-on-failure --parallel "$(nproc)" --label-exclude desktop "$@"
if ctest -N -L desktop | grep -q "Total Tests: [1-9]"; then
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -L desktop "$@"
fi
