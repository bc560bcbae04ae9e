#!/usr/bin/env bash
# Runs the libFuzzer targets of tests/fuzz (docs/fuzzing.md).
#   scripts/fuzz.sh TARGET SECONDS
# TARGET is a target's name with or without its "_fuzzer" ending, or "all" for
# every target, one after the other on one core. Builds build/fuzz with clang
# first. Each target starts from its seed corpus, copied to a fresh temporary
# folder (the committed seeds are never changed), and runs for SECONDS. An
# input that crashes a target, trips a sanitizer, breaks a stated property,
# runs out of memory or takes more than 25 s is written to
# build/fuzz/findings/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS" >&2
  exit 2
fi
target=${1%_fuzzer}
seconds=$2

all=(mdns_reply device_reply catalogue_reader installer_catalogue zip_package profile_reader code_signature
     url_components command_line)
if [ "$target" = all ]; then
  targets=("${all[@]}")
elif [[ " ${all[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "fuzz: unknown target $1 (one of: ${all[*]} all)" >&2
  exit 2
fi

# The seeds of a target: its own folder, and the real inputs the unit tests
# already keep.
seed_folders() {
  echo "tests/fuzz/corpus/$1"
  case "$1" in
    mdns_reply) echo tests/data/discovery/mdns ;;
    catalogue_reader | installer_catalogue) echo tests/data/catalogue ;;
  esac
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DRIDOR_FUZZ=ON -DRIDOR_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "$(nproc)"

work=$(mktemp -d /tmp/ridor-fuzz-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  corpus="$work/corpus/$t"
  findings="build/fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  while read -r folder; do
    [ -d "$folder" ] && find "$folder" -maxdepth 1 -type f ! -name '*.py' -exec cp {} "$corpus/" \;
  done < <(seed_folders "$t")
  seeds=$(find "$corpus" -type f | wc -l)
  log="$findings/last-run.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "build/fuzz/fuzz/${t}_fuzzer" "$corpus" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz: $t FAILED (exit $status) after ${runs:-?} runs; input and log in $findings/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz property failed|.*runtime error)' "$log" | head -5 || true
    tail -40 "$log"
  else
    echo "fuzz: $t ok: ${runs:-?} runs in ${seconds} s, ${speed:-?} exec/s, corpus $seeds -> $units inputs"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
