#!/usr/bin/env bash
# The program's main job, as far as it exists today: builds the program and
# runs it for a device given on the command line with the diagnostic log on,
# then shows the log. The program logs below /var/log; to leave the machine
# as it was, it runs in a private mount namespace with /var/log on a tmpfs
# (root), otherwise in place.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
exe=$PWD/build/release/bin/ridorirozoraz
args=("PRODUCT:V 100" "SERIALNUMBER:S1" "DEBUGMODE:1" "$@")
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private bash -c '
    mount -t tmpfs tmpfs /var/log
    exe=$1; shift
    "$exe" "$@"
    echo "--- /var/log/RidorirOzoraz/RidorirOzoraz.log (inside a private /var/log) ---"
    cat /var/log/RidorirOzoraz/RidorirOzoraz.log' bash "$exe" "${args[@]}"
else
  "$exe" "${args[@]}"
  echo "--- /var/log/RidorirOzoraz/RidorirOzoraz.log ---"
  cat /var/log/RidorirOzoraz/RidorirOzoraz.log 2>/dev/null || echo "(no log: /var/log is not writable for this user)"
fi
