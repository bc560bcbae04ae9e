#!/usr/bin/env bash
# Runs COMMAND as root in a throwaway copy of this machine (an overlay of /
# on a tmpfs, tests/support/overlay_root.sh) in the private mount namespace
# this script is started in (unshare -m --propagation private bash
# overlay_root.sh ...), so nothing it installs or writes reaches the machine.
# The repository is seen read-only at /tmp/repo, the folder IO read-write at
# /tmp/io.
#   overlay_root.sh LAYER REPO IO COMMAND...
# LAYER is an empty folder for the layers.
set -euo pipefail
layer=$1 repo=$2 io=$3
shift 3
# shellcheck source=../support/overlay_root.sh
source "$(dirname "$0")/../support/overlay_root.sh"
overlay_root "$layer"
root=$layer/root
mkdir "$root/tmp/repo" "$root/tmp/io"
mount --bind "$repo" "$root/tmp/repo"
mount -o remount,bind,ro "$root/tmp/repo"
mount --bind "$io" "$root/tmp/io"
exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
