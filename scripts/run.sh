#!/usr/bin/env bash
# The program's main job, shown whole: installs what is missing, builds, and
# runs RidorirOzoraz against the demo world (tools/demo-world): a private
# network with a stand-in vendor service (real TLS, demo CA), a network scanner,
# a network printer (scanner/printer queries, SNMP, mDNS), a USB scanner, and a
# private cupsd. Nothing on the host changes outside build/demo; the world is
# taken down when the program ends.
#
# With a display the program's windows open there and you click through them.
# Without one it runs on a virtual display, is driven through a whole run, and
# a screenshot of every step is saved in build/demo/screenshots.
#
#   scripts/run.sh [--pick V100|V200|P300] [--model MODEL] [--newer-build] [--failing-package]
#                  [--virtual-display]
#
#   --pick MODEL       the device chosen in the device selection (default P300,
#                      the network printer: the run ends with a print queue)
#   --model MODEL      start as another program would, with "PRODUCT:MODEL"
#   --newer-build      the vendor offers a newer signed build: the self-update
#                      chain runs first
#   --failing-package  the driver downloads break off half-way, every time
#   --virtual-display  drive a whole run on a virtual display even when there
#                      is a display
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" != 0 ]; then
  echo "The demo builds network and mount namespaces and runs the program with administrator rights:" >&2
  echo "start it as root (sudo scripts/run.sh ...)." >&2
  exit 1
fi
stage() { echo "run.sh: $*"; }
stage "1/3 installing the Debian packages that are missing (scripts/setup.sh)"
bash scripts/setup.sh
# Only the program and the signing tool the demo world signs it with: the
# test suite (scripts/test.sh) is built when it is run.
stage "2/3 building the program and sign-file in build/release (not the tests)"
RIDOR_TARGETS="ridorirozoraz sign-file" bash scripts/build.sh release
stage "3/3 starting the demo world and running the program in it"
exec python3 tools/demo-world/demo.py "$@"
