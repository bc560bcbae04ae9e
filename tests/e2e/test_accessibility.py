#!/usr/bin/python3
"""A whole run of the real program in the demo world done the way a blind
user does it: keys only (xdotool key, never the pointer), with every dialog
checked through the accessible tree a screen reader reads over AT-SPI, and
the events it would speak recorded from the start.

  RIDOR_BUILD=build/release /usr/bin/python3 -m unittest test_accessibility   (as root)

Needs Debian's python3 with python3-pyatspi and at-spi2-core. Each dialog's
checks run as subtests, so one missing name does not hide the rest of the
walk; the accessible tree of every step is printed when anything failed.
"""
import pathlib
import re
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo-world"))
import atspi_tree  # noqa: E402
import drive  # noqa: E402
import world  # noqa: E402
from test_whole_runs import WorldTest  # noqa: E402

MODEL_CAPTION = f"Durorir {world.USB_MODEL}"
# Roles a keyboard user may land on; anything else focusable is mislabelled.
FOCUSABLE_ROLES = {"push button", "check box", "list", "list box", "list item", "text", "entry", "scroll bar",
                   "spin button"}
# Window actions in the dialogs' own caption line: buttons a screen reader
# offers, reached by Escape or the window manager rather than by Tab.
CAPTION_ACTIONS = {"Close", "Minimize"}
LIST_ROLES = ("list", "list box", "list item")
NAME_CHANGES = ("object:property-change:accessible-name", "object:property-change:accessible-description")
VALUE_CHANGES = ("object:property-change:accessible-value", "object:value-changed")
SPOKEN = NAME_CHANGES + VALUE_CHANGES + ("object:announcement",)
# What the status animations add to a text: dots (full-width ones too),
# blanks, ideographic spaces.
ANIMATION = re.compile(r"[.\uff0e\u2026\s\u3000]+")


def without_animation(text):
    return ANIMATION.sub("", text or "")


