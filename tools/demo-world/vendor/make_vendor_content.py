#!/usr/bin/env python3
"""Writes the demo vendor's content: catalogues, signed packages and routes.

  make_vendor_content.py --out DIR --sign-file EXE --cert publisher.pem --key publisher.key
                         [--ca ca.pem] [--failing-package]
                         [--newer-build FILE --newer-version V] [--current-version V]

DIR/catalogues/<MODEL>.json  the catalogue the service answers for MODEL (V100, V200,
                             P300, and ABC123456: the program's update check without a model)
DIR/files/<name>             package bodies (and the offered program build)
DIR/routes.json              request path -> what vendor_service.py answers
DIR/manifest.txt             what each package installs where

Packages are ZIP archives (deflate) with one top folder. Their installers
are POSIX sh scripts named setup.exe, signed with sign-file and the
publisher certificate; with --ca every signed file is verified against that
root before it is packed. DIR/catalogues and DIR/files are emptied first, so
files of an earlier run never linger.
"""
import argparse
import hashlib
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
TEMPLATES = HERE / "templates"
REPO_ROOT = HERE.parents[2]

WWW = "www.durorir.example"
DOWNLOADS = "downloads.durorir.example"
PROGRAM_FILES = "/opt"
PRODUCT_ROOT = PROGRAM_FILES + "/durorir"
PPD_ROOT = "/usr/share/ppd"

CRLF = "\r\n"
# What the program asks for when it knows no model yet.
NO_MODEL = "ABC123456"


def crlf(text):
    """Windows line ends, as the vendor's Windows tools write INI files."""
    return CRLF.join(text.split("\n"))


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


# --- the packages -----------------------------------------------------------

class Package:
    """One downloadable package and what its installer does."""

    def __init__(self, key, display_name, version, file_name, mode, target, recipe):
        self.key = key
        self.display_name = display_name
        self.version = version
        self.file_name = file_name
        self.folder = file_name[: -len(".zip")]
        self.mode = mode            # "answer-file" or "switch"
        self.target = target        # the product folder below /opt
        self.recipe = recipe        # how the program runs it (manifest text)
        self.files = {}             # package-relative name -> bytes
        self.installs = []          # (package-relative source, destination, mode)
        self.extra_folders = []     # outside target, deepest first
        self.driver = False         # its catalogue link goes through a redirect

    def payload(self, relative, data, destination, mode="0644"):
        name = "payload/" + relative
        self.files[name] = data
        self.installs.append((name, destination, mode))

    def folders(self):
        """Every folder the install may create, deepest first."""
        found = set()
        for _, destination, _ in self.installs:
            parent = os.path.dirname(destination)
            while parent.startswith(self.target + "/"):
                found.add(parent)
                parent = os.path.dirname(parent)
        found.add(self.target)
        ordered = sorted(found, key=lambda p: (-p.count("/"), p))
        return ordered + self.extra_folders


def info_command(title, target):
    return (
        "#!/bin/sh\n"
        "# Shows which Durorir software is installed here.\n"
        "here=$(CDPATH= cd -- \"$(dirname -- \"$0\")/..\" && pwd -P)\n"
        f"printf '%s\\n' {sh_quote(title)}\n"
        "printf 'Installed in: %s\\n' \"$here\"\n"
        "if [ -r \"$here/install-info.txt\" ]; then cat \"$here/install-info.txt\"; fi\n"
        "exit 0\n"
    ).encode()


def readme(title, lines):
    return crlf(title + "\n" + "=" * len(title) + "\n\n" + "\n".join(lines) + "\n").encode()


def answer_file(package, action):
    guid = str(uuid.uuid5(uuid.NAMESPACE_DNS, package.display_name + ".durorir.example")).upper()
    return crlf(
        "[InstallShield Silent]\n"
        "Version=v7.00\n"
        "File=Response File\n"
        "[File Transfer]\n"
        "OverwrittenReadOnly=NoToAll\n"
        f"[{{{guid}}}-DlgOrder]\n"
        "Count=0\n"
        "[Durorir]\n"
        f"Action={action}\n"
        f"Product={package.display_name}\n"
        f"Version={package.version}\n"
        "[Application]\n"
        f"Name={package.display_name}\n"
        f"Version={package.version}\n"
        "Company=Durorir\n"
        "Lang=0009\n"
    ).encode()


