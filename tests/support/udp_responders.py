#!/usr/bin/env python3
"""Stand-ins for the vendor's network devices, run by the discovery tests
inside a network namespace the test created.

  udp_responders.py scanner READY LOG REPLY...
      Answers each scanner query on UDP 5549 (broadcast or unicast) with the
      replies in order. REPLY: "json", "other", or "fixed:VID:MODEL:SN[:IP]" (VID in
      hex; the reply carries IP, 192.168.0.7 when not given, and product ID
      0x0101).
  udp_responders.py printer READY LOG IPTEXT MODEL
      Answers each printer query on UDP 55555 with IPTEXT and MODEL.

Every datagram received is appended to LOG as one hex line; READY is written
once the socket is bound.
"""
import socket
import struct
import sys

SCANNER_QUERY = bytes([0, 2, 2, 0, 0, 0, 0, 0]) + b"ra2000\0\0" + bytes(18)
PRINTER_QUERY = bytes([0x90, 0, 0x11]) + bytes(17)


def slot(text, size):
    raw = text.encode()[:size]
    return raw + bytes(size - len(raw))


def scanner_reply(kind):
    if kind == "json":
        return b"\x01\x04" + b'{"model":"V100"}'
    if kind == "other":
        return b"\x02\x03" + bytes(40)
    _, vid, model, serial, *address = kind.split(":")
    ip = [int(part) for part in address[0].split(".")] if address else [192, 168, 0, 7]
    reply = bytearray(118)
    reply[0:2] = b"\x01\x03"
    reply[20:24] = bytes(ip)
    reply[26:32] = bytes([0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC])
    reply[32:56] = slot("SCN-" + serial, 24)
    reply[56:68] = slot("Durorir", 12)
    reply[68:88] = slot(model, 20)
    reply[88:110] = slot(serial, 22)
    reply[110:114] = struct.pack("<HH", 0x0101, int(vid, 16))
    reply[114:118] = struct.pack("<i", 3)
    return bytes(reply)


def printer_reply(ip_text, model):
    return bytes(8) + slot(ip_text, 20) + slot("printer-host", 16) + model.encode() + b"\0"


def serve(port, ready, log, expected, replies):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind(("0.0.0.0", port))
    with open(ready, "w") as f:
        f.write("ready\n")
    while True:
        data, sender = sock.recvfrom(4096)
        with open(log, "a") as f:
            f.write(data.hex() + "\n")
        if data == expected:
            for reply in replies:
                sock.sendto(reply, sender)


def main():
    mode, ready, log = sys.argv[1:4]
    if mode == "scanner":
        serve(5549, ready, log, SCANNER_QUERY, [scanner_reply(s) for s in sys.argv[4:]])
    else:
        serve(55555, ready, log, PRINTER_QUERY, [printer_reply(sys.argv[4], sys.argv[5])])


if __name__ == "__main__":
    main()
