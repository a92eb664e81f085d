#!/usr/bin/env bash
# Configures and builds into build/ (or $PARVOK_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PARVOK_BUILD_DIR:-build}"
BUILD_TYPE="${PARVOK_BUILD_TYPE:-Debug}"
# When files were added or removed since the last build, Qt's moc step of an
# existing build can miss the new classes; start it afresh in that case.
list_now=$(find src tests tools -name '*.h' -o -name '*.cpp' | sort | md5sum | cut -d' ' -f1)
if [ -f "$BUILD_DIR/.source-list" ] && [ "$(cat "$BUILD_DIR/.source-list")" != "$list_now" ]; then
  find "$BUILD_DIR" -maxdepth 3 -type d -name '*_autogen' -prune -exec rm -rf {} +
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
echo "$list_now" > "$BUILD_DIR/.source-list"