def driver_package(model, display_name, version, printer=False):
    file_name = f"{model}_{display_name.split(' ', 1)[1].replace(' ', '_')}_V{version}.zip"
    target = f"{PRODUCT_ROOT}/{model}"
    package = Package(f"{model}-driver", display_name, version, file_name, "answer-file", target,
                      'setup.exe -s -f1"<package>/uninstall.iss", then setup.exe -s -f1"<package>/setup.iss"')
    package.driver = True
    lower = model.lower()
    title = f"Durorir {display_name} {version}"
    package.payload("README.txt", readme(title, [
        f"The {display_name} for the Durorir {model}.",
        f"Run {target}/bin/durorir-{lower}-info to see what is installed.",
    ]), f"{target}/README.txt")
    package.payload("VERSION", f"{display_name} {version}\n".encode(), f"{target}/VERSION")
    package.payload(f"bin/durorir-{lower}-info", info_command(title, target),
                    f"{target}/bin/durorir-{lower}-info", "0755")
    if printer:
        version4 = ".".join((version.split(".") + ["0", "0", "0", "0"])[:4])
        inf = (TEMPLATES / "DURP300.inf").read_text().replace("@VERSION4@", version4)
        package.payload("Printer/Driver/DURP300.inf", crlf(inf).encode(),
                        f"{target}/Printer/Driver/DURP300.inf")
        ppd = (TEMPLATES / "durorir-p300.ppd").read_text().replace("@VERSION@", version)
        package.payload("ppd/durorir-p300.ppd", ppd.encode(), f"{PPD_ROOT}/durorir/durorir-p300.ppd")
        package.extra_folders.append(f"{PPD_ROOT}/durorir")
        # Where the program looks for the printer's INF below the
        # program-files folder after this setup has run.
        package.files["refer.ini"] = crlf(
            "[DATA]\n"
            f"DriverPath=durorir/{model}\n"
            f"Model={model}\n"
            "Port=9100\n"
        ).encode()
    package.files["setup.iss"] = answer_file(package, "install")
    package.files["uninstall.iss"] = answer_file(package, "uninstall")
    notes = [
        f"Package {package.folder}: {display_name} {version} for the Durorir {model}.",
        "",
        "Silent installation:",
        '  setup.exe -s -f1"<this folder>/setup.iss"',
        "Silent removal:",
        '  setup.exe -s -f1"<this folder>/uninstall.iss"',
        "",
        f"Installs into {target}.",
    ]
    if printer:
        notes.append(f"Also installs the printer's INF file below {target}/Printer/Driver and its CUPS PPD "
                     f"as {PPD_ROOT}/durorir/durorir-p300.ppd.")
    package.files["readme.txt"] = readme(f"Durorir {display_name} {version}", notes)
    return package


def scan_tool_package():
    version = "3.2"
    target = f"{PRODUCT_ROOT}/ScanTool"
    package = Package("scan-tool", "Durorir Scan Tool", version, f"Durorir_ScanTool_V{version}.zip",
                      "switch", target, "setup.exe /s")
    tool = (
        "#!/bin/sh\n"
        "# Durorir Scan Tool (demo build).\n"
        f"printf '%s\\n' 'Durorir Scan Tool {version}: ready, no scanner session open.'\n"
        "exit 0\n"
    ).encode()
    package.payload("bin/durorir-scan-tool", tool, f"{target}/bin/durorir-scan-tool", "0755")
    desktop = (
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Durorir Scan Tool\n"
        "Comment=Scan documents with a Durorir scanner\n"
        f"Exec={target}/bin/durorir-scan-tool\n"
        "Terminal=true\n"
        "Categories=Graphics;Scanning;\n"
    ).encode()
    package.payload("share/applications/durorir-scan-tool.desktop", desktop,
                    f"{target}/share/applications/durorir-scan-tool.desktop")
    package.payload("README.txt", readme(f"Durorir Scan Tool {version}", [
        f"Run {target}/bin/durorir-scan-tool.",
    ]), f"{target}/README.txt")
    package.payload("VERSION", f"Durorir Scan Tool {version}\n".encode(), f"{target}/VERSION")
    package.files["readme.txt"] = readme(f"Durorir Scan Tool {version}", [
        "Silent installation: setup.exe /s",
        "Silent removal:      setup.exe /s /uninstall",
        f"Installs into {target}.",
    ])
    return package