class ScreenReaderTest(WorldTest):
    """A world whose PC runs the AT-SPI bus; the program exports its tree
    there and a Reader records what a screen reader would get."""

    paced = True  # downloads slow enough that their progress can be read
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.reader = atspi_tree.Reader(self.world.start_accessibility())
        self.addCleanup(self.reader.close)
        self.trees = []  # (step, dump) for the output on failure

    def tearDown(self):
        result = self._outcome.result
        failed = any(getattr(test, "test_case", test) is self for test, _ in result.errors + result.failures)
        if failed:
            for step, dump in self.trees:
                print(f"\n--- accessible tree: {step} ---\n{dump}", file=sys.stderr)
            print(f"\nworld kept for a look: {self.folder}", file=sys.stderr)
        else:
            super().tearDown()

    # --- the tree, the keyboard --------------------------------------------
    def snapshot(self, step, condition=lambda w: True, timeout=60):
        """The program's active window once it satisfies condition."""
        window = self.reader.wait_window(lambda w: "active" in w.states and condition(w), timeout, step)
        self.trees.append((step, window.dump()))
        return window

    def activate(self, du_width, du_height):
        """Gives the dialog's window the keyboard, as a window manager does
        when a window maps or the one above it goes away (the virtual display
        has none; without it the keys would go to the root window)."""
        wid = self.screen.wait_window(du_width, du_height)[0]
        self.screen.xdotool("windowfocus", "--sync", wid)

    def press(self, key, times=1):
        self.screen.key(key, times)
        time.sleep(0.4)

    def tab(self):
        """Presses Tab and waits for the focus event it causes (a loaded
        machine may take its time)."""
        before = self.reader.focus_events()
        self.screen.key("Tab")
        deadline = time.monotonic() + 10
        while self.reader.focus_events() == before and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)

    def focus(self):
        return self.reader.focused()

    def wait_focus(self, expected, timeout=10):
        """The focus once it is on one of expected [(role, name)], or where it
        is when the time is up (the focus event may follow the window)."""
        deadline = time.monotonic() + timeout
        node = self.focus()
        while (node is None or (node.role, node.name) not in expected) and time.monotonic() < deadline:
            time.sleep(0.2)
            node = self.focus()
        return node

    def tab_cycle(self, limit=20):
        """Tabs once round the dialog; returns the focused nodes in order,
        starting with the one focused now, up to the first one seen again
        (a list and its focused row count as one)."""
        def key(node):
            return None if node is None else ("list",) if node.role in LIST_ROLES else (node.role, node.name)

        seen = [self.focus()]
        for _ in range(limit):
            self.tab()
            node = self.focus()
            if node is not None and key(node) in [key(n) for n in seen]:
                break
            seen.append(node)
        return seen

    def focus_on(self, role, name, limit=20):
        """Tabs until the control (role: one or a tuple of them) is focused;
        the walk goes on whatever the order is (the order has its own check)."""
        roles = (role,) if isinstance(role, str) else role
        for _ in range(limit):
            node = self.focus()
            if node is not None and node.role in roles and (name is None or node.name == name):
                return node
            self.tab()
        self.fail(f"Tab never reached the {role} {name!r}")

    # --- checks every dialog gets -------------------------------------------
    def check_dialog(self, step, window, caption, controls):
        """caption: the dialog's visible title (None: it shows none);
        controls: (role, name) that must be there, showing."""
        nodes = [n for n in window.walk() if n.showing]
        if caption is not None:
            with self.subTest(step=step, check="the dialog's name is its caption"):
                self.assertEqual(window.name, caption)
        with self.subTest(step=step, check="named controls of the right role"):
            missing = [c for c in controls if not window.find(*c)]
            self.assertEqual(missing, [], "controls not found")
            # A group that hands its focus on to its parts (the address
            # fields) may be of any role; what it hands on to may not.
            bad = [n.label() for n in nodes if n.focusable and (not n.name.strip() or (
                n.role not in FOCUSABLE_ROLES and not any(c.focusable for c in n.walk() if c is not n)))]
            self.assertEqual(bad, [], "focusable controls without a name or of an unexpected role")
        with self.subTest(step=step, check="no decoration exposed as a control"):
            fake = [n.label() for n in nodes if n.role in ("push button", "check box", "toggle button")
                    and not n.focusable and n.name not in CAPTION_ACTIONS and "enabled" in n.states]
            self.assertEqual(fake, [], "controls no key reaches (the title bar's icon?)")
        with self.subTest(step=step, check="scroll bars are named"):
            self.assertEqual([n.label() for n in nodes if n.role == "scroll bar" and not n.name], [])
        with self.subTest(step=step, check="progress bars have a name and a value"):
            self.assertEqual([n.label() for n in nodes if n.role == "progress bar" and (not n.name or n.value is None)],
                             [])

    def check_focus(self, step, expected):
        """expected: [(role, name)] any of which may hold the focus."""
        node = self.wait_focus(expected)
        with self.subTest(step=step, check="focus"):
            self.assertIsNotNone(node, "nothing has the focus")
            self.assertIn((node.role, node.name), expected)
            self.assertTrue(node.showing, f"the focus is on the hidden {node.label()}")

    def check_tab_order(self, step, order):
        """order: (role, name) in layout order (name None: a run of controls
        of that role; "list" stands for a list and its rows). The Tab cycle
        must go round them in this order, wherever it starts, and never land
        on a hidden control."""
        cycle = self.tab_cycle()
        with self.subTest(step=step, check="tab order follows the layout"):
            self.assertNotIn(None, cycle, "a Tab left nothing focused")
            hidden = [n.label() for n in cycle if not n.showing]
            self.assertEqual(hidden, [], "Tab lands on hidden controls")
            visited = []
            for node in cycle:
                role = "list" if node.role in LIST_ROLES else node.role
                key = next((k for k in order if k[0] == role and k[1] in (None, node.name)), None)
                if key and (not visited or visited[-1] != key):
                    visited.append(key)
            if len(visited) > 1 and visited[0] == visited[-1]:
                visited.pop()  # the cycle began inside a run of rows
            if order[0] in visited:
                start = visited.index(order[0])
                visited = visited[start:] + visited[:start]
            self.assertEqual(visited, list(order), [n.label() for n in cycle])

    def check_animation(self, step, events):
        """A status animation must not change a name or description: a
        reader would say it twice a second."""
        last = {}
        frames = []
        for event in events:
            if event.type not in NAME_CHANGES or not isinstance(event.data, str):
                continue
            key = (event.type, event.source)
            previous = last.get(key)
            if previous and previous.data != event.data and without_animation(previous.data) == without_animation(
                    event.data) and event.at - previous.at < 1.0:
                frames.append(f"{previous.data!r} -> {event.data!r}")
            last[key] = event
        with self.subTest(step=step, check="animation frames are not spoken"):
            self.assertEqual(frames[:5], [], f"{len(frames)} name changes by the animation alone")

    def check_spoken(self, step, events, *texts):
        """Each text reached the reader in an event it speaks."""
        spoken = [str(e.data) for e in events if e.type in SPOKEN and e.data is not None]
        spoken += [e.name for e in events if e.type.startswith("object:state-changed:focused") and e.detail]
        for text in texts:
            with self.subTest(step=step, check=f"{text!r} reached the reader"):
                self.assertTrue(any(text in s for s in spoken), sorted(set(spoken))[:40])


