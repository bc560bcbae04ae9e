#!/usr/bin/env bash
# The test command: installs what is missing, runs the style gates
# (scripts/lint.sh: clang-format and clang-tidy), builds, and runs the whole
# suite; then runs the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the concurrency tests under ThreadSanitizer;
# last, every fuzz target runs for 30 s from its seed corpus (a crash fails).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

bash scripts/lint.sh

bash scripts/build.sh release
(cd build/release && ctest --output-on-failure --no-tests=error -j 2)

bash scripts/build.sh asan
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -L unit -j 2)

bash scripts/build.sh tsan
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../../tests/tsan-suppressions.txt" \
  ctest --output-on-failure --no-tests=error -L concurrency -j 2)

bash scripts/fuzz.sh all 30
