#!/usr/bin/env python3
"""Writes the mDNS reply datagrams under tests/data/discovery/mdns/.

Each file is one datagram as a printer's responder would send it to a one-shot
query (or a damaged variant). Run from the repository root:
    python3 tests/discovery/make_mdns_datagrams.py
"""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "discovery", "mdns")


def name(text):
    out = b""
    for label in text.strip(".").split("."):
        raw = label.encode()
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def rr(owner, rtype, data, rclass=0x8001, ttl=4500):
    return owner + struct.pack(">HHIH", rtype, rclass, ttl, len(data)) + data


def txt(*strings):
    return b"".join(bytes([len(s)]) + s for s in strings)


def header(questions, answers, authority=0, additional=0):
    return struct.pack(">HHHHHH", 0, 0x8400, questions, answers, authority, additional)


SERVICE = "_ipp._tcp.local."
INSTANCE = "Durorir V100._ipp._tcp.local."


def printer(mfg=b"usb_MFG=DURORIR", mdl=b"usb_MDL=V100", with_a=True, extra_txt=()):
    # Owner names after the first use compression pointers into the PTR record.
    ptr_owner = name(SERVICE)
    ptr_data = name(INSTANCE)
    instance_at = 12 + len(ptr_owner) + 10  # where the PTR data (the instance name) starts
    pointer = struct.pack(">H", 0xC000 | instance_at)
    records = [
        rr(ptr_owner, 12, ptr_data, rclass=1),
        rr(pointer, 33, struct.pack(">HHH", 0, 0, 631) + name("printer.local.")),
        rr(pointer, 16, txt(b"txtvers=1", mfg, mdl, *extra_txt)),
    ]
    if with_a:
        records.append(rr(name("printer.local."), 1, bytes([192, 168, 1, 20])))
    return header(0, 1, 0, len(records) - 1) + b"".join(records)


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "full.bin": printer(),
        "other_maker.bin": printer(mfg=b"usb_MFG=Acme Imaging"),
        "lower_case.bin": printer(mfg=b"USB_mfg=durorir inc."),
        "vez.bin": printer(mfg=b"usb_MFGX=Vez Systems"),
        "no_a_record.bin": printer(with_a=False),
        "pair_rules.bin": printer(
            mdl=b"=V100",
            extra_txt=(b"usb_MDL\x01=V1", b"usb_MDL=", b"usb_MDL=\xc3\xa9V\xff" + b"X" * 70),
        ),
        # A model with line breaks, an escape, DEL and a C1 control (UTF-8).
        "control_model.bin": printer(mdl=b"usb_MDL=V1\r\nDeviceURI x\x1b\x7f\xc2\x85!"),
    }
    full = files["full.bin"]
    two_questions = bytearray(full)
    two_questions[4:6] = struct.pack(">H", 2)
    files["two_questions.bin"] = bytes(two_questions)
    # The A record's data cut short: the TXT record before it still counts.
    files["truncated.bin"] = full[:-2]
    # A name whose compression pointer points at itself.
    loop_at = 12
    files["pointer_loop.bin"] = header(0, 1) + struct.pack(">H", 0xC000 | loop_at) + struct.pack(">HHIH", 1, 1, 0, 4) + b"\1\2\3\4"
    # A pointer past the end of the datagram.
    files["pointer_outside.bin"] = header(0, 1) + struct.pack(">H", 0xC000 | 0x3FF) + struct.pack(">HHIH", 1, 1, 0, 4) + b"\1\2\3\4"
    # A record that claims more data than the datagram holds.
    files["long_rdata.bin"] = header(0, 1) + name("a.local.") + struct.pack(">HHIH", 16, 1, 0, 400) + txt(b"usb_MFG=DURORIR")
    files["header_only.bin"] = header(0, 3)[:10]
    for file_name, data in files.items():
        with open(os.path.join(OUT, file_name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
