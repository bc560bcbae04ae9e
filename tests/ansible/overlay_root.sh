#!/usr/bin/env bash
# Runs COMMAND as root in a throwaway copy of this machine: an overlay of /
# whose upper layer is a tmpfs, in the private mount namespace this script is
# started in (unshare -m --propagation private bash overlay_root.sh ...), so
# nothing it installs or writes reaches the machine. The repository is seen
# read-only at /tmp/repo, the folder IO read-write at /tmp/io.
#   overlay_root.sh LAYER REPO IO COMMAND...
# LAYER is an empty folder for the layers (a tmpfs is mounted on it).
set -euo pipefail
layer=$1 repo=$2 io=$3
shift 3
mount -t tmpfs tmpfs "$layer"
mkdir "$layer/upper" "$layer/work" "$layer/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
root=$layer/root
for fs in proc sys dev; do
  mount --rbind "/$fs" "$root/$fs"
done
mount -t tmpfs tmpfs "$root/tmp"
mkdir "$root/tmp/repo" "$root/tmp/io"
mount --bind "$repo" "$root/tmp/repo"
mount -o remount,bind,ro "$root/tmp/repo"
mount --bind "$io" "$root/tmp/io"
exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