class KeyboardAndScreenReaderRun(ScreenReaderTest):
    """Licence, device selection (with the address dialog), main dialog,
    install and final view, each checked through AT-SPI."""

    def test_whole_run_by_keyboard_with_a_screen_reader(self):
        started = time.monotonic()
        self.world.start_program(["DEBUGMODE:1"], display=self.display.display, accessibility=True)

        # Licence.
        self.screen.wait_line(r"CLicenseAgreementDlg - OnInitDialog\(\)", timeout=180)
        self.activate(600, 369)
        licence = self.snapshot("licence", lambda w: w.find("push button", "I agree"))
        self.check_dialog("licence", licence, "License Agreement",
                          [("push button", "I agree"), ("push button", "I do not agree")])
        self.check_focus("licence", [("push button", "I agree")])
        self.check_tab_order("licence", [("text", None), ("push button", "I agree"), ("push button", "I do not agree")])
        self.focus_on("push button", "I agree")
        self.press("space")

        # Device selection: the search, then the list.
        self.screen.wait_line(r"CSelectScannerDlg - OnInitDialog\(\)")
        self.activate(600, 369)
        search_started = time.monotonic()
        searching = self.snapshot("device search", lambda w: w.find("push button", "Refresh"))
        with self.subTest(step="device search", check="the busy bar is named"):
            bars = searching.find("progress bar")
            self.assertTrue(bars, "no progress bar while searching")
            self.assertTrue(all(b.name for b in bars), [b.label() for b in bars])
        self.screen.wait_line(r"CSelectScannerDlg - UpdateDeviceListDone Out", timeout=180)
        world.wait_for((self.working_folder() / f"RidorirOzoraz_{world.USB_MODEL}.json").exists, 60,
                       "the pre-fetched catalogue")
        self.check_animation("device search", self.reader.events_since(search_started))
        buttons = [("push button", n) for n in ("Device IP Address", "Refresh", "Next", "Cancel")]
        devices = self.snapshot("device list", lambda w: len(w.find("list item")) >= 3)
        self.check_dialog("device list", devices, "Select Device", buttons)
        rows = devices.find("list item")
        with self.subTest(step="device list", check="rows name the device and how it is connected"):
            self.assertTrue(all("selectable" in r.states for r in rows), [r.label() for r in rows])
            usb = [r for r in rows if world.USB_MODEL in r.name]
            self.assertEqual(len(usb), 1, [r.label() for r in rows])
            self.assertIn("USB", usb[0].name + " " + usb[0].description)
            for model, address in ((world.SCANNER_MODEL, world.ADDRESSES["scanner"]),
                                   (world.PRINTER_MODEL, world.ADDRESSES["printer"])):
                self.assertTrue(any(model in r.name and address in r.name for r in rows), model)
        self.check_focus("device list", [(r.role, r.name) for r in devices.walk()
                                         if r.role in LIST_ROLES[:2] or (r.role == "list item" and
                                                                         "selected" in r.states)])
        self.check_tab_order("device list", [("list", None)] + buttons)

        # The address dialog: opened and closed by keys.
        self.focus_on("push button", "Device IP Address")
        self.press("space")
        self.screen.wait_line(r"CSetIPAddrDlg - OnInitDialog\(\)")
        self.activate(307, 110)
        address = self.snapshot("address", lambda w: len(w.find("text")) >= 4)
        self.check_dialog("address", address, "Device IP Address", [("push button", "OK")])
        fields = [n for n in address.find("text") if n.focusable]
        with self.subTest(step="address", check="four named fields, no bare separators"):
            self.assertEqual(len(fields), 4, [f.label() for f in fields])
            self.assertEqual(len({f.name for f in fields}), 4, [f.label() for f in fields])
            self.assertEqual([n.label() for n in address.find("label") if not without_animation(n.name)], [])
        self.check_focus("address", [("text", fields[0].name)] if fields else [])
        self.press("Escape")
        self.screen.wait_line(r"CSetIPAddrDlg - OnDestroy\(\)")
        self.activate(600, 369)
        self.snapshot("device list again", lambda w: w.name != "Device IP Address" and w.find("list item"))
        self.check_focus("device list again", [("push button", "Device IP Address")])

        # Choosing the USB scanner.
        self.focus_on(LIST_ROLES, None)
        row = drive.device_row(self.screen, world.USB_MODEL)
        self.press("Home")
        self.press("Down", row)
        chosen = self.snapshot("device chosen", lambda w: any(
            world.USB_MODEL in r.name and "selected" in r.states for r in w.find("list item")), timeout=15)
        with self.subTest(step="device chosen", check="the chosen row is selected"):
            selected = [r.name for r in chosen.find("list item") if "selected" in r.states]
            self.assertEqual(len(selected), 1, selected)
            self.assertIn(world.USB_MODEL, selected[0])
        self.focus_on("push button", "Next")
        self.press("space")

        # Main dialog.
        self.screen.wait_line(r"CRidorirOzorazDlg - SwitchUIMode\(1\)", timeout=120)
        self.activate(600, 369)
        main = self.snapshot("main", lambda w: w.find("check box"))
        self.check_dialog("main", main, MODEL_CAPTION,
                          [("push button", n) for n in ("Manually Download", "Reset", "Install")])
        boxes = main.find("check box")
        with self.subTest(step="main", check="rows are check boxes with their state, size and unit"):
            self.assertEqual(["checked" in b.states for b in boxes], [True] + [False] * (len(boxes) - 1))
            for box in boxes:
                related = [t for kind in ("described-by", "labelled-by") for t in box.relations.get(kind, [])]
                texts = [box.description] + [t[1] + " " + t[2] for t in related]
                self.assertTrue(any(re.search(r"\d+(\.\d+)? ?MB", t) for t in texts), box.label() + f" {texts}")
        # On the main action, as a row is checked (on the first row when none is).
        self.check_focus("main", [("push button", "Install")])
        self.check_tab_order("main", [("check box", None), ("push button", "Manually Download"),
                                      ("push button", "Reset"), ("push button", "Install")])

        # Install, and what a reader learns while it runs.
        self.focus_on("push button", "Install")
        install_started = time.monotonic()
        self.press("space")
        self.check_focus("install", [("push button", "Pause")])
        # The progress of a download: a progress bar, or a row's status
        # carrying it as its value.
        progress, described = [], set()
        deadline = time.monotonic() + 600
        while "CRidorirOzorazDlg - InstallThreadExit In" not in self.log():
            self.assertTrue(self.world.program_running() and time.monotonic() < deadline, "the install did not end")
            for window in self.reader.windows():
                progress += [(n.role, n.name, n.value) for n in window.walk() if n.showing and n.value is not None]
                described |= {n.description for n in window.find("check box")}
            time.sleep(1)
        with self.subTest(step="install", check="progress has a name and a value"):
            self.assertTrue(any(name and value for _, name, value in progress), progress[:10])
        with self.subTest(step="install", check="a row is described by its status while it runs"):
            self.assertTrue(any("Download" in d for d in described), described)

        # Final view.
        self.screen.wait_line(r"CRidorirOzorazDlg - SwitchUIMode\(0\)", timeout=60)
        final = self.snapshot("final", lambda w: w.find("push button", "Exit"))
        self.check_dialog("final", final, MODEL_CAPTION, [("push button", "Previous"), ("push button", "Exit")])
        self.check_focus("final", [("push button", "Exit")])
        arrived = time.monotonic()
        self.check_tab_order("final", [("push button", "Previous"), ("push button", "Exit")])
        events = self.reader.events_since(install_started)
        with self.subTest(step="final", check="the focus went from Pause to Exit and nowhere else"):
            # Install, Pause and Exit are one button; anything else focused on
            # the way (the hidden Manually Download, Previous) is said aloud.
            focus = [(f"{e.at - install_started:.2f} s", e.role, e.name) for e in events
                     if e.type.startswith("object:state-changed:focused") and e.detail and e.at < arrived]
            self.assertEqual([f for f in focus if f[1:] not in [("push button", n) for n in ("Pause", "Exit")]], [],
                             focus)
        # ("Installing" shows only when an install outlasts a frame of the
        # status animation, so it is not asked for.)
        self.check_spoken("install", events, "Downloading", "Downloaded", "Installed",
                          "The installation has been completed.")
        self.check_animation("install", events)
        self.focus_on("push button", "Exit")
        self.press("space")
        self.wait_for_end()
        self.assertIn("CRidorirOzorazDlg - Download Success", self.log())
        self.assertTrue((self.installed(world.USB_MODEL) / "bin" / f"durorir-{world.USB_MODEL.lower()}-info").is_file())
        print(f"\nthe keyboard walk took {time.monotonic() - started:.0f} s", file=sys.stderr)


