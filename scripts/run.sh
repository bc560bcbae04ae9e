#!/usr/bin/env bash
# The program's main job, as far as this machine allows without the vendor's
# service: builds the program and starts it for a device given on the command
# line, with the diagnostic log on.
#
# On a machine with a display the program's window opens there. Without one it
# runs under Xvfb, a screenshot of its first window is saved after a few
# seconds and the program is then ended. The log is written below /var/log;
# as root the program runs in a private mount namespace with /var/log on a
# tmpfs, so the machine's own log folder is left as it was, and the log is
# printed at the end.
#
#   scripts/run.sh [program arguments...]     (default: PRODUCT:V100 DEBUGMODE:1)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
exe=$PWD/build/release/bin/ridorirozoraz
out=$PWD/build/run
mkdir -p "$out"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=("PRODUCT:V100" "DEBUGMODE:1")

if [ "$(id -u)" != 0 ]; then
  echo "RidorirOzoraz runs with administrator rights: start this script as root." >&2
  exit 1
fi

unshare -m --propagation private bash -s "$exe" "$out" "${args[@]}" <<'INNER'
set -euo pipefail
exe=$1; out=$2; shift 2
mount -t tmpfs tmpfs /var/log
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
if [ -n "${DISPLAY:-}" ]; then
  "$exe" "$@" || true
else
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" "${@:3}" & pid=$!
    sleep 8
    import -window root "$2/first-window.png" 2>/dev/null || true
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true' bash "$exe" "$out" "$@"
  echo "screenshot of the first window: $out/first-window.png"
fi
echo "--- /var/log/RidorirOzoraz/RidorirOzoraz.log (inside a private /var/log) ---"
cat /var/log/RidorirOzoraz/RidorirOzoraz.log 2>/dev/null || echo "(no log entries: the program ended before it read its arguments)"
INNER
