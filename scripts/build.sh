#!/usr/bin/env bash
# Configures and builds one variant into build/<variant>.
#   [RIDOR_TARGETS="a b"] scripts/build.sh [release|asan|tsan] [extra cmake arguments...]
# RIDOR_TARGETS names the targets to build (and what they need); everything when unset.
set -euo pipefail
cd "$(dirname "$0")/.."
variant=${1:-release}
shift || true
case "$variant" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DRIDOR_SANITIZE=ON) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DRIDOR_TSAN=ON) ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
cmake -S . -B "build/$variant" -G Ninja -DRIDOR_WERROR=ON "${flags[@]}" "$@"
read -r -a targets <<<"${RIDOR_TARGETS:-}"
cmake --build "build/$variant" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
