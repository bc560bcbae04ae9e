#!/usr/bin/env bash
# Benchmark (not a test): the download engine against the curl command line.
#
#   scripts/bench-download.sh [runs] [size in MiB]    (defaults: 3 runs, 1024 MiB)
#
# Serves one file of random bytes from a private nginx over TLS on loopback
# (certificates made for the run) and downloads it, alternating, with
#   (a) the engine, headless (build/release/tools/bench-download/ridor-bench-download), and
#   (b) curl -o,
# both pinned to TLS 1.2 as the engine is. Prints per run and as medians:
# transfer throughput, CPU time (user + system) and peak RSS of each process
# (/usr/bin/time), and the engine/curl ratios. Goals: engine throughput >= curl's,
# engine CPU <= curl's, engine peak RSS <= 32 MiB.
#
# Needs about 2 x size of free space in the temporary folder; everything it
# makes is removed at the end, and nginx is stopped by its PID.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
size_mib=${2:-1024}
bench=build/release/tools/bench-download/ridor-bench-download
host=downloads.durorir.example

if [[ ! -x $bench ]]; then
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
printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n' "$host" >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -days 2 -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

mkdir -p "$work/www" "$work/engine" "$work/curl"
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
    ssl_protocols TLSv1.2 TLSv1.3;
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
  echo "engine $transfer $user $sys $rss $faults" >>"$results"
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
  echo "curl $transfer $user $sys $rss $faults" >>"$results"
  rm -f "$work/curl/big.bin"
}

for i in $(seq "$runs"); do
  if ((i % 2)); then run_engine; run_curl; else run_curl; run_engine; fi
done

awk -v mib="$size_mib" '
  function median(tool, field,   n, i, j, t, v) {
    n = 0
    for (i = 1; i <= rows; ++i) if (name[i] == tool) v[++n] = val[i, field]
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  {
    ++rows; name[rows] = $1
    val[rows, "mbs"] = mib / $2; val[rows, "cpu"] = $3 + $4; val[rows, "rss"] = $5 / 1024
    printf "%-6s transfer %7.3f s  %8.1f MiB/s  cpu %6.3f s (user %.3f, sys %.3f)  peak RSS %6.1f MiB  minor faults %d\n",
           $1, $2, mib / $2, $3 + $4, $3, $4, $5 / 1024, $6
  }
  END {
    printf "\nmedians over %d runs each, %d MiB:\n", rows / 2, mib
    for (k = 1; k <= 2; ++k) {
      tool = k == 1 ? "engine" : "curl"
      printf "%-6s %8.1f MiB/s  cpu %6.3f s  peak RSS %6.1f MiB\n", tool, median(tool, "mbs"), median(tool, "cpu"),
             median(tool, "rss")
    }
    printf "engine/curl: throughput %.2f  cpu %.2f  peak RSS %.2f\n", median("engine", "mbs") / median("curl", "mbs"),
           median("engine", "cpu") / median("curl", "cpu"), median("engine", "rss") / median("curl", "rss")
  }' "$results"
