#!/usr/bin/env python3
"""Writes the archives the archive reader tests read, into the folder given.

  methods.zip      one top folder; stored, deflated, bzip2 and LZMA entries
                   (LZMA with the end-of-stream marker, as Python writes it),
                   an empty file per method, comments
  lzma_noeos.zip   LZMA entries without the end-of-stream marker (7-Zip)
  encrypted.zip    an entry under a password (Info-ZIP's zip)
  bad_crc.zip      a deflated and an LZMA entry whose data do not match their CRC-32
  not_a_zip.zip    plain text
  stated_small.zip entries of every method whose data expands to 4 MiB of zeros
                   but whose headers state 1000 bytes
  lzma_dict.zip    LZMA entries whose properties ask for a 4 GiB dictionary:
                   small.bin (64 KiB, sizes true) and huge.bin (sizes say 1 GiB)
  names.zip        names without the UTF-8 flag in code page 437 and in
                   Shift-JIS, and a flagged UTF-8 name
  duplicates.zip   two entries "Pkg/a.txt", the later one "second\n"
  duplicates_bad.zip  the same, but the later one does not match its CRC-32
  zip64_4g.zip     a zip64 entry "Pkg/huge.bin" stating 4 GiB (2^32) that holds
                   3 bytes, after a folder entry "Pkg/"
  prefixed.zip     methods.zip's first entry behind a 4 KiB executable stub
  small_files.zip  1000 entries of one byte each under "Many/"
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib


def payload(size, seed):
    # Compressible but not trivial: text lines mixed with pseudo-random bytes.
    out = bytearray()
    state = seed
    line = 0
    while len(out) < size:
        out += b"line %d of the driver package\n" % line
        for _ in range(24):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            out.append(state >> 16 & 0xFF)
        line += 1
    return bytes(out[:size])


def main(folder):
    os.makedirs(folder, exist_ok=True)
    big = payload(320 * 1024, 7)  # spans several read chunks

    with zipfile.ZipFile(os.path.join(folder, "methods.zip"), "w") as z:
        z.comment = b"package comment"
        z.mkdir("Pkg")  # directory attribute 0x10 set
        for name, method in (("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                             ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
            info = zipfile.ZipInfo("Pkg/%s.bin" % name)
            info.compress_type = method
            if name == "deflate":
                info.comment = b"entry comment"
            z.writestr(info, big)
            empty = zipfile.ZipInfo("Pkg/empty_%s.txt" % name)
            empty.compress_type = method
            z.writestr(empty, b"")
        z.writestr("Pkg/Sub Folder/\xc3\xa9t\xc3\xa9.txt".encode("latin-1").decode("utf-8"), b"utf-8 name\n")

    with open(os.path.join(folder, "big.bin"), "wb") as f:
        f.write(big)
    open(os.path.join(folder, "empty.bin"), "wb").close()
    noeos = os.path.join(folder, "lzma_noeos.zip")
    if os.path.exists(noeos):
        os.remove(noeos)
    subprocess.run(["7zz", "a", "-tzip", "-m0=LZMA:eos=off", noeos, "big.bin", "empty.bin"],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL)

    secret = os.path.join(folder, "encrypted.zip")
    if os.path.exists(secret):
        os.remove(secret)
    subprocess.run(["zip", "-q", "-P", "secret", secret, "big.bin"], cwd=folder, check=True)

    # Same data, but one byte of each entry's compressed data changed in a way
    # that still decodes: the stored CRC-32 no longer matches.
    bad = os.path.join(folder, "bad_crc.zip")
    with zipfile.ZipFile(bad, "w") as z:
        for name, method in (("deflate.bin", zipfile.ZIP_DEFLATED), ("lzma.bin", zipfile.ZIP_LZMA),
                             ("stored.bin", zipfile.ZIP_STORED)):
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, big)
    data = bytearray(open(bad, "rb").read())
    with zipfile.ZipFile(bad) as z:
        for info in z.infolist():
            # Patch the CRC-32 in the central directory and the local header.
            wrong = (info.CRC ^ 0x1).to_bytes(4, "little")
            good = info.CRC.to_bytes(4, "little")
            local = info.header_offset
            assert data[local + 14:local + 18] == good
            data[local + 14:local + 18] = wrong
    # The central directory records follow the data; patch every match of the
    # good CRC there as well.
    start = data.find(b"PK\x01\x02")
    with zipfile.ZipFile(bad) as z:
        for info in z.infolist():
            good = info.CRC.to_bytes(4, "little")
            at = data.find(b"PK\x01\x02", start)
            while at >= 0:
                if data[at + 16:at + 20] == good:
                    data[at + 16:at + 20] = (info.CRC ^ 0x1).to_bytes(4, "little")
                at = data.find(b"PK\x01\x02", at + 4)
    open(bad, "wb").write(data)

    with open(os.path.join(folder, "not_a_zip.zip"), "w") as f:
        f.write("this is not an archive\n")

    zeros = bytes(4 * 1024 * 1024)
    stated = os.path.join(folder, "stated_small.zip")
    with zipfile.ZipFile(stated, "w") as z:
        for name, method in (("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                             ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
            info = zipfile.ZipInfo(name + ".bin")
            info.compress_type = method
            z.writestr(info, zeros)
    patch(stated, lambda info: {"size": 1000})

    small = payload(64 * 1024, 3)
    dictionary = os.path.join(folder, "lzma_dict.zip")
    with zipfile.ZipFile(dictionary, "w") as z:
        for name in ("small.bin", "huge.bin"):
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_LZMA
            z.writestr(info, small)
    patch(dictionary, lambda info: {"dict": 0xFFFFFFFF, "size": 1 << 30 if info.filename == "huge.bin" else None})

    write_raw(os.path.join(folder, "names.zip"), [
        (b"caf\x82.txt", b"cp437\n", 0),
        ("\u65e5\u672c.txt".encode("shift_jis"), b"shift-jis\n", 0),
        ("\u00e9t\u00e9.txt".encode("utf-8"), b"utf-8\n", 0x800),
    ])
    write_raw(os.path.join(folder, "duplicates.zip"), [
        (b"Pkg/a.txt", b"first\n", 0), (b"Pkg/a.txt", b"second\n", 0)])
    write_raw(os.path.join(folder, "duplicates_bad.zip"), [
        (b"Pkg/a.txt", b"first\n", 0), (b"Pkg/a.txt", b"second\n", 0, 0x1234)])
    write_zip64_4g(os.path.join(folder, "zip64_4g.zip"))

    with zipfile.ZipFile(os.path.join(folder, "prefixed_inner.zip"), "w") as z:
        z.writestr("a.txt", b"behind a stub\n")
    with open(os.path.join(folder, "prefixed.zip"), "wb") as f:
        f.write(b"MZ" + bytes(4094) + open(os.path.join(folder, "prefixed_inner.zip"), "rb").read())
    os.remove(os.path.join(folder, "prefixed_inner.zip"))

    with zipfile.ZipFile(os.path.join(folder, "small_files.zip"), "w") as z:
        for i in range(1000):
            z.writestr("Many/%04d.txt" % i, b"x")


def find_record(data, signature, length_at, name_at, name):
    """Offset of the first header with this signature that carries name; the
    name's length is at length_at, the name at name_at."""
    at = data.find(signature)
    while at >= 0:
        length = struct.unpack_from("<H", data, at + length_at)[0]
        if data[at + name_at:at + name_at + length] == name:
            return at
        at = data.find(signature, at + 4)
    return None


