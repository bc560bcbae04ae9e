#!/usr/bin/env bash
# The fleet benchmark (not a test): the first rollout to N PCs with forks N
# against the same rollout to one PC (wall times, their ratio, and the seconds
# of each task on the PCs), and the bytes the vendor's service sends for N PCs
# with the office's mirror and without it (tools/demo-world/bench_fleet.py).
# The figures go to build/bench-fleet/figures.json; docs/fleet.md quotes them.
#
#   scripts/bench-fleet.sh [--pcs N]      (N from 2 to 4, default 4; as root)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "The fleet world builds network and mount namespaces: start it as root." >&2
  exit 1
fi
bash scripts/setup.sh
RIDOR_TARGETS="ridorirozoraz ridorirozoraz-cli sign-file" bash scripts/build.sh release
exec python3 tools/demo-world/bench_fleet.py --build build/release --folder build/bench-fleet "$@"
