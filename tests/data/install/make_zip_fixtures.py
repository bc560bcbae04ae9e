#!/usr/bin/env python3
"""Writes the archives the archive reader tests read, into the folder given.

  methods.zip      one top folder; stored, deflated, bzip2 and LZMA entries
                   (LZMA with the end-of-stream marker, as Python writes it),
                   an empty file per method, comments
  lzma_noeos.zip   LZMA entries without the end-of-stream marker (7-Zip)
  encrypted.zip    an entry under a password (Info-ZIP's zip)
  bad_crc.zip      a deflated and an LZMA entry whose data do not match their CRC-32
  not_a_zip.zip    plain text
"""
import os
import subprocess
import sys
import zipfile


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


if __name__ == "__main__":
    main(sys.argv[1])
