#!/usr/bin/env bash
# Renders every dialog offscreen to PNG in English, German and Simplified
# Chinese into docs/screenshots/ (builds the renderer into build/release first).
#   scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
if [ ! -f build/release/build.ninja ]; then
  cmake -S . -B build/release -G Ninja -DRIDOR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build/release --target ridor_screenshots
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
QT_QPA_PLATFORM=offscreen build/release/bin/ridor_screenshots "$out"
echo "screenshots written to $out"
