# Sourced by the tests that install into a throwaway copy of this machine
# (tests/packaging/package_test.sh's dpkg stage, tests/ansible/overlay_root.sh).
# overlay_root LAYER: in the caller's private mount namespace, mounts a tmpfs
# on the empty folder LAYER and an overlay of / on LAYER/root whose upper
# layer is on that tmpfs, with /proc, /sys and /dev bound in and a tmpfs on
# its /tmp. Nothing written below LAYER/root reaches the machine's disk.
overlay_root() {
  local layer=$1 fs
  mount -t tmpfs tmpfs "$layer"
  mkdir "$layer/upper" "$layer/work" "$layer/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
  for fs in proc sys dev; do
    mount --rbind "/$fs" "$layer/root/$fs"
  done
  mount -t tmpfs tmpfs "$layer/root/tmp"
}
