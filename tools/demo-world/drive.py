#!/usr/bin/env python3
"""Drives the program's windows the way a person would: it waits until a
dialog is on the screen, takes a picture of it, and clicks its buttons with
the X pointer (xdotool) on the real windows. Which dialog shows and when a
search or an install has ended is read from the program's diagnostic log
(the program runs with "DEBUGMODE:1"); where a button is comes from the
dialog's layout, in dialog units, scaled the way the program scales it.
"""
import os
import pathlib
import re
import subprocess
import time

TITLE = "Durorir Update"

# Button centres in dialog units (left, top, width, height of the control).
LICENSE_AGREE = (418, 334, 75, 18)
SELECT_OK = (418, 334, 75, 18)
SELECT_LIST = (20, 67, 561, 194)
MAIN_INSTALL = (508, 334, 75, 18)  # "Exit" in the final view
LINK_OK = (219, 91, 75, 18)


class DriveError(RuntimeError):
    pass


class Screen:
    def __init__(self, display, log_file, shots, alive=lambda: True):
        self.display = display
        self.log_file = pathlib.Path(log_file)
        self.shots = pathlib.Path(shots)
        self.shots.mkdir(parents=True, exist_ok=True)
        self.cursor = 0  # log lines before this one have been looked at
        self.alive = alive
        self.taken = []

    # --- the log -----------------------------------------------------------
    def lines(self):
        try:
            return self.log_file.read_text(errors="replace").splitlines()
        except OSError:
            return []

    def wait_line(self, pattern, timeout=120):
        """Waits for a log line at or after the cursor that matches pattern;
        returns its match and moves the cursor past it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.lines()
            for index in range(self.cursor, len(lines)):
                match = regex.search(lines[index])
                if match:
                    self.cursor = index + 1
                    return match
            if not self.alive():
                raise DriveError(f"the program ended before the log said /{pattern}/")
            time.sleep(0.2)
        raise DriveError(f"timed out waiting for the log to say /{pattern}/")

    # --- the screen --------------------------------------------------------
    def xdotool(self, *argv, check=True, timeout=30):
        result = subprocess.run(["xdotool", *map(str, argv)], env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"},
                                text=True, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise DriveError(f"xdotool {' '.join(map(str, argv))}: {result.stderr.strip()}")
        return result.stdout

    def windows(self):
        """The program's visible windows: [(id, x, y, width, height)]."""
        found = []
        for wid in self.xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$", check=False).split():
            geometry = dict(line.split("=", 1) for line in
                            self.xdotool("getwindowgeometry", "--shell", wid, check=False).splitlines() if "=" in line)
            if {"X", "Y", "WIDTH", "HEIGHT"} <= geometry.keys():
                found.append((wid, int(geometry["X"]), int(geometry["Y"]), int(geometry["WIDTH"]),
                              int(geometry["HEIGHT"])))
        return found

    def wait_window(self, du_width, du_height, timeout=60):
        """Waits until a visible window of the dialog size is on the screen."""
        width, height = self.units.x(du_width), self.units.y(du_height)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.windows():
                if window[3] == width and window[4] == height:
                    time.sleep(0.5)  # let it paint
                    return window
            time.sleep(0.2)
        raise DriveError(f"no {width}x{height} window appeared")

    def click(self, window, control, dx=None, dy=None):
        _, x, y, _, _ = window
        left, top, width, height = control
        px = x + self.units.x(left + (width / 2 if dx is None else dx))
        py = y + self.units.y(top + (height / 2 if dy is None else dy))
        self.xdotool("mousemove", "--sync", px, py)
        time.sleep(0.2)
        try:
            self.xdotool("click", "1", timeout=5)
        except subprocess.TimeoutExpired:
            # The button press and release are sent at once; xdotool can
            # linger afterwards when the click closed the window under it.
            pass
        time.sleep(0.3)

    def key(self, name, times=1):
        for _ in range(times):
            self.xdotool("key", name)
            time.sleep(0.15)

    def shot(self, name):
        path = self.shots / f"{len(self.taken) + 1:02d}-{name}.png"
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], check=False,
                       capture_output=True)
        self.taken.append(path)
        return path

    @property
    def units(self):
        match = None
        for line in self.lines():
            found = re.search(r"m_dpiZoomInRatio: ([0-9.]+)", line)
            if found:
                match = found
        return DialogUnits(float(match.group(1)) if match else 1.0)


