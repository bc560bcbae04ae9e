#!/usr/bin/env bash
# The fleet rollout, shown whole: installs what is missing, builds the program,
# its command line and sign-file, and brings up the fleet world
# (tools/demo-world/fleet.py): the vendor's service, the office's mirror host
# (nginx over HTTPS with an office CA), a control node running ansible-playbook
# with the collection of this repository, and four PCs with their own sshd,
# file system and devices. It runs the mirror job, then the example playbook
# twice (the first run changes the PCs with devices, the second finds nothing
# to do), prints the play recaps and each PC's result, and takes the world
# down. Nothing on the host changes outside build/fleet.
#
#   scripts/fleet.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "The fleet world builds network and mount namespaces and installs packages on its PCs:" >&2
  echo "start it as root (sudo scripts/fleet.sh)." >&2
  exit 1
fi
stage() { echo "fleet.sh: $*"; }
stage "1/3 installing the Debian packages that are missing (scripts/setup.sh)"
bash scripts/setup.sh
stage "2/3 building the program, its command line and sign-file in build/release (not the tests)"
RIDOR_TARGETS="ridorirozoraz ridorirozoraz-cli sign-file" bash scripts/build.sh release
stage "3/3 the fleet world: mirror job, two rollouts, the results"
exec python3 tools/demo-world/fleet.py --build build/release --folder build/fleet "$@"
