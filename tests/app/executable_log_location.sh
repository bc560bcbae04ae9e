#!/usr/bin/env bash
# Runs the real program the way a user would and checks where its log goes.
# The program writes below /var/log; the test lays an empty tmpfs over
# /var/log in a private mount namespace, so the machine's own folder is never
# touched. Needs root (unshare); skipped otherwise.
set -euo pipefail
exe=$1
if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  echo "needs root for a private mount namespace; skipped"
  exit 77
fi
exec unshare -m --propagation private bash -euo pipefail -c '
exe=$1
mount -t tmpfs tmpfs /var/log
"$exe" "PRODUCT:V 100" SERIALNUMBER:S1 DEBUGMODE:1 2>/dev/null
log=/var/log/RidorirOzoraz/RidorirOzoraz.log
test -f "$log" || { echo "no log at $log"; exit 1; }
# Strip the time stamps and compare the entries.
sed -E "s/^\[[0-9]{4}-[0-9]{2}-[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}\] //" "$log" > /tmp/entries.$$
printf "%s\r\n" "" "----------------Startup----------------------" "" \
  "CRidorirOzorazApp - m_devInfo.Vendor: , m_devInfo.Model: V 100, m_devInfo.SN: S1" \
  "CRidorirOzorazApp - m_bSelfUpdateStartupMode = 0" \
  "CRidorirOzorazApp - Normal startup" > /tmp/expected.$$
diff /tmp/expected.$$ /tmp/entries.$$ || { echo "unexpected log content"; exit 1; }
# A second run appends.
"$exe" PRODUCT:X DEBUGMODE:1 2>/dev/null
test "$(grep -c -- "-Startup-" "$log")" = 2 || { echo "second run did not append"; exit 1; }
rm -rf /var/log/RidorirOzoraz
"$exe" "PRODUCT:V 100" DEBUGMODE:2 2>/dev/null
test ! -e /var/log/RidorirOzoraz || { echo "DEBUGMODE:2 created the log folder"; exit 1; }
echo "log location ok"
' bash "$exe"