def card_manager_package():
    version = "2.1"
    target = f"{PRODUCT_ROOT}/VozedEzor"
    package = Package("card-manager", "VozedEzor Card Manager", version, f"VozedEzor_CardManager_V{version}.zip",
                      "answer-file", target, 'setup.exe -s -f1"<package>/install.iss"')
    title = f"VozedEzor Card Manager {version}"
    package.payload("README.txt", readme(title, [
        "Business card reader software for Durorir scanners.",
        f"Run {target}/bin/vozedezor-info to see what is installed.",
    ]), f"{target}/README.txt")
    package.payload("VERSION", f"VozedEzor Card Manager {version}\n".encode(), f"{target}/VERSION")
    package.payload("bin/vozedezor-info", info_command(title, target), f"{target}/bin/vozedezor-info", "0755")
    package.files["install.iss"] = answer_file(package, "install")
    package.files["uninstall.iss"] = answer_file(package, "uninstall")
    package.files["readme.txt"] = readme(title, [
        'Silent installation: setup.exe -s -f1"<this folder>/install.iss"',
        'Silent removal:      setup.exe -s -f1"<this folder>/uninstall.iss"',
        f"Installs into {target}.",
    ])
    return package


def setup_script(package):
    files = "\n".join(f"{source}|{destination}|{mode}" for source, destination, mode in package.installs)
    values = {
        "@PRODUCT_COMMENT@": f"{package.display_name} {package.version}",
        "@PRODUCT@": sh_quote(package.display_name),
        "@PACKAGE@": sh_quote(package.folder),
        "@VERSION@": sh_quote(package.version),
        "@MODE@": sh_quote(package.mode),
        "@TARGET@": sh_quote(package.target),
        "@FILES@": sh_quote(files),
        "@FOLDERS@": sh_quote("\n".join(package.folders())),
    }
    text = (TEMPLATES / "setup.sh.in").read_text()
    for placeholder, value in values.items():
        text = text.replace(placeholder, value)
    if re.search(r"@[A-Z_0-9]+@", text):
        raise SystemExit("setup.sh.in has a placeholder this script does not fill")
    # The signature block goes after the last line; the shell must stop
    # before it.
    if not text.endswith("exit 0\n"):
        raise SystemExit("setup.sh.in must end with 'exit 0'")
    return text.encode()


# --- signing and packing ------------------------------------------------------

def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}")
    return result.stdout