class SelfUpdateRead(ScreenReaderTest):
    """The update check finds a newer build and downloads it (at a pace that
    takes half a minute): what a screen reader gets meanwhile. The dialog
    needs no key; the run after the hand-over is the other test's."""

    newer_build = True

    def test_the_download_is_named_and_its_progress_reaches_the_reader(self):
        self.world.start_program([f"PRODUCT:{world.USB_MODEL}", "DEBUGMODE:1"], display=self.display.display,
                                 accessibility=True)
        self.screen.wait_line(r"CSelfUpdateDlg - OnInitDialog\(\)", timeout=120)
        started = time.monotonic()
        window, values = None, []
        deadline = time.monotonic() + 300
        while "CSelfUpdateDlg - downloaded file verified" not in self.log() and time.monotonic() < deadline:
            for candidate in self.reader.windows():
                bars = candidate.find("progress bar")
                if bars:
                    window = candidate
                    values += [b.value for b in bars]
            time.sleep(1)
        self.assertIsNotNone(window, "no progress bar showed during the download")
        self.trees.append(("update download", window.dump()))
        self.check_dialog("update download", window, None, [("progress bar", None)])
        with self.subTest(step="update download", check="every button is named, hidden ones too"):
            self.assertEqual([n.label() for n in window.walk() if n.role == "push button" and not n.name], [])
        with self.subTest(step="update download", check="the progress bar's value follows the download"):
            self.assertTrue(any(v for v in values if v is not None), values[:20])
        events = self.reader.events_since(started)
        self.check_spoken("update download", events, "Downloading")
        with self.subTest(step="update download", check="the progress value changes reach the reader"):
            self.assertTrue([e for e in events if e.type in VALUE_CHANGES], "no value change seen")
        self.check_animation("update download", events)


if __name__ == "__main__":
    unittest.main()
