#!/usr/bin/env bash
# Publishes one IPP printer with mDNS from a private avahi-daemon, for the
# discovery tests. Run inside the test's network namespace and a private mount
# namespace (ip netns exec NS unshare -m --propagation private THIS ...), so
# that /run, the services folder and the system bus seen here are our own and
# nothing on the host changes. The bus socket lives on that private /run, as
# the work folder's path may be longer than a socket name can be.
#   avahi_in_netns.sh WORKDIR INTERFACE NAME MFG MDL
set -euo pipefail
work=$1 interface=$2 name=$3 mfg=$4 mdl=$5

mount -t tmpfs tmpfs /run
mkdir -p /run/avahi-daemon /run/dbus "$work/services"
mount --bind "$work/services" /etc/avahi/services

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow send_type="method_call"/>
  </policy>
</busconfig>
CONF
cat > "$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=$interface
enable-dbus=yes
[publish]
publish-workstation=no
publish-hinfo=no
CONF

children=()
stop() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait || true
  exit 0
}
trap stop TERM INT

dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
children+=($!)
for _ in $(seq 100); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/run/dbus/system_bus_socket"

avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits &
children+=($!)
for _ in $(seq 100); do avahi-daemon --check 2>/dev/null && break; sleep 0.1; done

avahi-publish-service -s "$name" _ipp._tcp 631 "usb_MFG=$mfg" "usb_MDL=$mdl" > "$work/publish.log" 2>&1 &
children+=($!)
for _ in $(seq 200); do
  grep -q "Established" "$work/publish.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Established" "$work/publish.log" && echo ready > "$work/ready"
wait
