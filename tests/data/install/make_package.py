#!/usr/bin/env python3
"""Writes one package archive for the install worker tests.

  make_package.py OUT.zip ENTRY...

Each ENTRY is NAME=SOURCE (a file entry with the bytes of the file SOURCE),
NAME= (an empty file entry), NAME/ (a folder entry, directory attribute
0x10 set) or NAME*SIZE[:STATED] (SIZE zero bytes, deflated; with STATED the
headers state that size instead, as a lying archive would). Names are stored
exactly as given, including names that climb out of the extraction folder,
so the tests can check that those are refused.
"""
import sys
import zipfile

from make_zip_fixtures import patch


def main(out, entries):
    stated = {}
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for entry in entries:
            if "*" in entry and "=" not in entry:
                name, size = entry.split("*", 1)
                size, _, claim = size.partition(":")
                if claim:
                    stated[name] = int(claim)
                z.writestr(name, bytes(int(size)))
            elif "=" in entry:
                name, source = entry.split("=", 1)
                info = zipfile.ZipInfo(name)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                data = b""
                if source:
                    with open(source, "rb") as f:
                        data = f.read()
                z.writestr(info, data)
            else:
                info = zipfile.ZipInfo(entry)
                info.external_attr = (0o755 << 16) | 0x10
                z.writestr(info, b"")
    if stated:
        patch(out, lambda info: {"size": stated.get(info.filename)})


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
