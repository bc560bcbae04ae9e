#!/usr/bin/env bash
# The style gates (CONTRIBUTING.md): every tracked C++ file formatted as
# .clang-format says (clang-format 14, dry run), and clang-tidy 14 with
# .clang-tidy over the sources of src/, tests/ and tools/, with the compile
# commands of build/release (configured here when missing). Any finding fails.
#   scripts/lint.sh [all|format|tidy] [SOURCE.cpp...]
# With sources, clang-tidy looks only at those (and the headers they include).
# RIDOR_LINT_JOBS sets how many clang-tidy processes run at once (default: all
# cores).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
shift || true
jobs=${RIDOR_LINT_JOBS:-$(nproc)}
case "$what" in
  all | format | tidy) ;;
  *) echo "usage: scripts/lint.sh [all|format|tidy] [SOURCE.cpp...]" >&2; exit 2 ;;
esac

if [ "$what" != tidy ]; then
  echo "lint: clang-format --dry-run over the tracked C++ files"
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
fi

if [ "$what" != format ]; then
  db=build/release/compile_commands.json
  if [ ! -f "$db" ]; then
    cmake -S . -B build/release -G Ninja -DRIDOR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  # The translation units: our own sources in the compile commands (not the
  # generated ones under build/).
  if [ $# -gt 0 ]; then
    units=("$@")
  else
    mapfile -t units < <(python3 - "$db" "$PWD" <<'EOF'
import json, sys
root = sys.argv[2] + "/"
for entry in json.load(open(sys.argv[1])):
    name = entry["file"]
    rel = name[len(root):] if name.startswith(root) else ""
    # The format check's cases fail to compile on purpose.
    if rel.split("/")[0] in ("src", "tests", "tools") and not rel.startswith("tests/shell/format/"):
        print(name)
EOF
    )
  fi
  echo "lint: clang-tidy over ${#units[@]} sources, $jobs at a time"
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  status=0
  # clang-tidy counts what it generated on stderr even when nothing is shown;
  # only its findings go to the log.
  printf '%s\0' "${units[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy-14 --quiet --warnings-as-errors='*' -p build/release \
      2> >(grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$' >&2) >"$log" || status=$?
  wait
  if [ "$status" -ne 0 ] || [ -s "$log" ]; then
    cat "$log"
    echo "lint: clang-tidy found $(grep -c ' error: ' "$log" || true) problems" >&2
    exit 1
  fi
  echo "lint: clang-tidy clean"
fi
