#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

A handful of small, real inputs per target: the forms the parsers read in
production, plus the near misses their tests check. Seeds that tests/data
already holds (the mDNS datagrams, the V100 catalogue) are not copied here:
scripts/fuzz.sh adds those folders to the targets' corpora.

The signature seeds are signed with a test PKI made here with the openssl
command (a root, an intermediate and a code-signing leaf, P-256, valid for a
hundred years, so the seeds keep reaching the chain check); only the root's
certificate is kept, as signature_root.pem. Running the script again makes a
new PKI and new seeds.

  python3 tests/fuzz/make_seeds.py
"""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def padded(text, slot):
    raw = text.encode("utf-8")[:slot]
    return raw + b"\0" * (slot - len(raw))


def device_replies():
    def scanner(product, vid=0x0F3F, pid=0x0100, size=118):
        b = bytearray(118)
        b[0:2] = b"\x01\x03"
        b[20:24] = bytes([10, 77, 0, 21])
        b[26:32] = bytes([0x00, 0x11, 0x22, 0x33, 0x44, 0x55])
        b[32:56] = padded("SCANNER-01", 24)
        b[56:68] = padded("Durorir", 12)
        b[68:88] = padded(product, 20)
        b[88:110] = padded("SN0001", 22)
        b[110:114] = struct.pack("<HH", pid, vid)
        b[114:118] = struct.pack("<i", 2)
        return bytes(b[:size])

    def printer(ip, host, model):
        return b"\x90\x00\x11\x00" + b"\0" * 4 + padded(ip, 20) + padded(host, 16) + model.encode("utf-8") + b"\0"

    write("device_reply", "scanner_fixed.bin", scanner("V100 "))
    write("device_reply", "scanner_short.bin", scanner("V100", size=70))
    write("device_reply", "scanner_other_vendor.bin", scanner("X1", vid=0x1234))
    write("device_reply", "scanner_json.bin", b"\x01\x04" + b'{"model":"V100"}')
    write("device_reply", "printer.bin", printer("10.77.0.22", "PRN-22", "P200 Series"))
    write("device_reply", "printer_no_end.bin", printer("10.77.0.22", "PRN", "P2")[:-1])


def catalogues():
    write("catalogue_reader", "failed_status.json", '{"status":"Failed","result":{}}')
    write("catalogue_reader", "beta_driver.json",
          '{"status":"Success","result":{"Beta Driver":[{"os_support":"Windows 11","display_name":"Beta",'
          '"package_size":"1.5","download_url":"https://d.example/p/B_V2.zip","lang_version":"2",'
          '"file_name":"B_V2.zip"}],"Software":[{"os_support":"Windows","display_name":"World Card",'
          '"package_size":"0","download_url":"u","lang_version":"1","file_name":"WC_1.zip"}]}}')
    write("catalogue_reader", "wrong_types.json",
          '{"status":"Success","result":{"Driver":{"x":1},"Software":[7,null,{"os_support":5}]}}')
    # Deeper than the JSON reader's stack limit: the reader throws (found by this target).
    write("catalogue_reader", "deep_nesting.json", '{"status":' + "[" * 2000)
    write("installer_catalogue", "newer_windows.json",
          '{"status":"Success","result":{},"installer":[{"title":"Mac","version":"9.9.9.9","download_url":"m"},'
          '{"title":"RidorirOzoraz for Windows","version":"1.0.0.18","download_url":"https://d.example/R.exe"}]}')
    write("installer_catalogue", "odd_entries.json",
          '{"installer":[7,{"title":5,"version":"9"},{"title":"WIN","version":null},'
          '{"title":"Win","version":"1.0.4294967296.1"}]}')
    write("installer_catalogue", "comments.json", '{ /* builds */ "installer": [ // none\n ]}\n')


def profiles():
    write("profile_reader", "refer.ini", "; package\r\n[DATA]\r\nDriverPath = \"Durorir\\V100\"\r\n\r\n[Other]\r\nx=1\r\n")
    inf = "\ufeff[Version]\r\nSignature=\"$Windows NT$\"\r\n[Strings]\r\n  DriverName = 'Durorir V100 Series'  \r\n"
    write("profile_reader", "driver_utf16le.inf", inf.encode("utf-16-le"))
    write("profile_reader", "driver_utf16be.inf", inf.encode("utf-16-be"))
    write("profile_reader", "odd_lines.ini", "[DATA\r\nDriverPath\r\n[data]\r\ndriverpath=\"\r\n=x\r\n[DATA]DriverPath=2")


def zip_bytes(entries, comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.comment = comment
        for name, data, method in entries:
            if name.endswith("/"):
                z.mkdir(name.rstrip("/"))
                continue
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def packages():
    text = b"[DATA]\r\nDriverPath=Durorir\r\n" * 4
    write("zip_package", "methods.zip", zip_bytes([
        ("Pkg/", b"", zipfile.ZIP_STORED),
        ("Pkg/refer.ini", text, zipfile.ZIP_STORED),
        ("Pkg/setup.txt", text, zipfile.ZIP_DEFLATED),
        ("Pkg/bz.txt", text, zipfile.ZIP_BZIP2),
        ("Pkg/lz.txt", text, zipfile.ZIP_LZMA),
        ("Pkg/empty.txt", b"", zipfile.ZIP_DEFLATED),
    ], comment=b"package comment"))
    write("zip_package", "unsafe_names.zip", zip_bytes([
        ("../escape.txt", b"x", zipfile.ZIP_STORED),
        ("/abs.txt", b"x", zipfile.ZIP_STORED),
        ("a/../../b.txt", b"x", zipfile.ZIP_STORED),
        ("C:\\win.txt", b"x", zipfile.ZIP_STORED),
        ("ok/file.txt", b"x", zipfile.ZIP_STORED),
    ]))
    bad = bytearray(zip_bytes([("Pkg/bad.txt", text, zipfile.ZIP_DEFLATED)]))
    bad[14] ^= 0xFF  # the local header's CRC-32
    write("zip_package", "bad_crc.zip", bytes(bad))
    write("zip_package", "not_a_zip.zip", b"PK\x05\x06 not really an archive\n")
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "secret.txt")
        with open(plain, "wb") as f:
            f.write(b"password protected\n")
        archive = os.path.join(tmp, "encrypted.zip")
        subprocess.run(["zip", "-q", "-j", "-P", "secret", archive, plain], check=True)
        with open(archive, "rb") as f:
            write("zip_package", "encrypted.zip", f.read())


def urls():
    for i, url in enumerate([
        "https://downloads.durorir.example/pkg/V100_Driver_V1.05.zip",
        "http://user:pw@cdn.durorir.example:8443/a b/Ünïcode.zip?x=1&y=%20#frag",
        "/pkg/relative.zip",
        "https://host\r\nInjected: 1/x",
        "HTTPS://[::1]:443/x",
        "ftp://example/x",
    ]):
        write("url_components", "url%d.txt" % i, url)


def command_lines():
    for i, line in enumerate([
        '"/opt/durorir/RidorirOzoraz/ridorirozoraz" SELFUPDATESTARTUPMODE:2 DEBUGMODE:1',
        'prog "a b" c\\\\"d e" \\"f\\\\\\" \t g"',
        'prog SELFUPDATEORIGINALEXEPATH:"/tmp/with space/x" ""',
    ]):
        write("command_line", "line%d.txt" % i, line)


def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def signatures():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "ext.cnf"), "w") as f:
            f.write("[req]\ndistinguished_name=dn\n[dn]\n[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                    "[inter]\nbasicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
                    "[leaf]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=codeSigning\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
        for name in ("root", "inter", "leaf"):
            openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", name + ".key", cwd=tmp)
        openssl("req", "-new", "-x509", "-key", "root.key", "-subj", "/CN=Durorir Fuzz Root", "-days", "36500",
                "-sha256", "-config", "ext.cnf", "-extensions", "ca", "-out", "root.crt",
                cwd=tmp)
        for name, issuer, subject, ext in (("inter", "root", "/CN=Durorir Fuzz Intermediate", "inter"),
                                           ("leaf", "inter", "/O=Durorir Fuzz Vendor/CN=Durorir Fuzz Publisher",
                                            "leaf")):
            openssl("req", "-new", "-key", name + ".key", "-subj", subject, "-config", "ext.cnf",
                    "-out", name + ".csr", cwd=tmp)
            openssl("x509", "-req", "-in", name + ".csr", "-CA", issuer + ".crt", "-CAkey", issuer + ".key",
                    "-CAcreateserial", "-days", "36500", "-sha256", "-extfile", "ext.cnf", "-extensions", ext,
                    "-out", name + ".crt", cwd=tmp)
        shutil.copy(os.path.join(tmp, "root.crt"), os.path.join(HERE, "signature_root.pem"))

        def signed(content):
            path = os.path.join(tmp, "content.bin")
            with open(path, "wb") as f:
                f.write(content)
            openssl("cms", "-sign", "-binary", "-nosmimecap", "-md", "sha256", "-in", "content.bin",
                    "-signer", "leaf.crt", "-inkey", "leaf.key", "-certfile", "inter.crt", "-outform", "DER",
                    "-out", "sig.der", cwd=tmp)
            with open(os.path.join(tmp, "sig.der"), "rb") as f:
                block = f.read()
            return content + block + struct.pack("<Q", len(block)) + b"RidorirOzorazSig"

        good = signed(b"\x7fELF a small signed program\n")
        write("code_signature", "signed.bin", good)
        write("code_signature", "signed_empty.bin", signed(b""))
        tampered = bytearray(good)
        tampered[5] ^= 0x01
        write("code_signature", "tampered.bin", bytes(tampered))
        write("code_signature", "unsigned.bin", b"\x7fELF no signature block\n")
        write("code_signature", "huge_length.bin", b"data" + struct.pack("<Q", 2**64 - 1) + b"RidorirOzorazSig")


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    device_replies()
    catalogues()
    profiles()
    packages()
    urls()
    command_lines()
    signatures()


if __name__ == "__main__":
    main()
