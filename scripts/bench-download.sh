#!/usr/bin/env bash
# Benchmark (not a test): the download engine against the curl and wget
# command lines.
#
#   scripts/bench-download.sh [runs] [size in MiB]    (defaults: 3 runs, 1024 MiB)
#
# Serves one file of random bytes from a private nginx over TLS 1.2 on loopback
# (certificates made for the run; the server offers TLS 1.2 only, as the engine
# asks for) and downloads it in rounds, the order rotating from round to round,
# with
#   (a) the engine, headless (build/release/tools/bench-download/ridor-bench-download,
#       or the binary named by RIDOR_BENCH_ENGINE, e.g. an older build),
#   (b) curl -o (pinned to TLS 1.2, OpenSSL like the engine), and
#   (c) wget -O (GnuTLS; it has no --connect-to, so it asks for "localhost",
#       which the certificate also names).
# Prints per run and as medians: transfer throughput (engine: its own clock
# from start to the complete file; curl: time_total; wget: the wall time of the
# process), CPU time (user + system) and peak RSS of each process
# (/usr/bin/time), and the engine's ratios to each peer, both as ratios of the
# medians and as medians of the ratios within each round. Goals: engine
# throughput >= curl's, engine CPU <= curl's, engine peak RSS <= 32 MiB.
#
# Needs about 2 x size of free space in the temporary folder; everything it
# makes is removed at the end, and nginx is stopped by its PID.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
size_mib=${2:-1024}
bench=${RIDOR_BENCH_ENGINE:-build/release/tools/bench-download/ridor-bench-download}
host=downloads.durorir.example

if [[ -z ${RIDOR_BENCH_ENGINE:-} && ! -x $bench ]]; then
  cmake --build build/release --target ridor-bench-download >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ridor-bench.XXXXXX")
nginx_pid=
cleanup() {
  if [[ -n $nginx_pid ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  [[ -n ${RIDOR_BENCH_KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

# Certificates: a CA for the run and a server certificate for the host.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=bench-ca \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$host" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:%s,DNS:localhost\nbasicConstraints=CA:FALSE\n' "$host" >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

mkdir -p "$work/www" "$work/engine" "$work/curl" "$work/wget"
# nginx's worker process runs as an unprivileged user: it must read the files.
chmod 755 "$work" "$work/www"
chmod 700 "$work/engine"
head -c $((size_mib * 1048576)) /dev/urandom >"$work/www/big.bin"
expected=$((size_mib * 1048576))

# A free loopback port for nginx.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/client_temp;
  proxy_temp_path $work/proxy_temp;
  fastcgi_temp_path $work/fastcgi_temp;
  uwsgi_temp_path $work/uwsgi_temp;
  scgi_temp_path $work/scgi_temp;
  server {
    listen 127.0.0.1:$port ssl;
    server_name $host;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    ssl_protocols TLSv1.2;
    root $work/www;
  }
}
EOF
nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 100); do
  if curl -s -o /dev/null --cacert "$work/ca.pem" --connect-to "$host:443:127.0.0.1:$port" "https://$host/"; then
    break
  fi
  sleep 0.1
done

url="https://$host/big.bin"
results=$work/results.txt
: >"$results"

run_engine() {
  rm -f "$work/engine/RidorirOzoraz/bench.bin"
  local out
  out=$(TMPDIR=$work/engine /usr/bin/time -f '%U %S %M %R' -o "$work/time.txt" "$bench" "$url" "$port" "$work/ca.pem" "$size_mib")
  read -r transfer _ bytes status <<<"$out"
  [[ $status == 1 && $bytes == "$expected" ]] || { echo "engine run failed: $out" >&2; exit 1; }
  read -r user sys rss faults <"$work/time.txt"
  echo "engine $round $transfer $user $sys $rss $faults" >>"$results"
  rm -f "$work/engine/RidorirOzoraz/bench.bin"
}

run_curl() {
  rm -f "$work/curl/big.bin"
  local out
  out=$(/usr/bin/time -f '%U %S %M %R' -o "$work/time.txt" curl -sS --fail --tlsv1.2 --tls-max 1.2 \
    --cacert "$work/ca.pem" --connect-to "$host:443:127.0.0.1:$port" -o "$work/curl/big.bin" \
    -w '%{time_total} %{size_download}' "$url")
  read -r transfer bytes <<<"$out"
  [[ $bytes == "$expected" ]] || { echo "curl run failed: $out" >&2; exit 1; }
  read -r user sys rss faults <"$work/time.txt"
  echo "curl $round $transfer $user $sys $rss $faults" >>"$results"
  rm -f "$work/curl/big.bin"
}

run_wget() {
  rm -f "$work/wget/big.bin"
  /usr/bin/time -f '%e %U %S %M %R' -o "$work/time.txt" wget -q --inet4-only --secure-protocol=TLSv1_2 \
    --ca-certificate="$work/ca.pem" -O "$work/wget/big.bin" "https://localhost:$port/big.bin"
  local bytes
  bytes=$(stat -c %s "$work/wget/big.bin")
  [[ $bytes == "$expected" ]] || { echo "wget run failed: $bytes bytes" >&2; exit 1; }
  read -r transfer user sys rss faults <"$work/time.txt"
  echo "wget $round $transfer $user $sys $rss $faults" >>"$results"
  rm -f "$work/wget/big.bin"
}

tools=(run_engine run_curl run_wget)
for round in $(seq "$runs"); do
  for k in 0 1 2; do
    "${tools[(round + k) % 3]}"
  done
done

awk -v mib="$size_mib" '
  function median(n, v,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function of(tool, field,   n, r, v) {
    n = 0
    for (r = 1; r <= rounds; ++r) if ((tool, r) in seen) v[++n] = val[tool, r, field]
    return median(n, v)
  }
  # The median over the rounds of engine/peer within one round.
  function ratio(peer, field,   n, r, v) {
    n = 0
    for (r = 1; r <= rounds; ++r) v[++n] = val["engine", r, field] / val[peer, r, field]
    return median(n, v)
  }
  {
    tool = $1; r = $2; if (r > rounds) rounds = r; seen[tool, r] = 1
    val[tool, r, "mbs"] = mib / $3; val[tool, r, "cpu"] = $4 + $5; val[tool, r, "sys"] = $5
    val[tool, r, "rss"] = $6 / 1024
    printf "%-6s round %d  transfer %7.3f s  %8.1f MiB/s  cpu %6.3f s (user %.3f, sys %.3f)  peak RSS %6.1f MiB  minor faults %d\n",
           tool, r, $3, mib / $3, $4 + $5, $4, $5, $6 / 1024, $7
  }
  END {
    printf "\nmedians over %d rounds, %d MiB:\n", rounds, mib
    split("engine curl wget", tools, " ")
    for (k = 1; k <= 3; ++k) {
      printf "%-6s %8.1f MiB/s  cpu %6.3f s (sys %.3f)  peak RSS %6.1f MiB\n", tools[k], of(tools[k], "mbs"),
             of(tools[k], "cpu"), of(tools[k], "sys"), of(tools[k], "rss")
    }
    for (k = 2; k <= 3; ++k) {
      peer = tools[k]
      printf "engine/%s: throughput %.2f  cpu %.2f  peak RSS %.2f (ratios of the medians)\n", peer,
             of("engine", "mbs") / of(peer, "mbs"), of("engine", "cpu") / of(peer, "cpu"),
             of("engine", "rss") / of(peer, "rss")
      printf "engine/%s: throughput %.2f  cpu %.2f (medians of the same-round ratios)\n", peer, ratio(peer, "mbs"),
             ratio(peer, "cpu")
    }
  }' "$results"
