#!/usr/bin/env python3
"""A LAN host that keeps answering, for the discovery tests; run inside the
test's device network namespace.

  flood_responders.py scanner READY DONE SECONDS REPLY
      Waits for a scanner query on UDP 5549, then sends REPLY (as in
      udp_responders.py: "fixed:VID:MODEL:SN[:IP]") to its sender every 20 ms
      for SECONDS.
  flood_responders.py mdns READY DONE SECONDS LOCAL_ADDRESS DATAGRAM_FILE [vary]
      Waits for an mDNS query on 224.0.0.251:5353 (joined on LOCAL_ADDRESS),
      then sends the file's bytes to its sender every 20 ms for SECONDS; with
      "vary", every 2 ms with the last four bytes (the A record's address of
      the recorded replies) counting up from 10.77.0.1, a new printer each time.

READY is written once the socket is bound, DONE when the flood has ended.
"""
import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from udp_responders import SCANNER_QUERY, scanner_reply  # noqa: E402


def flood(sock, sender, seconds, interval, datagram_at):
    end = time.monotonic() + seconds
    n = 0
    while time.monotonic() < end:
        n += 1
        try:
            sock.sendto(datagram_at(n), sender)
        except OSError:
            pass  # a full send queue drops this one; the flood goes on
        time.sleep(interval)


def main():
    mode, ready, done, seconds = sys.argv[1:5]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if mode == "scanner":
        reply = scanner_reply(sys.argv[5])
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        sock.bind(("0.0.0.0", 5549))
        interval, datagram_at = 0.02, lambda n: reply
    else:
        local, path = sys.argv[5:7]
        vary = len(sys.argv) > 7 and sys.argv[7] == "vary"
        with open(path, "rb") as f:
            answer = f.read()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("0.0.0.0", 5353))
        membership = struct.pack("4s4s", socket.inet_aton("224.0.0.251"), socket.inet_aton(local))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        if vary:
            interval = 0.002
            datagram_at = lambda n: answer[:-4] + bytes([10, 77, (n >> 8) & 0xFF, n & 0xFF])
        else:
            interval, datagram_at = 0.02, lambda n: answer
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        data, sender = sock.recvfrom(4096)
        if mode != "scanner" or data == SCANNER_QUERY:
            break
    flood(sock, sender, float(seconds), interval, datagram_at)
    with open(done, "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main()
