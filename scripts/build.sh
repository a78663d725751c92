#!/usr/bin/env bash
# Configures and builds into build/ (or $1); extra arguments go to cmake. LMR_BUILD_TARGET, when set,
# names the one target to build instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift || true
GEN=()
command -v ninja >/dev/null && GEN=(-G Ninja)
if [[ -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  cmake -S . -B "$BUILD_DIR" "$@" >/dev/null   # picks up new folders
else
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${LMR_BUILD_TARGET:+--target "$LMR_BUILD_TARGET"}
