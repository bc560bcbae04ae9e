#!/usr/bin/env python3
"""The unattended command line, ridorirozoraz-cli, in the demo world: the
real vendor service, devices and cupsd, its JSON parsed and checked against
what really happened (files the installers wrote, the queue in cupsd, the
vendor's access log, the install record).

A world takes half a minute or more to come up, so each class shares one:
its tests run in name order and each goes on from where the one before left
the world.

  RIDOR_BUILD=build/release python3 -m unittest -v test_cli   (as root)
"""
import collections
import filecmp
import hashlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo-world"))
import drive  # noqa: E402
import world  # noqa: E402

BUILD = pathlib.Path(os.environ.get("RIDOR_BUILD", ROOT / "build" / "release")).resolve()
PROGRAM = BUILD / "bin" / "ridorirozoraz"
CLI = BUILD / "bin" / "ridorirozoraz-cli"
SIGN_FILE = BUILD / "tools" / "sign-file" / "sign-file"

# The exit codes (docs/cli.md).
OK, FAILURE, UPDATES, NO_DEVICE, SOME_FAILED, REFUSED = 0, 1, 2, 3, 4, 5
USAGE, RUNNING, NOT_ROOT, INTERRUPTED = 64, 75, 77, 130

PRINTER = world.ADDRESSES["printer"]
QUEUE = f"{world.PRINTER_MODEL} Printer (Network)"
CUPS_QUEUE = QUEUE.replace(" ", "_")  # CUPS takes no blanks in queue names
P300_DRIVER = "P300 Printer Driver"
V100_DRIVER = "V100 Driver"
V200_DRIVER = "V200 Driver"
SCAN_TOOL = "Durorir Scan Tool"
CARD_MANAGER = "VozedEzor Card Manager"
PACKAGES = {P300_DRIVER: "P300_Printer_Driver_V1.20.zip", V100_DRIVER: "V100_Driver_V1.05.zip",
            V200_DRIVER: "V200_Driver_V2.10.zip", SCAN_TOOL: "Durorir_ScanTool_V3.2.zip",
            CARD_MANAGER: "VozedEzor_CardManager_V2.1.zip"}
TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


class CliWorld(unittest.TestCase):
    """One world for the whole class, built in setUpClass."""

    options = {}
    kept = False  # a test failed: the world's folder stays for a look

    @classmethod
    def make_world(cls, folder):
        """The world the class shares (test_fleet's class shares a fleet)."""
        return world.World(folder, PROGRAM, SIGN_FILE, **cls.options)

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root for network and mount namespaces")
        if not CLI.is_file():
            raise AssertionError(f"no command line at {CLI}: build the ridorirozoraz-cli target")
        parent = BUILD / "e2e"
        parent.mkdir(exist_ok=True)
        cls.started = time.monotonic()
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix=cls.__name__ + "-", dir=parent))
        cls.world = cls.make_world(cls.folder / "world")
        try:
            cls.world.up()
        except BaseException:
            cls.world.down()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.world.down()
        print(f"\n{cls.__name__}: {time.monotonic() - cls.started:.0f} s with the world", file=sys.stderr)
        if cls.kept:
            print(f"world kept for a look: {cls.folder}", file=sys.stderr)
        else:
            shutil.rmtree(cls.folder, ignore_errors=True)
        if cls.world.leftovers:
            raise AssertionError(f"processes of the world still ran after it went down: {cls.world.leftovers}")

    def tearDown(self):
        result = self._outcome.result
        if any(test is self for test, _ in result.errors + result.failures):
            type(self).kept = True

    # --- running the command line ------------------------------------------
    @staticmethod
    def said(done):
        return f"exit {done.returncode}\n--- stdout:\n{done.stdout[-3000:]}\n--- stderr:\n{done.stderr[-3000:]}"

    def cli(self, *arguments, expect, uid=None):
        done = self.world.run_cli(arguments, uid=uid)
        self.assertEqual(done.returncode, expect, self.said(done))
        return done

    def cli_json(self, *arguments, expect):
        """Runs with --json; stdout must be exactly one JSON document that
        names the command and the exit code."""
        done = self.cli(*arguments, "--json", expect=expect)
        return self.document(done, arguments[0], expect)

    def document(self, done, command, expect):
        try:
            document = json.loads(done.stdout)
        except ValueError as error:
            self.fail(f"stdout is not one JSON document ({error})\n{self.said(done)}")
        self.assertEqual((document.get("schema"), document.get("command"), document.get("exit_code")),
                         (1, command, expect), document)
        return document

    def one_error_line(self, done):
        """The one-line error the command line wrote on standard error."""
        lines = [line for line in done.stderr.splitlines() if line.startswith("ridorirozoraz-cli: ")]
        self.assertEqual(len(lines), 1, self.said(done))
        return lines[0]

    # --- what happened ------------------------------------------------------
    def access_log(self):
        return world.read(self.world.folder / "vendor" / "access.log")

    def package_requests(self, item):
        """Every request for the item's package (HEAD or GET, redirect or body)."""
        return [line for line in self.access_log().splitlines() if PACKAGES[item] in line]

    def package_gets(self, item):
        """The bytes sent by each GET of the item's package body."""
        return [int(m.group(1)) for m in re.finditer(rf" GET /pkg/{re.escape(PACKAGES[item])} \d+ (\d+)$",
                                                     self.access_log(), re.M)]

    def package(self, item):
        return self.world.folder / "content" / "files" / PACKAGES[item]

    def pc_file(self, inside):
        return self.world.pc_path(inside)

    def installer_runs(self, text):
        return [line for line in world.read(self.pc_file("/opt/durorir/install-history.log")).splitlines()
                if text in line]

    def record_file(self):
        """The record on disk, parsed: a half-written one fails here."""
        return json.loads(self.world.install_record.read_text())

    def history(self):
        return self.cli_json("history", expect=OK)["history"]

    def results(self, document):
        return {result["name"]: result for result in document["results"]}


