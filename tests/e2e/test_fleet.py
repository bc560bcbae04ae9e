#!/usr/bin/env python3
"""The fleet rollout: Ansible on the control node updates four PCs from the
office's mirror of the vendor's packages (tools/demo-world/fleet.py).

One world for the whole class (it takes a minute to come up and each rollout
another): the mirror job runs once in setUpClass, then the tests run in name
order, each going on from where the one before left the PCs. What is checked
is what really happened on the PCs (the install record, the files the
installers wrote and their own history, the print queue in pc2's cupsd), in
the mirror's and the vendor's access logs, and in what ansible-playbook
reported for each PC.

  RIDOR_BUILD=build/release python3 -m unittest -v test_fleet   (as root)
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo-world"))
import fleet  # noqa: E402
import test_cli  # noqa: E402
import world  # noqa: E402

BUILD = test_cli.BUILD

V100_DRIVER = "V100 Driver"
P300_DRIVER = "P300 Printer Driver"
SCAN_TOOL = "Durorir Scan Tool"
CARD_MANAGER = "VozedEzor Card Manager"
SCAN_TOOL_FILE = "Durorir_ScanTool_V3.2.zip"
QUEUE = "P300_Printer_(Network)"  # "P300 Printer (Network)" as CUPS names it
# What the default selection (the driver) does on each PC in the first run:
# (the play's state for the PC, {item: status})
FIRST_RUN = {
    "pc1": ("changed", {V100_DRIVER: "installed"}),
    "pc2": ("changed", {P300_DRIVER: "installed"}),
    "pc3": ("ok", {}),
    "pc4": ("failed", {V100_DRIVER: "download-failed"}),
}
PC4 = fleet.PCS["pc4"][1]
MIRROR = fleet.ADDRESSES["mirror"]
# Where an altered installer that ran would leave its mark.
ALTERED_MARK = "/opt/durorir/altered-installer-ran"


class FleetRollout(test_cli.CliWorld):
    """The shared world is a fleet; the mirror job fills its mirror once."""

    @classmethod
    def make_world(cls, folder):
        return fleet.FleetWorld(folder, BUILD)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.mirrored = cls.world.run_mirror_job()
        except BaseException:
            cls.world.down()
            raise

    # --- helpers -------------------------------------------------------------
    def pc(self, name):
        return self.world.pcs[name]

    def rollout(self, name, *arguments, expect):
        """ansible-playbook with the example playbook; returns the record."""
        done, record = self.world.run_playbook(*arguments, name=name)
        said = f"exit {done.returncode}\n{done.stdout[-6000:]}\n{done.stderr[-2000:]}"
        self.assertEqual(done.returncode, expect, said)
        self.assertEqual(sorted(record.get("stats", {})), sorted(self.world.pcs), said)
        return record

    def update(self, record, name):
        """The update module's task on PC `name`: (state, its result)."""
        task = fleet.update_result(record, name)
        self.assertIsNotNone(task, f"the update task did not run on {name}")
        state = "failed" if task["failed"] else "changed" if task["changed"] else "ok"
        return state, task["result"]

    @staticmethod
    def statuses(outcome):
        return {r["name"]: r["status"] for r in outcome.get("results", [])}

    def history(self, name):
        """What the installers on PC `name` appended to their own log."""
        return world.read(self.pc(name).install_history).splitlines()

    def record(self, name):
        """The install record file of PC `name`, as it stands."""
        return world.read(self.pc(name).install_record)

    def recorded(self, name):
        """(item, result) of every entry of the install record, as the PC's
        command line reads it (`history --json`)."""
        if not self.pc(name).path(world.INSTALLED_CLI).exists():
            return []
        done = subprocess.run(self.pc(name).command([world.INSTALLED_CLI, "history", "--json"]),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [(entry["item"], entry["result"]) for entry in json.loads(done.stdout).get("history", [])]

    def mirror_log_length(self):
        return len(world.read(self.world.mirror_access_log).splitlines())

    def package_requests(self, start):
        """(client, request line) of every package request the mirror got
        from line `start` of its access log on."""
        return [(client, line) for client, line in fleet.access_lines(self.world.mirror_access_log, start)
                if re.search(r'"(GET|HEAD) \S+\.(zip|exe) ', line)]

    def curl_from(self, name, path):
        """curl on PC `name` for `path` below the mirror URL, trusting the
        office CA: (exit code, bytes received)."""
        pc = self.pc(name)
        shutil.copyfile(self.world.office / "ca.pem", pc.path("/tmp/office-ca.pem"))
        done = subprocess.run(pc.command(["curl", "-sS", "-o", "/dev/null", "-w", "%{size_download}", "--cacert",
                                          "/tmp/office-ca.pem", f"{fleet.MIRROR_URL}/{path}"]),
                              capture_output=True, text=True, timeout=60)
        return done.returncode, int(done.stdout or 0)

    # --- the tests, in order -------------------------------------------------
    def test_0_mirror_job_fills_the_mirror_and_pc4_breaks_off(self):
        done = self.mirrored
        said = f"exit {done.returncode}\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}"
        self.assertEqual(done.returncode, 0, said)
        document = json.loads(done.stdout)
        files = {entry["path"]: entry for entry in document["mirror"]["files"]}
        for model in fleet.MIRROR_MODELS:
            catalogue = f"support.durorir.example/en/wp-json/rerudu/wpdm/installer/{model}"
            self.assertEqual(files.get(catalogue, {}).get("kind"), "catalogue", said)
            self.assertTrue((self.world.mirror_folder / catalogue).is_file(), catalogue)
        packages = {pathlib.PurePosixPath(path).name: entry for path, entry in files.items()
                    if entry["kind"] == "package"}
        for package in ("V100_Driver_V1.05.zip", "P300_Printer_Driver_V1.20.zip", SCAN_TOOL_FILE):
            self.assertEqual(packages.get(package, {}).get("status"), "fetched", said)
        driver = next(path for path in files if path.endswith("/V100_Driver_V1.05.zip"))
        size = (self.world.mirror_folder / driver).stat().st_size
        catalogue = "support.durorir.example/en/wp-json/rerudu/wpdm/installer/V100"
        # pc4's firewall lets a catalogue through and resets a package's
        # connection half-way (curl 56: "Connection reset by peer"); pc1 gets
        # both whole over the same network.
        self.assertEqual(self.curl_from("pc4", catalogue), (0, (self.world.mirror_folder / catalogue).stat().st_size))
        code, received = self.curl_from("pc4", driver)
        self.assertEqual(code, 56)
        self.assertLess(received, size)
        self.assertEqual(self.curl_from("pc1", driver), (0, size))

    def test_1_first_run_updates_the_pcs_with_devices(self):
        start = self.mirror_log_length()
        record = self.rollout("first", expect=2)  # 2: a host failed
        for name, (state, statuses) in FIRST_RUN.items():
            with self.subTest(pc=name):
                got, outcome = self.update(record, name)
                self.assertEqual((got, self.statuses(outcome)), (state, statuses), outcome.get("msg"))
                self.assertEqual(record["stats"][name]["failures"], 1 if state == "failed" else 0)
                # The role put the office CA and the settings in place everywhere.
                self.assertIn(f"url = {fleet.MIRROR_URL}", self.pc(name).read(fleet.SETTINGS_FILE))
        self.assertEqual(self.update(record, "pc3")[1]["msg"], "no device found")
        broken = self.update(record, "pc4")[1]
        self.assertTrue(broken["msg"] and broken["results"][0]["error"], broken)
        # Installed for real: the installers ran and the record names them.
        for name, item, package, folder in (("pc1", V100_DRIVER, "V100_Driver_V1.05", "/opt/durorir/V100"),
                                            ("pc2", P300_DRIVER, "P300_Printer_Driver_V1.20", "/opt/durorir/P300")):
            with self.subTest(pc=name):
                self.assertTrue(any(package in line and line.endswith(" install") for line in self.history(name)),
                                self.history(name))
                self.assertTrue(self.pc(name).path(folder + "/VERSION").is_file())
                self.assertTrue(self.pc(name).install_record.is_file(), f"no install record on {name}")
                self.assertIn((item, "installed"), self.recorded(name))
        self.assertEqual(self.pc("pc2").queues(), [QUEUE])
        for name in ("pc1", "pc3", "pc4"):
            self.assertEqual(self.pc(name).queues(), [], name)
        for name in ("pc3", "pc4"):
            self.assertEqual(self.history(name), [], name)
            self.assertFalse(self.pc(name).path("/opt/durorir/V100").exists(), name)
        # The packages came from the mirror, each PC fetching its own.
        requests = self.package_requests(start)
        clients = {client for client, line in requests if "V100_Driver" in line}
        self.assertEqual(clients, {fleet.PCS["pc1"][1], PC4}, requests)
        self.assertEqual({client for client, line in requests if "P300_Printer_Driver" in line},
                         {fleet.PCS["pc2"][1]}, requests)

    def test_2_second_run_changes_nothing_and_fetches_no_package(self):
        start = self.mirror_log_length()
        histories = {name: self.history(name) for name in self.world.pcs}
        record = self.rollout("second", expect=2)
        for name, (first, statuses) in FIRST_RUN.items():
            with self.subTest(pc=name):
                state, outcome = self.update(record, name)
                self.assertEqual(record["stats"][name]["changed"], 0, record["hosts"][name])
                if name == "pc4":
                    # pc4 keeps failing: its driver download breaks off again.
                    self.assertEqual((state, self.statuses(outcome)), ("failed", statuses))
                    continue
                self.assertEqual(state, "ok")
                self.assertEqual(self.statuses(outcome), {item: "unchanged" for item in statuses})
                self.assertEqual(self.history(name), histories[name])
        # The only package requests are pc4's retries.
        clients = {client for client, _ in self.package_requests(start)}
        self.assertEqual(clients, {PC4}, self.package_requests(start))

    def test_3_check_mode_reports_pending_items_and_installs_nothing(self):
        # Every item offered: the tools the first run left out are pending.
        start = self.mirror_log_length()
        histories = {name: self.history(name) for name in self.world.pcs}
        records = {name: self.record(name) for name in self.world.pcs}
        record = self.rollout("check", "--check", "-e", "ridorirozoraz_all_items=true", expect=0)
        expected = {"pc1": {SCAN_TOOL, CARD_MANAGER}, "pc2": {SCAN_TOOL}, "pc3": set(),
                    "pc4": {V100_DRIVER, SCAN_TOOL, CARD_MANAGER}}
        for name, pending in expected.items():
            with self.subTest(pc=name):
                state, outcome = self.update(record, name)
                self.assertEqual({item["name"] for item in outcome.get("pending", [])}, pending, outcome)
                self.assertEqual(state, "changed" if pending else "ok")
                self.assertEqual(outcome.get("results"), [])
                self.assertEqual(self.history(name), histories[name])
                self.assertEqual(self.record(name), records[name])
                self.assertFalse(self.pc(name).path("/opt/durorir/ScanTool").exists())
        self.assertEqual(self.package_requests(start), [])

    def test_4_package_altered_on_the_mirror_is_refused_everywhere(self):
        altered = list(self.world.mirror_folder.rglob(SCAN_TOOL_FILE))
        self.assertTrue(altered)
        for path in altered:
            alter_installer(path, f"touch {ALTERED_MARK}\n")
        altered_size = altered[0].stat().st_size
        histories = {name: self.history(name) for name in self.world.pcs}
        record = self.rollout("altered", "-e", "ridorirozoraz_all_items=true", expect=2)
        expected = {
            "pc1": ("failed", {V100_DRIVER: "unchanged", SCAN_TOOL: "refused", CARD_MANAGER: "installed"}),
            "pc2": ("failed", {P300_DRIVER: "unchanged", SCAN_TOOL: "refused"}),
            "pc3": ("ok", {}),
            # pc4's small packages arrive before its firewall cuts in.
            "pc4": ("failed", {V100_DRIVER: "download-failed", SCAN_TOOL: "refused", CARD_MANAGER: "installed"}),
        }
        for name, (state, statuses) in expected.items():
            with self.subTest(pc=name):
                got, outcome = self.update(record, name)
                self.assertEqual((got, self.statuses(outcome)), (state, statuses), outcome.get("msg"))
                if SCAN_TOOL in statuses:
                    self.assertIn("refused", outcome["msg"])
                    # The altered copy was fetched (it is longer by the line)
                    # and its installer never started (no exit status).
                    refused = next(r for r in outcome["results"] if r["name"] == SCAN_TOOL)
                    self.assertEqual((refused["bytes"], refused["exit_status"]), (altered_size, -1), refused)
                    self.assertIn("signature", refused["error"])
        for name in self.world.pcs:
            with self.subTest(pc=name):
                self.assertFalse(self.pc(name).path(ALTERED_MARK).exists())
                self.assertFalse(self.pc(name).path("/opt/durorir/ScanTool").exists())
                added = self.history(name)[len(histories[name]):]
                self.assertFalse([line for line in added if "ScanTool" in line], added)
                self.assertNotIn((SCAN_TOOL, "installed"), self.recorded(name))
        # The others went on: the card manager was installed.
        for name in ("pc1", "pc4"):
            self.assertTrue(any("VozedEzor_CardManager_V2.1" in line and line.endswith(" install")
                                for line in self.history(name)), self.history(name))

    def test_5_vendor_is_contacted_by_the_mirror_job_only(self):
        clients = {client for client, _ in fleet.access_lines(self.world.vendor_access_log)}
        self.assertEqual(clients, {MIRROR})


def alter_installer(path, line):
    """Rewrites the package at path with one more line at the top of its
    installer script; the installer's signature stays as the vendor made it."""
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    changed = False
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in entries:
            if info.filename.endswith("/setup.exe"):
                first, rest = data.split(b"\n", 1)
                data = first + b"\n" + line.encode() + rest
                changed = True
            archive.writestr(info, data)
    if not changed:
        raise AssertionError(f"no installer in {path}")


if __name__ == "__main__":
    unittest.main()
