#!/usr/bin/env bash
# Configures and builds into build/ (or $PARVOK_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${PARVOK_BUILD_DIR:-build}"
BUILD_TYPE="${PARVOK_BUILD_TYPE:-Debug}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