class CliSharedWorld(CliWorld):
    """Every device, a paced vendor (driver packages take a few seconds, so a
    run can be caught in the middle of a download)."""

    options = {"paced": True}

    def test_00_version_and_help_need_no_root_and_install_nothing(self):
        done = self.cli("--version", expect=OK, uid=65534)
        self.assertIn(world.program_version(), done.stdout)
        done = self.cli("install", "--help", expect=OK, uid=65534)
        self.assertIn("--accept-license", done.stdout)
        self.assertEqual(self.world.installed_files(), [])

    def test_01_bad_arguments_end_with_one_line_and_change_nothing(self):
        cases = [
            (["frobnicate"], "frobnicate"),
            (["devices", "--bogus"], "--bogus"),
            (["devices", "--address", "10.0.0.256"], "10.0.0.256"),
            (["updates", "--address", "printer.local"], "printer.local"),
            (["install", "--model", world.PRINTER_MODEL, "--items", "No Such Item", "--accept-license"],
             "No Such Item"),
            (["install", "--model", world.PRINTER_MODEL, "--items", P300_DRIVER, "--all", "--accept-license"],
             "--all"),
            (["install", "--model", world.PRINTER_MODEL], "licen"),
            # Every device found, and an item none of them offers: every
            # catalogue is read first, so nothing is installed anywhere.
            (["install", "--items", "No Such Item", "--accept-license"], "No Such Item"),
        ]
        for arguments, named in cases:
            with self.subTest(arguments=arguments):
                done = self.cli(*arguments, expect=USAGE)
                self.assertIn(named, self.one_error_line(done))
        # The licence refusal says where the text is to be read.
        done = self.cli("install", "--model", world.PRINTER_MODEL, expect=USAGE)
        self.assertRegex(done.stdout + done.stderr, r"/\S*(licen|EULA)")
        # With --json the document carries the same error.
        document = self.document(self.cli("install", "--model", world.PRINTER_MODEL, "--items", "No Such Item",
                                          "--accept-license", "--json", expect=USAGE), "install", USAGE)
        self.assertIn("No Such Item", document["error"])
        self.assertEqual(self.world.installed_files(), [])
        self.assertEqual([line for line in self.access_log().splitlines() if "/pkg/" in line], [])
        self.assertFalse(self.world.install_record.exists())

    def test_02_not_root_exits_77_before_doing_anything(self):
        for arguments in (["devices"], ["install", "--model", world.PRINTER_MODEL, "--accept-license"]):
            with self.subTest(arguments=arguments):
                done = self.cli(*arguments, expect=NOT_ROOT, uid=65534)
                self.assertIn("must be run as root", self.one_error_line(done))
        self.assertEqual(self.world.installed_files(), [])

    def test_03_devices_lists_every_device_of_the_world_once(self):
        document = self.cli_json("devices", expect=OK)
        rows = document["devices"]
        self.assertEqual(collections.Counter(row["model"] for row in rows),
                         {world.USB_MODEL: 1, world.SCANNER_MODEL: 1, world.PRINTER_MODEL: 1}, rows)
        found = {row["model"]: row for row in rows}
        self.assertEqual({k: found[world.USB_MODEL][k] for k in ("connection", "kind", "serial", "address")},
                         {"connection": "usb", "kind": "usb", "serial": "V1C20461", "address": ""})
        self.assertEqual({k: found[world.SCANNER_MODEL][k] for k in ("connection", "kind", "serial", "address")},
                         {"connection": "network", "kind": "scanner", "serial": "V2A00731",
                          "address": world.ADDRESSES["scanner"]})
        self.assertEqual({k: found[world.PRINTER_MODEL][k] for k in ("connection", "kind", "address")},
                         {"connection": "network", "kind": "printer", "address": PRINTER})
        # Human lines: the typed address finds the printer too.
        done = self.cli("devices", "--address", PRINTER, expect=OK)
        for text in (world.USB_MODEL, world.SCANNER_MODEL, world.PRINTER_MODEL, PRINTER):
            self.assertIn(text, done.stdout)
        self.assertRaises(ValueError, json.loads, done.stdout)

    def test_04_updates_lists_the_printers_items_and_exits_2(self):
        document = self.cli_json("updates", "--address", PRINTER, expect=UPDATES)
        items = {item["name"]: item for item in document["items"]}
        # The macOS driver and the Linux tool of the catalogue are not offered.
        self.assertEqual(set(items), {P300_DRIVER, SCAN_TOOL})
        driver = items[P300_DRIVER]
        self.assertEqual({k: driver[k] for k in ("model", "version", "recipe", "queue", "default",
                                                 "installed_version", "up_to_date")},
                         {"model": world.PRINTER_MODEL, "version": "1.20", "recipe": "driver", "queue": QUEUE,
                          "default": True, "installed_version": None, "up_to_date": False})
        # The size as the catalogue writes it (the dialog shows that text too).
        catalogue = json.loads((self.world.folder / "content" / "catalogues" / "P300.json").read_text())
        self.assertIn(driver["size"], [entry["package_size"] for entry in catalogue["result"]["Driver"]])
        self.assertEqual((items[SCAN_TOOL]["default"], items[SCAN_TOOL]["queue"]), (False, ""))
        self.assertEqual(self.package_requests(P300_DRIVER), [])

    def test_05_install_puts_the_driver_in_place_makes_the_queue_and_records_it(self):
        document = self.cli_json("install", "--accept-license", "--address", PRINTER, expect=OK)
        # The default selection: the driver only.
        self.assertEqual([r["name"] for r in document["results"]], [P300_DRIVER])
        result = document["results"][0]
        self.assertEqual({k: result[k] for k in ("model", "version", "status", "error", "exit_status", "queue")},
                         {"model": world.PRINTER_MODEL, "version": "1.20", "status": "installed", "error": "",
                          "exit_status": 0, "queue": QUEUE})
        self.assertEqual(result["bytes"], self.package(P300_DRIVER).stat().st_size)
        self.assertTrue(result["ran"] and all("setup.exe" in line for line in result["ran"]), result["ran"])
        # What the installer put in place, and only that package ran.
        self.assertTrue(self.pc_file("/opt/durorir/P300/bin/durorir-p300-info").is_file())
        self.assertTrue(self.pc_file("/usr/share/ppd/durorir/durorir-p300.ppd").is_file())
        self.assertFalse(self.pc_file("/opt/durorir/ScanTool").exists())
        self.assertEqual(len(self.installer_runs("P300_Printer_Driver_V1.20 1.20 install")), 1)
        # The queue prints: a page reaches the printer's port.
        self.assertEqual(self.world.queues(), {CUPS_QUEUE: f"socket://{PRINTER}:9100"})
        self.assertEqual(self.world.queue_attributes(CUPS_QUEUE).get("printer-info"), QUEUE)
        self.assertEqual(self.world.print_test_page(CUPS_QUEUE), "")
        # The record, as history shows it and as it lies on disk.
        entries = self.history()
        self.assertEqual(len(entries), 1, entries)
        entry = entries[0]
        self.assertEqual({k: entry[k] for k in ("model", "item", "version", "exit_status", "result")},
                         {"model": world.PRINTER_MODEL, "item": P300_DRIVER, "version": "1.20", "exit_status": 0,
                          "result": "installed"})
        self.assertEqual(entry["sha256"], hashlib.sha256(self.package(P300_DRIVER).read_bytes()).hexdigest())
        self.assertTrue(entry["url"].endswith("/" + PACKAGES[P300_DRIVER]), entry["url"])
        self.assertEqual(entry["ran"], result["ran"])
        self.assertRegex(entry["time"], TIME)
        self.assertIn(P300_DRIVER, json.dumps(self.record_file()))

    def test_06_a_second_install_changes_nothing_and_fetches_nothing(self):
        requests = self.package_requests(P300_DRIVER)
        record = self.world.install_record.read_bytes()
        runs = self.installer_runs("")
        document = self.cli_json("install", "--accept-license", "--address", PRINTER, expect=OK)
        self.assertEqual([(r["name"], r["status"], r["bytes"]) for r in document["results"]],
                         [(P300_DRIVER, "unchanged", 0)])
        self.assertEqual(self.package_requests(P300_DRIVER), requests)
        self.assertEqual(self.installer_runs(""), runs)
        self.assertEqual(self.world.install_record.read_bytes(), record)
        # updates now knows the installed version; the Scan Tool is still offered.
        items = {i["name"]: i for i in self.cli_json("updates", "--address", PRINTER, expect=UPDATES)["items"]}
        self.assertEqual((items[P300_DRIVER]["installed_version"], items[P300_DRIVER]["up_to_date"]), ("1.20", True))
        self.assertEqual((items[SCAN_TOOL]["installed_version"], items[SCAN_TOOL]["up_to_date"]), (None, False))

    def test_07_reinstall_fetches_and_runs_the_installer_again(self):
        heads = self.package_requests(P300_DRIVER)
        document = self.cli_json("install", "--accept-license", "--address", PRINTER, "--reinstall", expect=OK)
        result = self.results(document)[P300_DRIVER]
        self.assertEqual(result["status"], "installed")
        # The package is asked for again; the working folder still holds it
        # whole, which the engine takes (as for the dialog) without a body.
        self.assertGreater(len(self.package_requests(P300_DRIVER)), len(heads))
        self.assertEqual(result["bytes"], 0)
        self.assertEqual(len(self.installer_runs("P300_Printer_Driver_V1.20 1.20 install")), 2)
        self.assertEqual([e["result"] for e in self.history() if e["item"] == P300_DRIVER], ["installed"] * 2)

    def test_08_all_installs_what_is_missing_then_nothing_is_offered(self):
        document = self.cli_json("install", "--accept-license", "--address", PRINTER, "--all", expect=OK)
        self.assertEqual({name: r["status"] for name, r in self.results(document).items()},
                         {P300_DRIVER: "unchanged", SCAN_TOOL: "installed"})
        self.assertTrue(self.pc_file("/opt/durorir/ScanTool/bin/durorir-scan-tool").is_file())
        items = self.cli_json("updates", "--address", PRINTER, expect=OK)["items"]
        self.assertEqual({i["name"]: i["up_to_date"] for i in items}, {P300_DRIVER: True, SCAN_TOOL: True})

    def test_09_a_second_install_meanwhile_exits_75_and_sigterm_stops_the_download(self):
        first = self.world.start_cli(["install", "--model", world.USB_MODEL, "--accept-license", "--json"])
        self.addCleanup(world.stop, first, 0)
        working = self.world.pc / "tmp"
        world.wait_for(lambda: first.poll() is not None or any(working.rglob(PACKAGES[V100_DRIVER] + "*")), 120,
                       "the V100 driver's download to begin")
        self.assertIsNone(first.poll(), "the install ended before its download")
        time.sleep(1)  # well into a transfer that takes seconds
        self.assertEqual(self.package_gets(V100_DRIVER), [], "the download ended before it could be stopped")
        # The one updater at a time: a second install is turned away.
        second = self.cli("install", "--model", world.PRINTER_MODEL, "--accept-license", "--reinstall",
                          expect=RUNNING)
        self.assertIn("running", self.one_error_line(second))
        first.send_signal(signal.SIGTERM)
        stdout, stderr = first.communicate(timeout=60)
        done = subprocess.CompletedProcess(first.args, first.returncode, stdout, stderr)
        self.assertEqual(first.returncode, INTERRUPTED, self.said(done))
        document = self.document(done, "install", INTERRUPTED)
        self.assertEqual(self.results(document)[V100_DRIVER]["status"], "cancelled")
        # The transfer really ended early, nothing was installed, and the
        # record is whole and holds nothing of the cut item.
        world.wait_for(lambda: self.package_gets(V100_DRIVER), 30, "the vendor to log the cut transfer")
        self.assertLess(self.package_gets(V100_DRIVER)[0], self.package(V100_DRIVER).stat().st_size)
        self.assertFalse(self.pc_file("/opt/durorir/V100").exists())
        self.assertNotIn(V100_DRIVER, json.dumps(self.record_file()))
        self.assertEqual(len(self.installer_runs("P300_Printer_Driver_V1.20 1.20 install")), 2)
        # The next run completes.
        document = self.cli_json("install", "--model", world.USB_MODEL, "--accept-license", expect=OK)
        self.assertEqual(self.results(document)[V100_DRIVER]["status"], "installed")
        self.assertTrue(self.pc_file("/opt/durorir/V100/bin/durorir-v100-info").is_file())
        self.assertEqual([e["result"] for e in self.history() if e["item"] == V100_DRIVER], ["installed"])

    def test_10_while_the_program_runs_the_command_line_exits_75(self):
        display = drive.VirtualDisplay()
        display.__enter__()
        self.addCleanup(display.__exit__)
        self.addCleanup(self.world.stop_program)
        self.world.start_program([f"PRODUCT:{world.USB_MODEL}", "DEBUGMODE:1"], display=display.display)
        world.wait_for(lambda: "CLicenseAgreementDlg - OnInitDialog()" in world.read(self.world.log_file), 120,
                       "the program's licence dialog")
        requests = self.package_requests(V100_DRIVER)
        done = self.cli("install", "--model", world.USB_MODEL, "--accept-license", "--reinstall", expect=RUNNING)
        self.assertIn("running", self.one_error_line(done))
        self.assertEqual(self.package_requests(V100_DRIVER), requests)
        self.world.stop_program()
        # Once the program has ended, the command line runs again.
        self.cli_json("history", expect=OK)

    def test_11_a_damaged_record_is_reported_kept_aside_and_begun_again(self):
        damage = "{ this is not a record"
        shell = ["sh", "-c", f"printf '%s' '{damage}' > {world.STATE_FOLDER}/install-record.json"]
        world.run(*self.world.pc_command(shell))
        done = self.cli("history", "--json", expect=OK)
        document = self.document(done, "history", OK)
        self.assertEqual(document["history"], [])
        kept = list(self.world.install_record.parent.glob("install-record.json.damaged-*"))
        self.assertEqual(len(kept), 1, kept)
        self.assertEqual(kept[0].read_text(), damage)
        self.assertIn(kept[0].name, document["problem"])
        self.assertIn(kept[0].name, done.stderr)
        # The next install writes a fresh record (the old one no longer
        # tells that the V100 driver is there: it is installed again).
        document = self.cli_json("install", "--model", world.USB_MODEL, "--accept-license", expect=OK)
        self.assertEqual(self.results(document)[V100_DRIVER]["status"], "installed")
        self.assertEqual([(e["item"], e["result"]) for e in self.history()], [(V100_DRIVER, "installed")])
        self.assertEqual(kept[0].read_text(), damage)

    def test_12_history_in_human_lines_and_the_log_only_with_log(self):
        def logged():
            return self.world.log_file.stat().st_size if self.world.log_file.exists() else 0

        before = logged()
        done = self.cli("history", expect=OK)
        self.assertIn(V100_DRIVER, done.stdout)
        self.assertIn("installed", done.stdout)
        self.assertRaises(ValueError, json.loads, done.stdout)
        self.assertEqual(logged(), before)
        self.cli("history", "--log", expect=OK)
        self.assertGreater(logged(), before)

    def test_13_self_update_check_finds_nothing_newer(self):
        update = self.cli_json("self-update", "--check", expect=OK)["self_update"]
        self.assertEqual((update["current"], update["update_available"], update["replaced"]),
                         (world.program_version(), False, False))


    def test_14_without_a_device_option_every_device_found_is_updated_then_nothing_is_left(self):
        # The record begun again in test_11 knows only the V100 driver: the
        # bare install updates the three devices the search finds, each with
        # its default item; the printer's queue of the earlier runs stays as
        # it is.
        document = self.cli_json("install", "--accept-license", expect=OK)
        self.assertEqual(sorted(d["model"] for d in document["devices"]),
                         [world.PRINTER_MODEL, world.USB_MODEL, world.SCANNER_MODEL])
        statuses = {r["name"]: r["status"] for r in document["results"]}
        self.assertEqual(statuses, {V100_DRIVER: "unchanged", V200_DRIVER: "installed", P300_DRIVER: "installed"})
        # The queue exists already, and an existing queue is never changed:
        # none is made this time.
        self.assertEqual(self.results(document)[P300_DRIVER]["queue"], "")
        self.assertTrue(self.pc_file("/opt/durorir/V200/bin/durorir-v200-info").is_file())
        self.assertEqual(self.world.queues(), {CUPS_QUEUE: f"socket://{PRINTER}:9100"})
        # A second bare run has nothing to do: no package is asked for.
        requests = {item: self.package_requests(item) for item in (P300_DRIVER, V100_DRIVER, V200_DRIVER)}
        document = self.cli_json("install", "--accept-license", expect=OK)
        self.assertEqual({r["name"]: r["status"] for r in document["results"]},
                         {V100_DRIVER: "unchanged", V200_DRIVER: "unchanged", P300_DRIVER: "unchanged"})
        self.assertEqual({item: self.package_requests(item) for item in requests}, requests)


