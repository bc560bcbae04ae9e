#!/usr/bin/env python3
"""Runs after every whole-run test (a CTest fixture clean-up): no process that
a demo world or its virtual display started is still running, and no network
namespace of a world is left behind."""
import os
import pathlib
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "demo-world"))
import world  # noqa: E402


class NothingLeft(unittest.TestCase):
    def test_no_process_or_namespace_of_a_world_is_left(self):
        if os.geteuid() != 0:
            self.skipTest("needs root for network and mount namespaces")
        described = []
        for pid in world.leftover_processes(None):
            try:
                described.append(pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode())
            except OSError:
                continue
        self.assertEqual(described, [])
        namespaces = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout.split()
        self.assertEqual([ns for ns in namespaces if ns.startswith("rzd")], [])


if __name__ == "__main__":
    unittest.main()
