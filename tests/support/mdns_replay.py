#!/usr/bin/env python3
"""Answers every mDNS query with one recorded datagram, for the discovery
tests; run inside the test's device network namespace.

  mdns_replay.py READY LOCAL_ADDRESS DATAGRAM_FILE

Joins 224.0.0.251 on LOCAL_ADDRESS, listens on UDP 5353 and sends the file's
bytes back to the sender of each datagram it receives. READY is written once
it listens.
"""
import socket
import struct
import sys


def main():
    ready, local, path = sys.argv[1:4]
    with open(path, "rb") as f:
        answer = f.read()
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("0.0.0.0", 5353))
    membership = struct.pack("4s4s", socket.inet_aton("224.0.0.251"), socket.inet_aton(local))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        _, sender = sock.recvfrom(4096)
        sock.sendto(answer, sender)


if __name__ == "__main__":
    main()