class CliVendorVariants(CliWorld):
    """No devices (items are named by model); a vendor whose driver packages
    always break off half-way, whose Scan Tool installer was altered after it
    was signed, and which offers a newer signed build of the program. The
    last test takes the vendor's service away."""

    options = {"devices": (), "failing_package": True, "newer_build": PROGRAM}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.tamper(cls.world.folder / "content" / "files" / PACKAGES[SCAN_TOOL])
        except BaseException:
            cls.world.down()
            raise

    @staticmethod
    def tamper(package):
        """Changes one bit in a comment of the package's signed setup.exe:
        the script would still install, but its signature no longer holds."""
        altered = package.with_suffix(".altered")
        with zipfile.ZipFile(package) as source, zipfile.ZipFile(altered, "w") as target:
            for info in source.infolist():
                data = source.read(info)
                if info.filename.endswith("/setup.exe"):
                    assert b"# Durorir silent installer" in data
                    data = data.replace(b"# Durorir silent installer", b"# durorir silent installer", 1)
                target.writestr(info, data)
        os.replace(altered, package)

    def test_0_no_device_found_exits_3(self):
        for arguments in (["devices"], ["install", "--accept-license"], ["updates", "--address", PRINTER]):
            with self.subTest(arguments=arguments):
                document = self.cli_json(*arguments, expect=NO_DEVICE)
                self.assertIn("no device found", document["error"])
        self.assertEqual(self.world.installed_files(), [])

    def test_1_a_failing_package_exits_4_and_the_others_are_installed(self):
        document = self.cli_json("install", "--model", world.USB_MODEL, "--items",
                                 f"{V100_DRIVER},{CARD_MANAGER}", "--accept-license", expect=SOME_FAILED)
        results = self.results(document)
        self.assertEqual({name: r["status"] for name, r in results.items()},
                         {V100_DRIVER: "download-failed", CARD_MANAGER: "installed"})
        self.assertNotEqual(results[V100_DRIVER]["error"], "")
        self.assertTrue(self.pc_file("/opt/durorir/VozedEzor/bin/vozedezor-info").is_file())
        self.assertFalse(self.pc_file("/opt/durorir/V100").exists())
        self.assertEqual({e["item"]: e["result"] for e in self.history()},
                         {V100_DRIVER: "download-failed", CARD_MANAGER: "installed"})

    def test_2_an_altered_installer_exits_5_and_never_runs(self):
        document = self.cli_json("install", "--model", world.USB_MODEL, "--items", SCAN_TOOL, "--accept-license",
                                 expect=REFUSED)
        result = self.results(document)[SCAN_TOOL]
        self.assertEqual(result["status"], "refused")
        self.assertNotEqual(result["error"], "")
        # It would have made /opt/durorir/ScanTool and logged its run.
        self.assertFalse(self.pc_file("/opt/durorir/ScanTool").exists())
        self.assertEqual(self.installer_runs("ScanTool"), [])
        self.assertEqual([e["result"] for e in self.history() if e["item"] == SCAN_TOOL], ["refused"])

    def test_3_self_update_check_finds_the_newer_build_and_exits_2(self):
        update = self.cli_json("self-update", "--check", expect=UPDATES)["self_update"]
        self.assertEqual((update["current"], update["latest"], update["update_available"], update["replaced"]),
                         (world.program_version(), self.world.newer_version, True, False))

    def test_4_an_altered_build_is_refused_with_5_and_replaces_nothing(self):
        served = self.world.folder / "content" / "files" / f"RidorirOzoraz-{self.world.newer_version}.exe"
        original = served.read_bytes()
        self.addCleanup(served.write_bytes, original)
        middle = len(original) // 2
        served.write_bytes(original[:middle] + bytes([original[middle] ^ 0x01]) + original[middle + 1:])
        installed = self.world.pc_path(world.INSTALLED_EXE)
        before = installed.read_bytes()
        document = self.cli_json("self-update", expect=REFUSED)
        self.assertEqual(document["self_update"]["replaced"], False)
        self.assertNotEqual(document.get("error", ""), "")
        self.assertEqual(installed.read_bytes(), before)
        self.assertEqual(sorted(p.name for p in installed.parent.iterdir()), ["ridorirozoraz", "ridorirozoraz-cli"])
        self.assertEqual(self.world.program_pids(), [])

    def test_5_self_update_replaces_the_installed_program(self):
        installed = self.world.pc_path(world.INSTALLED_EXE)
        offered = self.world.folder / "newer-build"
        self.assertFalse(filecmp.cmp(installed, offered, shallow=False))
        update = self.cli_json("self-update", expect=OK)["self_update"]
        self.assertEqual((update["latest"], update["replaced"]), (self.world.newer_version, True))
        self.assertTrue(filecmp.cmp(installed, offered, shallow=False), "the installed build was not replaced")
        self.assertEqual(os.stat(installed).st_mode & 0o7777, 0o755)
        # The command line ended: it did not start the new build.
        self.assertEqual(self.world.program_pids(), [])

    def test_6_an_unreachable_vendor_exits_1(self):
        # The vendor's machine stays; its service goes (connections are refused).
        world.stop(dict(self.world.processes)["vendor"])
        installed = self.world.installed_files()
        for arguments in (["updates", "--model", world.USB_MODEL],
                          ["install", "--model", world.USB_MODEL, "--all", "--accept-license"]):
            with self.subTest(arguments=arguments):
                document = self.cli_json(*arguments, expect=FAILURE)
                self.assertNotEqual(document.get("error", ""), "")
        self.assertEqual(self.world.installed_files(), installed)


if __name__ == "__main__":
    unittest.main()