class DialogUnits:
    def __init__(self, ratio):
        self.base_x = max(1, int(6 * ratio))
        self.base_y = max(1, int(13 * ratio))

    def x(self, du):
        return int(du * self.base_x / 4 + 0.5)

    def y(self, du):
        return int(du * self.base_y / 8 + 0.5)


def device_row(screen, model):
    """The list row of the device with that model: the search logs each device
    it adds to the list, in list order ("Add devInfo: [ VID ], [ PID ],
    [ vendor ], [ model ], ..."), after the search's start."""
    rows = []
    for line in screen.lines():
        if "CSelectScannerDlg - UpdateDeviceListThreadProc In" in line:
            rows = []
        found = re.search(r"CSelectScannerDlg - Add devInfo: \[ [^]]* \], \[ [^]]* \], \[ [^]]* \], \[ ([^]]*) \]",
                          line)
        if found:
            rows.append(found.group(1).strip())
    return rows.index(model) if model in rows else None


def full_run(screen, pick_model=None, self_update=True, device_selection=True, wait_catalogue=None):
    """Takes the program from its start to its end: the update check, the
    licence, the device selection (choosing pick_model), the main dialog with
    its checked items installed, and Exit. Returns the final log cursor."""
    if self_update:
        screen.wait_line(r"CSelfUpdateDlg - OnInitDialog\(\)")
        screen.wait_window(475, 119)
        screen.shot("update-check")
    screen.wait_line(r"CLicenseAgreementDlg - OnInitDialog\(\)", timeout=180)
    window = screen.wait_window(600, 369)
    screen.shot("license")
    screen.click(window, LICENSE_AGREE)

    if device_selection:
        screen.wait_line(r"CSelectScannerDlg - OnInitDialog\(\)")
        window = screen.wait_window(600, 369)
        time.sleep(1)
        screen.shot("searching")
        screen.wait_line(r"CSelectScannerDlg - UpdateDeviceListDone Out", timeout=180)
        row = device_row(screen, pick_model) if pick_model else 0
        if row is None:
            raise DriveError(f"the device list has no {pick_model}")
        if wait_catalogue:
            wait_catalogue()
        time.sleep(1)
        screen.shot("devices")
        screen.click(window, SELECT_LIST, dx=60, dy=4)
        screen.key("Home")
        screen.key("Down", row)
        time.sleep(0.5)
        screen.shot("device-chosen")
        screen.click(window, SELECT_OK)

    screen.wait_line(r"CRidorirOzorazDlg - OnInitDialog\(\)", timeout=120)
    screen.wait_line(r"CRidorirOzorazDlg - SwitchUIMode\(1\)", timeout=120)
    window = screen.wait_window(600, 369)
    screen.shot("main")
    screen.click(window, MAIN_INSTALL)
    time.sleep(2)
    screen.shot("installing")
    screen.wait_line(r"CRidorirOzorazDlg - InstallThreadExit In", timeout=600)
    screen.wait_line(r"CRidorirOzorazDlg - SwitchUIMode\(0\)", timeout=60)
    time.sleep(1)
    screen.shot("final")
    screen.click(screen.wait_window(600, 369), MAIN_INSTALL)


class VirtualDisplay:
    """An Xvfb server of our own, stopped by PID."""

    def __init__(self, width=1280, height=800):
        self.size = f"{width}x{height}x24"
        self.process = None
        self.display = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size,
                                         "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True,
                                        env=dict(os.environ, DEMO_WORLD="display"))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.__exit__()
            raise DriveError("Xvfb did not start")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
