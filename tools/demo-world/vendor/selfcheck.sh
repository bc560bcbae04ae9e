#!/usr/bin/env bash
# Checks the demo vendor end to end on loopback: makes a PKI and the content
# in a temporary folder, verifies every installer's signature, starts the
# service on 127.0.0.1 with a free port and asks it what the program asks
# (curl pinned to TLS 1.2), and, as root, runs every installer inside a
# private mount namespace with tmpfs over /opt and /usr/share/ppd.
#
#   selfcheck.sh [SIGN_FILE]      (default: build/release/tools/sign-file/sign-file)
#
# Exit status 0 when every check passed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
sign_file=${1:-$repo/build/release/tools/sign-file/sign-file}
suffix=Sel7chk
[[ -x "$sign_file" ]] || { echo "no sign-file at $sign_file (cmake --build build/release --target sign-file)" >&2; exit 2; }

work=$(mktemp -d)
service_pid=
cleanup() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'ok    %s\n' "$*"; }
fail() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

"$here/make_demo_pki.sh" "$work/pki" >/dev/null
check "private keys are 0600" test "$(stat -c %a "$work/pki/ca.key" "$work/pki/server.key" "$work/pki/publisher.key" | sort -u)" = 600
before=$(openssl x509 -in "$work/pki/ca.pem" -noout -fingerprint -sha256)
"$here/make_demo_pki.sh" "$work/pki" >/dev/null
check "a second run keeps the root" test "$before" = "$(openssl x509 -in "$work/pki/ca.pem" -noout -fingerprint -sha256)"

make_content() {
  python3 "$here/make_vendor_content.py" --out "$1" --sign-file "$sign_file" \
    --cert "$work/pki/publisher.pem" --key "$work/pki/publisher.key" --ca "$work/pki/ca.pem" "${@:2}" >/dev/null
}
make_content "$work/content"
make_content "$work/failing" --failing-package

verifies() { "$sign_file" --verify --no-system-store --ca "$work/pki/ca.pem" "$1" >/dev/null; }

# Every package: one top folder, a setup.exe that verifies against the demo root.
mkdir "$work/unpacked"
for zip in "$work/content/files/"*.zip; do
  name=$(basename "$zip" .zip)
  (cd "$work/unpacked" && unzip -q "$zip")
  check "$name has one top folder" test "$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u)" = "$name"
  check "$name/setup.exe verifies" verifies "$work/unpacked/$name/setup.exe"
done

start_service() {
  rm -f "$work/ready"
  python3 "$here/vendor_service.py" --content "$1" --cert "$work/pki/server.pem" --key "$work/pki/server.key" \
    --address 127.0.0.1 --port 0 --suffix "$suffix" --log "$work/service.log" --ready "$work/ready" \
    > "$work/service.out" 2>&1 &
  service_pid=$!
  for _ in $(seq 100); do [[ -s "$work/ready" ]] && break; sleep 0.1; done
  port=$(head -n1 "$work/ready")
  curl_=(curl -sS --cacert "$work/pki/ca.pem" --tlsv1.2 --tls-max 1.2 --connect-to "::127.0.0.1:$port")
}
stop_service() {
  kill -TERM "$service_pid"
  wait "$service_pid" && pass "service stops on SIGTERM" || fail "service stops on SIGTERM"
  service_pid=
}

key_for() { python3 -c 'import hashlib,sys; t=(sys.argv[1]+sys.argv[2]).upper().encode("utf-16-le"); print(hashlib.md5(t[::2]).hexdigest())' "$1" "$suffix"; }

start_service "$work/content"
catalogue_url="https://support.durorir.example/en/wp-json/rerudu/wpdm/installer"

for model in V100 V200 P300 ABC123456; do
  "${curl_[@]}" -o "$work/got.json" "$catalogue_url/$model?api_key=$(key_for "$model")"
  check "catalogue $model, right key" cmp -s "$work/got.json" "$work/content/catalogues/$model.json"
done
check "catalogue, wrong key: 403" test "$("${curl_[@]}" -o /dev/null -w '%{http_code}' "$catalogue_url/V100?api_key=$(key_for V200)")" = 403
check "catalogue, unknown model" test "$("${curl_[@]}" "$catalogue_url/Q9?api_key=$(key_for Q9)")" = '{"status":"Failed","message":"Unknown model"}'
check "HEAD / answers 200" test "$("${curl_[@]}" -I -o /dev/null -w '%{http_code}' https://www.durorir.example/)" = 200
check "unknown path: 404" test "$("${curl_[@]}" -o /dev/null -w '%{http_code}' https://www.durorir.example/nothing)" = 404

