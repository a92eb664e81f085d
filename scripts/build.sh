#!/usr/bin/env bash
# Configures and builds one tree.
#  PARVOK_SANITIZE=1  the checked tree of ./test.sh: clang with AddressSanitizer
#                     and UndefinedBehaviorSanitizer, in build-asan/, with the
#                     fuzz targets (their corpora replay among the tests)
#  otherwise          the plain g++ tree of ./run.sh, in build/
#  PARVOK_BUILD_DIR, PARVOK_BUILD_TYPE (Debug), PARVOK_JOBS (all cores)
#  override; further arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${PARVOK_SANITIZE:-}" ] && [ "${PARVOK_SANITIZE}" != 0 ]; then
  BUILD_DIR="${PARVOK_BUILD_DIR:-build-asan}"
  set -- -DCMAKE_CXX_COMPILER=clang++ -DPARVOK_SANITIZE=ON -DPARVOK_FUZZ=ON "$@"
else
  BUILD_DIR="${PARVOK_BUILD_DIR:-build}"
fi
BUILD_TYPE="${PARVOK_BUILD_TYPE:-Debug}"
JOBS="${PARVOK_JOBS:-$(nproc)}"
# When files were added or removed since the last build, Qt's moc step of an
# existing build can miss the new classes; start it afresh in that case.
list_now=$(find src tests tools -name '*.h' -o -name '*.cpp' | sort | md5sum | cut -d' ' -f1)
if [ -f "$BUILD_DIR/.source-list" ] && [ "$(cat "$BUILD_DIR/.source-list")" != "$list_now" ]; then
  find "$BUILD_DIR" -maxdepth 3 -type d -name '*_autogen' -prune -exec rm -rf {} +
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS"
echo "$list_now" > "$BUILD_DIR/.source-list"