def write_zip(package, installer, out_path, payload_mb=0):
    stamp = time.localtime()[:6]
    with zipfile.ZipFile(out_path, "w", zipfile.ZIP_DEFLATED) as archive:
        folder = zipfile.ZipInfo(package.folder + "/", stamp)
        folder.external_attr = (0o40755 << 16) | 0x10
        archive.writestr(folder, b"")
        entries = dict(package.files)
        entries["setup.exe"] = installer
        made = set()
        for name in sorted(entries):
            parts = name.split("/")[:-1]
            for depth in range(1, len(parts) + 1):
                sub = "/".join(parts[:depth])
                if sub not in made:
                    made.add(sub)
                    info = zipfile.ZipInfo(f"{package.folder}/{sub}/", stamp)
                    info.external_attr = (0o40755 << 16) | 0x10
                    archive.writestr(info, b"")
            info = zipfile.ZipInfo(f"{package.folder}/{name}", stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            executable = name == "setup.exe" or name.startswith("payload/bin/")
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            archive.writestr(info, entries[name])
        if package.driver and payload_mb > 0:
            # The firmware image a real driver package carries: incompressible,
            # stored, so that the download takes long enough to be watched.
            info = zipfile.ZipInfo(f"{package.folder}/firmware/{package.folder}.fw", stamp)
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = 0o100644 << 16
            archive.writestr(info, random.Random(package.folder).randbytes(int(payload_mb * 1024 * 1024)))


def build_package(package, args, staging, files_dir):
    installer = staging / f"{package.folder}-setup.exe"
    installer.write_bytes(setup_script(package))
    run([args.sign_file, "--cert", args.cert, "--key", args.key, str(installer)])
    if args.ca:
        run([args.sign_file, "--verify", "--no-system-store", "--ca", args.ca, str(installer)])
    out = files_dir / package.file_name
    write_zip(package, installer.read_bytes(), out, args.payload_mb)
    return out


# --- catalogues -------------------------------------------------------------

def size_text(path):
    """Megabytes with two decimals, never 0.00: the program drops an entry
    whose size reads as 0, and these packages are a few kilobytes."""
    megabytes = path.stat().st_size / (1024 * 1024)
    return f"{max(math.ceil(megabytes * 100) / 100, 0.01):.2f}"


def entry(os_support, display_name, size, url, version, file_name, note):
    return {
        "os_support": os_support,
        "display_name": display_name,
        "package_size": size,
        "download_url": url,
        "lang_version": version,
        "file_name": file_name,
        "release_date": "2026-06-01",
        "release_note": note,
    }


def package_entry(package, built):
    if package.driver:
        url = f"https://{WWW}/download/{package.file_name}"
        os_support = "Windows 11/10 (64-bit)"
    else:
        url = f"https://{DOWNLOADS}/pkg/{package.file_name}"
        os_support = "Windows 11/10"
    return entry(os_support, package.display_name, size_text(built), url, package.version, package.file_name,
                 f"{package.display_name} {package.version}.")


def catalogue(model, driver, applications, built, installer):
    driver_mac = entry("macOS 13/14/15", f"{model} Driver for Mac", "38.40",
                       f"https://{DOWNLOADS}/pkg/{model}_Mac_V2.0.dmg", "2.0", f"{model}_Mac_V2.0.dmg",
                       "macOS driver.")
    linux_tool = entry("Linux (x86_64)", "Durorir Scan Tool for Linux", "9.10",
                       f"https://{DOWNLOADS}/pkg/durorir-scantool-3.2.tar.gz", "3.2", "durorir-scantool-3.2.tar.gz",
                       "Linux build of the Scan Tool.")
    software = []
    for index, package in enumerate(applications):
        software.append(package_entry(package, built[package.key]))
        if index == 0:
            software.append(linux_tool)
    return {
        "status": "Success",
        "message": "",
        "model": model,
        "result": {
            "Beta Driver": [],
            "Driver": [driver_mac, package_entry(driver, built[driver.key])],
            "Software": software,
        },
        "installer": [installer],
    }


def read_project_version():
    text = (REPO_ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*RidorirOzoraz\s+VERSION\s+(\d+\.\d+\.\d+\.\d+)", text)
    if not found:
        raise SystemExit("no 4-part version in project(RidorirOzoraz VERSION ...) of CMakeLists.txt")
    return found.group(1)


def version_numbers(text):
    return [int(piece) for piece in text.split(".") if piece.isdigit()]


# --- main -------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--sign-file", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ca", help="verify every signed installer against this root")
    parser.add_argument("--failing-package", action="store_true",
                        help="the driver package of every model is cut off half-way, every time")
    parser.add_argument("--newer-build", type=Path, help="a signed build of the program to offer")
    parser.add_argument("--payload-mb", type=float, default=0,
                        help="add a firmware image of this many MB to every driver package")
    parser.add_argument("--newer-version", help="the version the catalogue announces for --newer-build")
    parser.add_argument("--current-version", help="announced when no newer build is offered "
                                                  "(default: the project version)")
    args = parser.parse_args()
    if (args.newer_build is None) != (args.newer_version is None):
        parser.error("--newer-build and --newer-version go together")
    if args.newer_build is not None and not args.newer_build.is_file():
        parser.error(f"--newer-build {args.newer_build}: no such file")
    for path in (args.cert, args.key) + ((args.ca,) if args.ca else ()):
        if not Path(path).is_file():
            parser.error(f"{path}: no such file")
    if not os.access(args.sign_file, os.X_OK):
        parser.error(f"--sign-file {args.sign_file}: not an executable")
    current = args.current_version or read_project_version()
    if not version_numbers(current):
        parser.error(f"--current-version {current}: not a version")

    out = args.out
    catalogues_dir = out / "catalogues"
    files_dir = out / "files"
    out.mkdir(parents=True, exist_ok=True)
    for folder in (catalogues_dir, files_dir):
        if folder.is_symlink() or folder.is_file():
            folder.unlink()
        elif folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()

    drivers = {
        "V100": driver_package("V100", "V100 Driver", "1.05"),
        "V200": driver_package("V200", "V200 Driver", "2.10"),
        "P300": driver_package("P300", "P300 Printer Driver", "1.20", printer=True),
    }
    scan_tool = scan_tool_package()
    card_manager = card_manager_package()
    models = {
        "V100": ("USB document scanner", [scan_tool, card_manager]),
        "V200": ("network document scanner", [scan_tool]),
        "P300": ("network multifunction printer", [scan_tool]),
    }
    packages = list(drivers.values()) + [scan_tool, card_manager]

    built = {}
    with tempfile.TemporaryDirectory() as staging:
        for package in packages:
            built[package.key] = build_package(package, args, Path(staging), files_dir)

    routes = {}
    for package in packages:
        pkg_path = f"/pkg/{package.file_name}"
        failing = package.driver and args.failing_package
        routes[pkg_path] = {
            "host": DOWNLOADS,
            "type": "half-body" if failing else "file",
            "file": f"files/{package.file_name}",
            "content_type": "application/zip",
        }
        if package.driver:
            routes[f"/download/{package.file_name}"] = {
                "host": WWW,
                "type": "redirect",
                "status": 302,
                "location": f"https://{DOWNLOADS}{pkg_path}",
            }

    installer_name = f"RidorirOzoraz-{args.newer_version or current}.exe"
    installer = {
        "title": "RidorirOzoraz for Windows",
        "os_support": "Windows 11/10",
        "version": args.newer_version or current,
        "download_url": f"https://{DOWNLOADS}/pkg/{installer_name}",
        "release_note": "Durorir Update assistant.",
    }
    if args.newer_build is not None:
        if not version_numbers(args.newer_version) > version_numbers(current):
            print(f"warning: {args.newer_version} is not newer than {current}; the program will not take it",
                  file=sys.stderr)
        shutil.copyfile(args.newer_build, files_dir / installer_name)
        routes[f"/pkg/{installer_name}"] = {
            "host": DOWNLOADS,
            "type": "file",
            "file": f"files/{installer_name}",
            "content_type": "application/octet-stream",
        }

    for model, (_, applications) in models.items():
        document = catalogue(model, drivers[model], applications, built, installer)
        (catalogues_dir / f"{model}.json").write_text(json.dumps(document, indent=2) + "\n")
    # A program started without a model asks its update check for this
    # placeholder model: it gets the offered build and no packages.
    placeholder = {
        "status": "Success",
        "message": "",
        "model": NO_MODEL,
        "result": {"Beta Driver": [], "Driver": [], "Software": []},
        "installer": [installer],
    }
    (catalogues_dir / f"{NO_MODEL}.json").write_text(json.dumps(placeholder, indent=2) + "\n")

    (out / "routes.json.tmp").write_text(json.dumps(routes, indent=2, sort_keys=True) + "\n")
    os.replace(out / "routes.json.tmp", out / "routes.json")
    write_manifest(out / "manifest.txt", models, drivers, packages, built, installer, routes, args)
    print(f"vendor content written to {out}")


def write_manifest(path, models, drivers, packages, built, installer, routes, args):
    lines = ["Durorir demo vendor content", ""]
    lines.append("Models")
    for model, (kind, applications) in models.items():
        names = ", ".join(p.display_name for p in [drivers[model]] + applications)
        lines.append(f"  {model} ({kind}): {names}")
    lines.append(f"  {NO_MODEL}: no packages; asked for by the update check of a program that knows no model")
    lines.append("")
    lines.append("Packages")
    for package in packages:
        body = built[package.key]
        digest = hashlib.sha256(body.read_bytes()).hexdigest()
        state = " -- FAILING: answered half-way" if package.driver and args.failing_package else ""
        lines.append(f"  files/{package.file_name}  {body.stat().st_size} bytes  sha256 {digest}{state}")
        lines.append(f"    \"{package.display_name}\" {package.version}, top folder {package.folder}/")
        lines.append(f"    the program runs: {package.recipe}")
        for _, destination, mode in package.installs:
            lines.append(f"    installs {destination} ({mode})")
        lines.append(f"    installs {package.target}/install-info.txt (written at install time)")
        if "refer.ini" in package.files:
            lines.append("    refer.ini: [DATA] DriverPath=durorir/P300 -> "
                         f"{package.target}/Printer/Driver/DURP300.inf, DriverName \"Durorir P300 Printer Driver\"")
        lines.append(f"    removal takes those away again; every run appends to {PRODUCT_ROOT}/install-history.log")
    lines.append("")
    lines.append("Program build offered in every catalogue")
    lines.append(f"  version {installer['version']} at {installer['download_url']}"
                 + ("" if args.newer_build else " (the running version: no file served)"))
    lines.append("")
    lines.append("Routes (besides / and the catalogue endpoint)")
    for route_path in sorted(routes):
        route = routes[route_path]
        what = route["location"] if route["type"] == "redirect" else route["file"]
        lines.append(f"  https://{route['host']}{route_path} -> {route['type']} {what}")
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