def entry_records(data, name):
    """Offsets of the local header and the central directory record of name."""
    return find_record(data, b"PK\x03\x04", 26, 30, name), find_record(data, b"PK\x01\x02", 28, 46, name)


def patch(path, change):
    """Rewrites each entry's stated uncompressed size ("size") in both headers
    and, for LZMA entries, the dictionary size of its properties ("dict")."""
    data = bytearray(open(path, "rb").read())
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    for info in infos:
        what = change(info)
        local, central = entry_records(data, info.filename.encode())
        if what.get("size") is not None:
            struct.pack_into("<I", data, local + 22, what["size"])
            struct.pack_into("<I", data, central + 24, what["size"])
        if what.get("dict") is not None:
            name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
            start = local + 30 + name_length + extra_length
            # 2 version bytes, 2 bytes properties size, then lc/lp/pb and the dictionary size
            struct.pack_into("<I", data, start + 5, what["dict"])
    open(path, "wb").write(data)


def write_raw(path, entries):
    """A stored archive written byte by byte: names exactly as given, the
    general-purpose flags given, optionally a wrong CRC-32."""
    out = bytearray()
    central = bytearray()
    for entry in entries:
        name, content, flags = entry[:3]
        crc = zlib.crc32(content) ^ (entry[3] if len(entry) > 3 else 0)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, 0, 0, crc, len(content), len(content),
                           len(name), 0) + name + content
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, 0, 0, 0, crc, len(content),
                               len(content), len(name), 0, 0, 0, 0, 0, offset) + name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start, 0)
    open(path, "wb").write(out)


def write_zip64_4g(path):
    """A folder entry and a stored zip64 entry whose sizes say 2^32 bytes; the
    data is 3 bytes. Whatever the reader makes of it, it is no folder."""
    out = bytearray()
    central = bytearray()
    folder = b"Pkg/"
    out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, 0, 0, 0, len(folder), 0) + folder
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, 0, 0, 0, len(folder), 0, 0, 0,
                           0, 0x10, 0) + folder
    name = b"Pkg/huge.bin"
    content = b"abc"
    size = 1 << 32
    offset = len(out)
    extra = struct.pack("<HHQQ", 0x0001, 16, size, size)
    out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0, zlib.crc32(content), 0xFFFFFFFF, 0xFFFFFFFF,
                       len(name), len(extra)) + name + extra + content
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0, zlib.crc32(content), 0xFFFFFFFF,
                           0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(central), start, 0)
    open(path, "wb").write(out)


if __name__ == "__main__":
    main(sys.argv[1])
