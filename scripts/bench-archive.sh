#!/usr/bin/env bash
# Unpacks one ~500 MiB mixed package with our archive reader, unzip and bsdtar
# in the same run and prints the wall-clock seconds of each (best of ROUNDS).
#   scripts/bench-archive.sh [ROUNDS]      (default 2)
# Needs a release build (scripts/build.sh release). The package is made once
# under build/bench-archive/ (about 6,000 entries: small text files,
# compressible logs, incompressible binaries, some stored entries).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2}
work=build/bench-archive
bin=build/release/tests/install/zip_extract_bench
cmake --build build/release --target zip_extract_bench >/dev/null
mkdir -p "$work"
package="$work/package.zip"

if [ ! -f "$package" ]; then
  echo "bench: making $package"
  rm -rf "$work/src"
  python3 - "$work/src" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(1)
words = [b"driver", b"printer", b"scanner", b"install", b"setup", b"package", b"version", b"Durorir"]
for d in range(60):
    folder = os.path.join(root, "Pkg", "folder%02d" % d, "sub")
    os.makedirs(folder, exist_ok=True)
    for f in range(100):
        kind = f % 10
        path = os.path.join(folder, "file%03d" % f)
        if kind < 7:   # small text, 1-16 KiB
            n = rnd.randint(1024, 16384)
            data = b" ".join(rnd.choice(words) for _ in range(n // 6))[:n]
            open(path + ".txt", "wb").write(data)
        elif kind < 9: # compressible log, ~64-256 KiB
            n = rnd.randint(65536, 262144)
            line = b"2026-12-16 07:00:00 install step ok %d\n"
            out = bytearray()
            i = 0
            while len(out) < n:
                out += line % i
                i += 1
            open(path + ".log", "wb").write(out)
        else:          # incompressible binary, ~0.4-1.2 MiB
            open(path + ".bin", "wb").write(os.urandom(rnd.randint(400_000, 1_200_000)))
# a few large installers
for i in range(4):
    open(os.path.join(root, "Pkg", "setup%d.exe" % i), "wb").write(os.urandom(10 * 1024 * 1024))
PY
  (cd "$work/src" && zip -q -r -n .exe ../package.zip Pkg)
  rm -rf "$work/src"
fi
echo "bench: $(du -m "$package" | cut -f1) MiB, $(unzip -Z1 "$package" | wc -l) entries"

best() { sort -n | head -1; }
run() {  # name command...
  local name=$1; shift
  local times=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    cat "$package" >/dev/null  # the archive in the page cache for every tool alike
    sync
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%-8s %s s\n' "$name" "$(printf '%s\n' "${times[@]}" | best)"
}

run ours "$bin" "$package" "$work/out"
run unzip unzip -q -o "$package" -d "$work/out"
run bsdtar bsdtar -xf "$package" -C "$work/out"
# The three trees must be the same.
rm -rf "$work/out" "$work/out2" && mkdir -p "$work/out" "$work/out2"
"$bin" "$package" "$work/out" && unzip -q "$package" -d "$work/out2"
diff -r "$work/out" "$work/out2" >/dev/null && echo "bench: our tree equals unzip's"
rm -rf "$work/out" "$work/out2"