zip=V100_Driver_V1.05.zip
check "driver link redirects" test "$("${curl_[@]}" -I -o /dev/null -w '%{http_code} %{redirect_url}' "https://www.durorir.example/download/$zip")" = "302 https://downloads.durorir.example/pkg/$zip"
head_length=$("${curl_[@]}" -I "https://downloads.durorir.example/pkg/$zip" | tr -d '\r' | awk 'tolower($1)=="content-length:"{print $2}')
check "package HEAD announces its size" test "$head_length" = "$(stat -c %s "$work/content/files/$zip")"
"${curl_[@]}" -L -o "$work/got.zip" "https://www.durorir.example/download/$zip"
check "package GET after the redirect: same bytes" cmp -s "$work/got.zip" "$work/content/files/$zip"
check "TLS 1.2 only client works, TLS 1.1 refused" bash -c "! curl -sS --cacert '$work/pki/ca.pem' --tlsv1.1 --tls-max 1.1 --connect-to ::127.0.0.1:$port https://www.durorir.example/ 2>/dev/null"
check "log masks the key" bash -c "grep -q 'installer/V100?api_key=\*\*\*\* 200 ' '$work/service.log' && ! grep -q '$(key_for V100)' '$work/service.log'"
stop_service

start_service "$work/failing"
set +e
"${curl_[@]}" -o "$work/half.zip" "https://downloads.durorir.example/pkg/$zip" 2>/dev/null
rc=$?
set -e
check "failing driver package: cut short (curl 18)" test "$rc" = 18
check "failing driver package: half the body" test "$(stat -c %s "$work/half.zip")" = "$(( $(stat -c %s "$work/failing/files/$zip") / 2 ))"
check "failing content: applications still whole" test "$("${curl_[@]}" -o /dev/null -w '%{http_code}' https://downloads.durorir.example/pkg/Durorir_ScanTool_V3.2.zip)" = 200
stop_service

if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  cat > "$work/installers.sh" <<'EOF'
#!/bin/bash
# Inside a private mount namespace: /opt and /usr/share/ppd are scratch.
set -u
mount -t tmpfs tmpfs /opt && mkdir -p /usr/share/ppd && mount -t tmpfs tmpfs /usr/share/ppd || exit 3
unpacked=$1
failures=0
expect() { if eval "$2"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi; }
for package in V100_Driver_V1.05 V200_Driver_V2.10 P300_Printer_Driver_V1.20; do
  folder=$unpacked/$package
  model=${package%%_*}
  "$folder/setup.exe" -s "-f1$folder/uninstall.iss" >/dev/null
  "$folder/setup.exe" -s "-f1$folder/setup.iss" >/dev/null
  expect "$package installs" "[ -x /opt/durorir/$model/bin/durorir-${model,,}-info ] && /opt/durorir/$model/bin/durorir-${model,,}-info | grep -q '^Version: '"
done
expect "P300 INF names the driver" "grep -q '^DriverName=\"Durorir P300 Printer Driver\"' /opt/durorir/P300/Printer/Driver/DURP300.inf"
expect "P300 PPD nickname" "grep -q '^\*NickName: \"Durorir P300 Printer Driver\"' /usr/share/ppd/durorir/durorir-p300.ppd"
if command -v cupstestppd >/dev/null; then expect "P300 PPD passes cupstestppd" "cupstestppd -q /usr/share/ppd/durorir/durorir-p300.ppd"; fi
"$unpacked/Durorir_ScanTool_V3.2/setup.exe" /s >/dev/null
expect "Scan Tool installs" "/opt/durorir/ScanTool/bin/durorir-scan-tool | grep -q 'Scan Tool' && [ -f /opt/durorir/ScanTool/share/applications/durorir-scan-tool.desktop ]"
card=$unpacked/VozedEzor_CardManager_V2.1
"$card/setup.exe" -s "-f1$card/install.iss" >/dev/null
expect "Card Manager installs" "[ -x /opt/durorir/VozedEzor/bin/vozedezor-info ]"
for package in V100_Driver_V1.05 V200_Driver_V2.10 P300_Printer_Driver_V1.20; do
  "$unpacked/$package/setup.exe" -s "-f1$unpacked/$package/uninstall.iss" >/dev/null
done
"$unpacked/Durorir_ScanTool_V3.2/setup.exe" /s /uninstall >/dev/null
"$card/setup.exe" -s "-f1$card/uninstall.iss" >/dev/null
expect "removal leaves only the history" "[ \"\$(cd /opt && find . | sort | tr '\n' ' ')\" = '. ./durorir ./durorir/install-history.log ' ] && [ -z \"\$(ls -A /usr/share/ppd)\" ]"
expect "history: one line per run" "[ \$(wc -l < /opt/durorir/install-history.log) -eq 13 ]"
mkdir -p /opt/durorir /tmp/selfcheck-elsewhere.$$ && ln -s /tmp/selfcheck-elsewhere.$$ /opt/durorir/V100
expect "a link out of /opt is refused" "! '$unpacked/V100_Driver_V1.05/setup.exe' -s '-f1$unpacked/V100_Driver_V1.05/setup.iss' >/dev/null 2>&1 && [ -z \"\$(ls -A /tmp/selfcheck-elsewhere.$$)\" ]"
rm -rf /tmp/selfcheck-elsewhere.$$
exit $failures
EOF
  chmod +x "$work/installers.sh"
  set +e
  unshare -m --propagation private "$work/installers.sh" "$work/unpacked"
  rc=$?
  set -e
  failures=$((failures + rc))
else
  echo "skip  installers (needs root and unshare)"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
