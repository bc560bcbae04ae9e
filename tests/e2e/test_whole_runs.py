#!/usr/bin/env python3
"""Whole runs of the real program in the demo world, driven through its real
windows on a virtual display, checked by what a person could check: the
screens reached, the files the installers put in place, the queue in cupsd,
the print port, and the log.

  RIDOR_BUILD=build/release python3 -m unittest test_whole_runs   (as root)
"""
import filecmp
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo-world"))
import drive  # noqa: E402
import world  # noqa: E402

BUILD = pathlib.Path(os.environ.get("RIDOR_BUILD", ROOT / "build" / "release")).resolve()
PROGRAM = BUILD / "bin" / "ridorirozoraz"
SIGN_FILE = BUILD / "tools" / "sign-file" / "sign-file"


class WorldTest(unittest.TestCase):
    """One world and one virtual display per test."""

    devices = ("usb", "scanner", "printer")
    failing_package = False
    newer_build = False
    vendor_online = True
    paced = False

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root for network and mount namespaces")
        parent = BUILD / "e2e"
        parent.mkdir(exist_ok=True)
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix=type(self).__name__ + "-", dir=parent))
        self.world = world.World(self.folder / "world", PROGRAM, SIGN_FILE, devices=self.devices,
                                 failing_package=self.failing_package,
                                 newer_build=PROGRAM if self.newer_build else None,
                                 vendor_online=self.vendor_online, paced=self.paced)
        self.addCleanup(self.assert_nothing_left)
        self.addCleanup(self.world.down)
        self.world.up()
        self.display = drive.VirtualDisplay()
        self.display.__enter__()
        self.addCleanup(self.display.__exit__)
        self.addCleanup(self.world.stop_program)
        self.screen = drive.Screen(self.display.display, self.world.log_file, self.folder / "screenshots",
                                   alive=self.world.program_running)

    def tearDown(self):
        result = self._outcome.result
        if any(test is self for test, _ in result.errors + result.failures):
            print(f"\nworld kept for a look: {self.folder}", file=sys.stderr)
        else:
            self.addCleanup(shutil.rmtree, self.folder, True)

    def assert_nothing_left(self):
        self.assertEqual(self.world.leftovers, [], "processes of the world still ran after it went down")

    def start(self, *arguments):
        return self.world.start_program(list(arguments) + ["DEBUGMODE:1"], display=self.display.display)

    def wait_for_end(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.world.program_running():
                return
            time.sleep(0.3)
        self.fail("the program did not end")

    def log(self):
        return self.world.log_file.read_text(errors="replace")

    def installed(self, model):
        return self.world.pc_path(f"/opt/durorir/{model}")

    def history(self):
        path = self.world.pc_path("/opt/durorir/install-history.log")
        return path.read_text() if path.exists() else ""

    def working_folder(self):
        return self.world.pc / "tmp" / "RidorirOzoraz"

    def assert_final_view_after_install(self, model):
        log = self.log()
        self.assertIn("CRidorirOzorazDlg - Download Success", log)
        self.assertRegex(log, r"CRidorirOzorazDlg - install driver")
        self.assertTrue((self.installed(model) / "bin" / f"durorir-{model.lower()}-info").is_file())
        self.assertRegex(self.history(), rf"{model}.* install")
        self.assertTrue(self.screen.taken and self.screen.taken[-1].name.endswith("final.png"))


class TypicalRun(WorldTest):
    def test_no_arguments_usb_scanner_driver_installed(self):
        self.start()
        drive.full_run(self.screen, pick_model=world.USB_MODEL,
                       wait_catalogue=lambda: world.wait_for(
                           (self.working_folder() / f"RidorirOzoraz_{world.USB_MODEL}.json").exists, 60,
                           "the pre-fetched catalogue"))
        self.wait_for_end()
        log = self.log()
        self.assertIn(f"CSelfUpdateDlg - Latest Version: {world.program_version()}", log)
        self.assertNotIn("temp new version", log)
        self.assertIn("CRidorirOzorazApp - Normal startup", log)
        # Every device of the world was listed, the USB one first.
        self.assertEqual(drive.device_row(self.screen, world.USB_MODEL), 0)
        self.assertIsNotNone(drive.device_row(self.screen, world.SCANNER_MODEL))
        self.assertIsNotNone(drive.device_row(self.screen, world.PRINTER_MODEL))
        # The main dialog read the pre-fetched file instead of fetching again.
        access = (self.world.folder / "vendor" / "access.log").read_text()
        self.assertEqual(len(re.findall(rf"installer/{world.USB_MODEL}\?", access)), 1, access)
        self.assert_final_view_after_install(world.USB_MODEL)
        self.assertEqual(self.world.queues(), {})
        # The driver went through its redirect to the download host.
        self.assertRegex(access, r"(HEAD|GET) /download/V100_Driver\S* 302")


class NetworkPrinterRun(WorldTest):
    devices = ("printer",)

    def test_printer_found_by_mdns_gets_a_queue_on_its_print_port(self):
        self.start()
        drive.full_run(self.screen, pick_model=world.PRINTER_MODEL)
        self.wait_for_end()
        self.assert_final_view_after_install(world.PRINTER_MODEL)
        # CUPS takes no blanks in queue names: the queue is named after the
        # full name, which it carries as its description.
        queue = f"{world.PRINTER_MODEL}_Printer_(Network)"
        self.assertEqual(self.world.queues(), {queue: f"socket://{world.ADDRESSES['printer']}:9100"})
        attributes = self.world.queue_attributes(queue)
        self.assertEqual(attributes.get("printer-info"), f"{world.PRINTER_MODEL} Printer (Network)")
        self.assertEqual(attributes.get("printer-make-and-model"), "Durorir P300 Printer Driver")
        # The queue really prints: a job reaches the printer's port.
        self.assertEqual(self.world.print_test_page(queue), "")
        # The dialog wrote what it installed to the machine's install record.
        entries = json.loads(self.world.install_record.read_text())["entries"]
        self.assertIn(("P300", "P300 Printer Driver", "1.20", "installed"),
                      [(e["model"], e["item"], e["version"], e["result"]) for e in entries])


class ModelGiven(WorldTest):
    devices = ()

    def test_product_on_the_command_line_skips_the_device_selection(self):
        self.start(f"PRODUCT:{world.SCANNER_MODEL}", "MANUFACTURER:Durorir")
        drive.full_run(self.screen, device_selection=False)
        self.wait_for_end()
        self.assertNotIn("CSelectScannerDlg - OnInitDialog()", self.log())
        self.assert_final_view_after_install(world.SCANNER_MODEL)
        # A device given on the command line counts as USB: no queue.
        self.assertEqual(self.world.queues(), {})


class FailingDownload(WorldTest):
    devices = ()
    failing_package = True

    def test_a_package_that_always_breaks_off_ends_in_the_failure_view(self):
        self.start(f"PRODUCT:{world.USB_MODEL}")
        drive.full_run(self.screen, device_selection=False)
        self.wait_for_end()
        log = self.log()
        attempts = re.findall(r"CRidorirOzorazDlg - get new file data \(The (\d+) times\)", log)
        self.assertGreater(len(attempts), 1, "the broken download was not tried again")
        self.assertNotIn("CRidorirOzorazDlg - Download Success", log)
        self.assertNotIn("CRidorirOzorazDlg - install driver", log)
        self.assertFalse(self.installed(world.USB_MODEL).exists())


class SelfUpdateChain(WorldTest):
    devices = ()
    newer_build = True

    def test_a_newer_signed_build_replaces_the_installed_one_and_goes_on(self):
        installed = self.world.pc_path(world.INSTALLED_EXE)
        offered = self.world.folder / "newer-build"
        self.assertFalse(filecmp.cmp(installed, offered, shallow=False))
        first = self.start(f"PRODUCT:{world.USB_MODEL}")
        # A: finds the newer build, downloads and checks it, starts it and ends.
        self.screen.wait_line(r"CRidorirOzorazApp - Normal startup")
        # B: the downloaded build replaces the installed executable, starts it.
        self.screen.wait_line(r"CRidorirOzorazApp - temp new version", timeout=120)
        self.screen.wait_line(r"CRidorirOzorazApp - executable replaced", timeout=60)
        # C: the installed (new) executable in mode 2 shows the licence next.
        self.screen.wait_line(r"CRidorirOzorazApp - new version", timeout=60)
        first.wait(30)
        self.assertTrue(filecmp.cmp(installed, offered, shallow=False), "the installed build was not replaced")
        drive.full_run(self.screen, self_update=False, device_selection=False)
        self.wait_for_end()
        log = self.log()
        self.assertEqual(log.count("CRidorirOzorazApp - Normal startup"), 1)
        self.assertIn("CRidorirOzorazApp - m_bSelfUpdateStartupMode = 2", log)
        self.assert_final_view_after_install(world.USB_MODEL)


class SecondStart(WorldTest):
    devices = ()

    def stacking(self):
        """Visible top-level window ids, top-most first."""
        out = subprocess.run(["xwininfo", "-root", "-children"], env={"DISPLAY": self.display.display},
                             capture_output=True, text=True).stdout
        return [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) ", out, re.M)]

    def test_a_second_start_raises_the_first_instances_licence_dialog_and_ends(self):
        self.start(f"PRODUCT:{world.USB_MODEL}")
        self.screen.wait_line(r"CLicenseAgreementDlg - OnInitDialog\(\)", timeout=120)
        licence = int(self.screen.wait_window(600, 369)[0])
        cover = subprocess.Popen(["xclock", "-name", "cover", "-geometry", "1280x800+0+0"],
                                 env={"DISPLAY": self.display.display})
        self.addCleanup(cover.wait)
        self.addCleanup(cover.kill)
        world.wait_for(lambda: any(w != licence for w in self.stacking()[:1]), 30, "the cover window")
        first_pids = set(self.world.program_pids())
        second = self.start(f"PRODUCT:{world.USB_MODEL}")
        second.wait(60)
        world.wait_for(lambda: self.stacking()[:1] == [licence], 30, "the licence dialog on top")
        self.assertEqual(set(self.world.program_pids()), first_pids)
        # The second start ended before it read its arguments: one banner only.
        self.assertEqual(self.log().count("----------------Startup----------------------"), 1)


class NoConnection(WorldTest):
    devices = ()
    vendor_online = False

    def test_only_the_link_dialog_shows_and_a_second_start_does_the_same(self):
        link_size = (drive.DialogUnits(1.0).x(308), drive.DialogUnits(1.0).y(120))
        self.start()
        world.wait_for(lambda: [w[3:] for w in self.screen.windows()] == [link_size], 60, "the link dialog")
        self.screen.shot("no-connection")
        # No marker was made: a second start shows its own link dialog.
        self.start()
        world.wait_for(lambda: [w[3:] for w in self.screen.windows()] == [link_size, link_size], 60,
                       "a second link dialog")
        self.assertEqual(len(self.world.program_pids()), 2)
        # The program ended before it read its arguments: nothing was logged.
        self.assertFalse(self.world.log_file.exists())
        for window in self.screen.windows():
            self.screen.click(window, drive.LINK_OK)
        self.wait_for_end()


if __name__ == "__main__":
    unittest.main()
