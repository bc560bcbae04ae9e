#!/usr/bin/env python3
"""Runs RidorirOzoraz against the demo world and says what happened.

  demo.py [--model MODEL] [--pick MODEL] [--newer-build] [--failing-package]

With a display (DISPLAY set) the program's windows open there and you click
through them yourself. Without one the program runs on a virtual display and
is driven through a whole run; a picture of every step is saved.
  --model MODEL      start the program for MODEL ("PRODUCT:MODEL"), as the
                     vendor's other programs do; no device selection
  --pick MODEL       the device to choose in the device selection (V100 on USB,
                     V200 network scanner, P300 network printer; default P300)
  --newer-build      the vendor offers a newer signed build of the program: the
                     whole self-update chain runs first
  --failing-package  the driver packages break off half-way on every attempt
  --virtual-display  run on a virtual display and drive the run even when a
                     display is there
"""
import argparse
import os
import pathlib
import shutil
import signal
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import drive  # noqa: E402
import world  # noqa: E402

BUILD = world.ROOT / "build" / "release"


def parse():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--model")
    parser.add_argument("--pick", default=world.PRINTER_MODEL,
                        choices=[world.USB_MODEL, world.SCANNER_MODEL, world.PRINTER_MODEL])
    parser.add_argument("--newer-build", action="store_true")
    parser.add_argument("--failing-package", action="store_true")
    parser.add_argument("--virtual-display", action="store_true")
    parser.add_argument("--folder", default=str(world.ROOT / "build" / "demo"))
    return parser.parse_args()


def arguments(options):
    argv = ["DEBUGMODE:1"]
    if options.model:
        argv = [f"PRODUCT:{options.model}", "MANUFACTURER:Durorir"] + argv
    return argv


def wait_for_end(w, first, timeout):
    """Waits until no process of the program is left (the self-update chain
    hands over to new processes)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not w.program_running():
            return True
        time.sleep(0.5)
    return False


SELF_UPDATE_STEPS = (
    ("CSelfUpdateDlg - Latest Version: ", "update check: the vendor's latest version is "),
    ("CSelfUpdateDlg - downloaded file verified, publisher: ", "the downloaded build is signed by "),
    ("CRidorirOzorazApp - executable replaced", "the new build replaced " + world.INSTALLED_EXE),
    ("CRidorirOzorazApp - new version", "the new build started (launch mode 2) and went on with the licence"),
)


def report(w, shots):
    print()
    print("=== What happened ===")
    log = world.read(w.log_file).splitlines()
    for needle, text in SELF_UPDATE_STEPS:
        for line in log:
            if needle in line:
                print(text + line.split(needle, 1)[1].strip())
                break
    attempts = [line for line in log if "CRidorirOzorazDlg - get new file data (The " in line]
    statuses = [line.rsplit("=", 1)[1].strip() for line in log if "CRidorirOzorazDlg - m_bFinallyDownloadStatus = " in line]
    if statuses:
        print("final view: " + ("\"The installation has been completed.\"" if statuses[-1] == "1"
                                else f"\"Download Failed\" ({len(attempts)} download attempts in all)"))
    queues = w.queues()
    if queues:
        for name, uri in queues.items():
            attributes = w.queue_attributes(name)
            print(f"print queue in the private cupsd: {name} (\"{attributes.get('printer-info', '')}\"), "
                  f"device {uri}, driver \"{attributes.get('printer-make-and-model', '')}\"")
    else:
        print("print queue in the private cupsd: none")
    files = w.installed_files()
    print(f"files the installers put in place (under /opt as the program saw it, kept in {w.pc / 'opt'}):")
    for path in files or ["(none)"]:
        print(f"  {path}")
    history = w.pc_path("/opt/durorir/install-history.log")
    if history.exists():
        print("install history:")
        for line in history.read_text().splitlines():
            print(f"  {line}")
    for name in queues:
        outcome = w.print_test_page(name, timeout=30) or "arrived at the printer's port 9100"
        print(f"test page through {name}: {outcome}")
    jobs = sorted(w.print_jobs.glob("*.prn")) if w.print_jobs.exists() else []
    if jobs:
        print(f"print jobs the printer received: {', '.join(str(j) for j in jobs)}")
    print(f"downloads and unpacked packages: {w.pc / 'tmp' / 'RidorirOzoraz'}")
    print(f"the program's log: {w.log_file}")
    print(f"the vendor service's access log: {w.folder / 'vendor' / 'access.log'}")
    if shots:
        print(f"screenshots of each step: {shots[0].parent}")
        for shot in shots:
            print(f"  {shot.name}")


def main():
    options = parse()
    # Ended from outside: leave through the world's clean-up like Ctrl-C does.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    folder = pathlib.Path(options.folder)
    program = BUILD / "bin" / "ridorirozoraz"
    sign_file = BUILD / "tools" / "sign-file" / "sign-file"
    shots_folder = folder / "screenshots"
    shutil.rmtree(shots_folder, ignore_errors=True)
    interactive = bool(os.environ.get("DISPLAY")) and not options.virtual_display
    print("Building the demo world (network namespaces, vendor service, scanner, printer, cupsd)...")
    with world.World(folder / "world", program, sign_file, failing_package=options.failing_package,
                     newer_build=program if options.newer_build else None, paced=True) as w:
        print(f"World up: vendor {world.ADDRESSES['vendor']}, scanner {world.ADDRESSES['scanner']} "
              f"({world.SCANNER_MODEL}), printer {world.ADDRESSES['printer']} ({world.PRINTER_MODEL}), "
              f"USB {world.USB_MODEL}; the program runs as {world.INSTALLED_EXE} on {world.ADDRESSES['pc']}.")
        # The program exports its accessible tree to the world's AT-SPI bus
        # (named on the PC's session bus): a screen reader or accerciser
        # started as root with AT_SPI_BUS_ADDRESS set to it follows the run.
        accessibility = w.start_accessibility()
        print(f"Accessibility: the program's accessible tree is on the AT-SPI bus {accessibility} "
              "(docs/accessibility.md).")
        shots = []
        if interactive:
            print(f"Starting the program on {os.environ['DISPLAY']}: click through it; this script waits for it.")
            first = w.start_program(arguments(options), accessibility=True)
            wait_for_end(w, first, 24 * 3600)
        else:
            with drive.VirtualDisplay() as display:
                first = w.start_program(arguments(options), display=display.display, accessibility=True)
                screen = drive.Screen(display.display, w.log_file, shots_folder,
                                      alive=w.program_running)
                try:
                    drive.full_run(screen, pick_model=options.pick, device_selection=not options.model)
                    if not wait_for_end(w, first, 60):
                        print("The program did not end after Exit; stopping it.")
                except drive.DriveError as error:
                    screen.shot("unexpected")
                    print(f"The run did not go as expected: {error}")
                finally:
                    w.stop_program()
                shots = screen.taken
        report(w, shots)
    print("World taken down (every process stopped, every namespace deleted).")


if __name__ == "__main__":
    main()
