#!/usr/bin/env bash
# Configures and builds one tree.
#  PARVOK_SANITIZE=1  the checked tree of ./test.sh: clang with AddressSanitizer
#                     and UndefinedBehaviorSanitizer, in build-asan/, a Debug
#                     build with the fuzz targets (their corpora replay among
#                     the tests)
#  otherwise          the plain g++ tree of ./run.sh, in build/, optimised
#                     with debug information (RelWithDebInfo)
#  PARVOK_BUILD_DIR, PARVOK_BUILD_TYPE, PARVOK_JOBS (all cores) override;
#  PARVOK_TARGETS (names separated by spaces) builds only those targets and
#  what they need; further arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${PARVOK_SANITIZE:-}" ] && [ "${PARVOK_SANITIZE}" != 0 ]; then
  BUILD_DIR="${PARVOK_BUILD_DIR:-build-asan}"
  BUILD_TYPE="${PARVOK_BUILD_TYPE:-Debug}"
  set -- -DCMAKE_CXX_COMPILER=clang++ -DPARVOK_SANITIZE=ON -DPARVOK_FUZZ=ON "$@"
else
  BUILD_DIR="${PARVOK_BUILD_DIR:-build}"
  BUILD_TYPE="${PARVOK_BUILD_TYPE:-RelWithDebInfo}"
fi
JOBS="${PARVOK_JOBS:-$(nproc)}"
TARGETS=()
for t in ${PARVOK_TARGETS:-}; do TARGETS+=(--target "$t"); done
# When files were added or removed since the last build, Qt's moc step of an
# existing build can miss the new classes; start it afresh in that case.
list_now=$(find src tests tools -name '*.h' -o -name '*.cpp' | sort | md5sum | cut -d' ' -f1)
if [ -f "$BUILD_DIR/.source-list" ] && [ "$(cat "$BUILD_DIR/.source-list")" != "$list_now" ]; then
  find "$BUILD_DIR" -maxdepth 3 -type d -name '*_autogen' -prune -exec rm -rf {} +
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS" "${TARGETS[@]}"
echo "$list_now" > "$BUILD_DIR/.source-list"
