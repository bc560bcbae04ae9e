#!/usr/bin/env python3
"""The demo world: a small private network in which RidorirOzoraz finds a
Durorir scanner and printer and fetches drivers from a stand-in vendor.

Everything lives in network namespaces joined by one bridge, plus one private
mount namespace for the "PC" the program runs on; nothing on the host changes
outside the world's folder, and everything is stopped by PID and removed when
the world goes down.

  lan      the bridge (in a namespace of its own, so the host gets no interface)
  vendor   10.77.0.2   HTTPS service: www / support / downloads.durorir.example
  scanner  10.77.0.21  a V200 network scanner answering the scanner query (UDP 5549)
  printer  10.77.0.22  a P300 multifunction printer: printer query (UDP 55555),
                       SNMP agent with the vendor object, mDNS "_ipp._tcp"
                       announcement (avahi) with usb_MFG/usb_MDL, and a raw print
                       port 9100 that keeps every job it receives
  pc       10.77.0.10  the program, a private cupsd, and in its mount namespace:
                       /etc/hosts naming the vendor's hosts, the demo CA in the
                       system CA bundle, a V100 scanner on USB (a sysfs tree laid
                       over /sys/bus), and /opt, /usr/share/ppd and /var/log laid
                       over by folders of the world

Used by scripts/run.sh (the demo) and by the end-to-end tests; run as root.
"""
import contextlib
import json
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
HERE = ROOT / "tools" / "demo-world"
STAND_INS = ROOT / "tests" / "support"

SUBNET = "10.77.0"
ADDRESSES = {"vendor": f"{SUBNET}.2", "pc": f"{SUBNET}.10", "scanner": f"{SUBNET}.21", "printer": f"{SUBNET}.22"}
VENDOR_HOSTS = ["www.durorir.example", "support.durorir.example", "downloads.durorir.example"]
TARGET_VENDOR_ID = 0x3D2F
INSTALLED_EXE = "/opt/durorir/RidorirOzoraz/ridorirozoraz"
INSTALLED_CLI = "/opt/durorir/RidorirOzoraz/ridorirozoraz-cli"
STATE_FOLDER = "/var/lib/ridorirozoraz"
SCANNER_MODEL = "V200"
PRINTER_MODEL = "P300"
USB_MODEL = "V100"
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class WorldError(RuntimeError):
    pass


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise WorldError(f"timed out waiting for {what}")


def run(*argv, check=True, capture=False, env=None):
    result = subprocess.run([str(a) for a in argv], check=False, text=True, env=env,
                            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise WorldError(f"{' '.join(map(str, argv))} failed: {result.stderr.strip()}")
    return result.stdout if capture else result.returncode


class World:
    """One world under `folder`. Options:
    sign_file        the sign-file tool; program: the build to install and sign
    failing_package  the driver packages break off half-way, every time
    newer_build      offer a newer signed build of the program (path of the build)
    devices          which devices exist: a subset of {"usb", "scanner", "printer"}
    paced            driver packages carry a firmware image and the vendor sends
                     at a modest rate, so that downloads can be watched
    vendor_online    False: the vendor's machine is there but its service is
                     not (every connection is refused)
    payload_mb       driver packages carry a firmware image of this size (paced:
                     6 MB), sent at full speed unless paced
    """

    def __init__(self, folder, program, sign_file, failing_package=False, newer_build=None,
                 newer_version="1.0.0.18", devices=("usb", "scanner", "printer"), paced=False,
                 vendor_online=True, payload_mb=0):
        self.folder = pathlib.Path(folder).resolve()
        self.program = pathlib.Path(program).resolve()
        self.sign_file = pathlib.Path(sign_file).resolve()
        self.failing_package = failing_package
        self.newer_build = pathlib.Path(newer_build).resolve() if newer_build else None
        self.newer_version = newer_version
        self.devices = set(devices)
        self.paced = paced
        self.vendor_online = vendor_online
        self.payload_mb = 6 if paced else payload_mb
        self.tag = f"rzd{os.getpid() % 100000}"
        self.namespaces = {name: f"{self.tag}-{name}" for name in ("lan", "vendor", "pc", "scanner", "printer")}
        self.processes = []  # (name, Popen), stopped in reverse order
        self.leftovers = []  # processes down() found still running, see down()
        self.started = []  # the program's processes started by start_program
        self.created = []  # namespaces made so far
        self.pc_holder = None
        self.pki = self.folder / "pki"
        self.pc = self.folder / "pc"

    # --- paths a caller looks at -------------------------------------------
    def pc_path(self, inside):
        """The world folder that holds what the program sees at `inside`."""
        for prefix, outside in (("/opt", "opt"), ("/var/log", "log"), ("/usr/share/ppd", "ppd"),
                                ("/var/lib", "varlib/upper")):
            if inside == prefix or inside.startswith(prefix + "/"):
                return self.pc / outside / inside[len(prefix):].lstrip("/")
        raise ValueError(inside)

    @property
    def log_file(self):
        return self.pc_path("/var/log/RidorirOzoraz/RidorirOzoraz.log")

    @property
    def print_jobs(self):
        return self.folder / "printer" / "jobs"

    # Where the PC's processes reach the world's cupsd (on the PC's private /run).
    cups_socket = "/run/cups/cups.sock"

    # --- life --------------------------------------------------------------
    def __enter__(self):
        try:
            self.up()
        except BaseException:
            self.down()
            raise
        return self

    def __exit__(self, *exc):
        self.down()

    def up(self):
        if os.geteuid() != 0:
            raise WorldError("the demo world needs root (network and mount namespaces)")
        self.folder.mkdir(parents=True, exist_ok=True)
        for stale in ("pc", "vendor", "printer", "scanner", "content"):
            shutil.rmtree(self.folder / stale, ignore_errors=True)
        self._make_pki()
        self._make_content()
        self._make_network()
        if self.vendor_online:
            self._start_vendor()
        if "scanner" in self.devices:
            self._start_scanner()
        if "printer" in self.devices:
            self._start_printer()
        self._make_pc()
        self._start_session_bus()
        self._start_cupsd()
        (self.folder / "world.json").write_text(json.dumps({
            "namespaces": self.created, "pids": [p.pid for _, p in self.processes]}, indent=1))

    def down(self):
        """Stops everything the world started. Whatever is still found in its
        namespaces or carrying its tag afterwards (a process that escaped its
        process group, such as a daemon the program launched on its own) is
        killed too and kept in `leftovers` for the caller to report."""
        self.stop_program()
        for _, process in reversed(self.processes):
            stop(process)
        self.processes.clear()
        self.leftovers = leftover_processes(self.tag, self.created)
        for pid in self.leftovers:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for ns in reversed(self.created):
            run("ip", "netns", "delete", ns, check=False)
        self.created.clear()

    # --- pieces ------------------------------------------------------------
    def _make_pki(self):
        run("bash", HERE / "vendor" / "make_demo_pki.sh", self.pki)

    def _sign(self, path):
        run(self.sign_file, "--cert", self.pki / "publisher.pem", "--key", self.pki / "publisher.key", path)

    def _make_content(self):
        argv = [sys.executable, HERE / "vendor" / "make_vendor_content.py", "--out", self.folder / "content",
                "--sign-file", self.sign_file, "--cert", self.pki / "publisher.pem",
                "--key", self.pki / "publisher.key"]
        if self.failing_package:
            argv.append("--failing-package")
        if self.payload_mb:
            argv += ["--payload-mb", str(self.payload_mb)]
        if self.newer_build:
            newer = self.folder / "newer-build"
            shutil.copyfile(self.newer_build, newer)
            run(self.sign_file, "--strip", newer, check=False)
            record_version(newer, self.newer_version)
            self._sign(newer)
            argv += ["--newer-build", newer, "--newer-version", self.newer_version]
        run(*argv)

    def _netns(self, name):
        ns = self.namespaces[name]
        run("ip", "netns", "delete", ns, check=False)
        run("ip", "netns", "add", ns)
        self.created.append(ns)
        run("ip", "-n", ns, "link", "set", "lo", "up")
        return ns

    def _make_network(self):
        lan = self._netns("lan")
        run("ip", "-n", lan, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0")
        run("ip", "-n", lan, "link", "set", "br0", "up")
        for name, address in ADDRESSES.items():
            if name in ("scanner", "printer") and name not in self.devices:
                continue
            self._plug(name, address)

    def _plug(self, name, address):
        """A namespace for `name` with a veth into the bridge at `address`,
        multicast routed to its link."""
        ns = self._netns(name)
        lan = self.namespaces["lan"]
        run("ip", "-n", lan, "link", "add", name, "type", "veth", "peer", "name", "eth0", "netns", ns)
        run("ip", "-n", lan, "link", "set", name, "master", "br0", "up")
        run("ip", "-n", ns, "addr", "add", f"{address}/24", "brd", "+", "dev", "eth0")
        run("ip", "-n", ns, "link", "set", "eth0", "up")
        run("ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", "eth0")

    def wait_ready(self, name, condition, timeout, what):
        """Waits for condition; when the process `name` ends first, or the time
        is up, the error carries the end of that process's output."""
        process = dict(self.processes)[name]
        try:
            wait_for(lambda: condition() or process.poll() is not None, timeout, what)
        except WorldError:
            pass
        if not condition():
            tail = read(self.folder / f"{name}.out").strip().splitlines()[-5:]
            raise WorldError(f"{what} did not come up" + (f": {' / '.join(tail)}" if tail else ""))

    def start(self, name, argv, ns=None, log=None, env=None):
        """Starts argv (in namespace ns) with its output in the world's folder."""
        log = log or self.folder / f"{name}.out"
        prefix = ["ip", "netns", "exec", self.namespaces[ns]] if ns else []
        env = dict(env if env is not None else os.environ, DEMO_WORLD=self.tag)
        with open(log, "ab") as out:
            process = subprocess.Popen([str(a) for a in prefix + list(argv)], stdout=out, stderr=out,
                                       stdin=subprocess.DEVNULL, start_new_session=True, env=env)
        self.processes.append((name, process))
        return process

    def _start_vendor(self):
        ready = self.folder / "vendor" / "ready"
        ready.parent.mkdir(parents=True, exist_ok=True)
        self.start("vendor", [sys.executable, HERE / "vendor" / "vendor_service.py", "--content",
                              self.folder / "content", "--cert", self.pki / "server.pem", "--key",
                              self.pki / "server.key", "--address", ADDRESSES["vendor"], "--port", "443",
                              "--suffix", query_key_suffix(self.program), "--log", self.folder / "vendor" / "access.log",
                              "--ready", ready, "--rate-kb", "1024" if self.paced else "0"], ns="vendor")
        self.wait_ready("vendor", ready.exists, 30, "the vendor service")

    def _start_scanner(self):
        folder = self.folder / "scanner"
        folder.mkdir(parents=True, exist_ok=True)
        reply = f"fixed:{TARGET_VENDOR_ID:04X}:{SCANNER_MODEL}:V2A00731:{ADDRESSES['scanner']}"
        self.start("scanner", [sys.executable, STAND_INS / "udp_responders.py", "scanner", folder / "ready",
                               folder / "queries.log", reply], ns="scanner")
        self.wait_ready("scanner", (folder / "ready").exists, 30, "the network scanner")

    def _start_printer(self):
        folder = self.folder / "printer"
        (folder / "jobs").mkdir(parents=True, exist_ok=True)
        self.start("printer-query", [sys.executable, STAND_INS / "udp_responders.py", "printer",
                                     folder / "ready", folder / "queries.log", ADDRESSES["printer"],
                                     PRINTER_MODEL], ns="printer")
        (folder / "snmpd.conf").write_text(
            f"agentAddress udp:{ADDRESSES['printer']}:161\n"
            f"rocommunity public {SUBNET}.0/24\n"
            f"sysDescr Durorir {PRINTER_MODEL} multifunction printer\n"
            'override .1.3.6.1.2.1.43.9.2.1.8.1.1 octet_str "Durorir"\n')
        self.start("printer-snmpd", ["env", f"SNMP_PERSISTENT_DIR={folder}", "snmpd", "-f", "-Lf",
                                     folder / "snmpd.log", "-C", "-c", folder / "snmpd.conf", "-p",
                                     folder / "snmpd.pid"], ns="printer")
        self.start("printer-port", [sys.executable, HERE / "print_port.py", ADDRESSES["printer"], "9100",
                                    folder / "jobs", folder / "port-ready"], ns="printer")
        mdns = folder / "mdns"
        mdns.mkdir(exist_ok=True)
        self.start("printer-mdns", ["unshare", "-m", "--propagation", "private", "bash",
                                    STAND_INS / "avahi_in_netns.sh", mdns, "eth0", f"Durorir {PRINTER_MODEL}",
                                    "Durorir", PRINTER_MODEL], ns="printer")
        self.wait_ready("printer-query", (folder / "ready").exists, 30, "the printer query responder")
        self.wait_ready("printer-port", (folder / "port-ready").exists, 30, "the printer's print port")
        self.wait_ready("printer-snmpd", lambda: "NET-SNMP version" in read(folder / "snmpd.log"), 30,
                        "the printer's SNMP agent")
        self.wait_ready("printer-mdns", (mdns / "ready").exists, 60, "the printer's mDNS announcement")

    def _make_pc(self):
        pc = self.pc
        for sub in ("opt", "log", "ppd", "tmp", "runtime", "cups", "usb", "varlib/upper", "varlib/work"):
            (pc / sub).mkdir(parents=True, exist_ok=True)
        for private in ("tmp", "runtime"):
            os.chmod(pc / private, 0o700)
        (pc / "hosts").write_text("127.0.0.1 localhost\n" + "".join(
            f"{ADDRESSES['vendor']} {host}\n" for host in VENDOR_HOSTS))
        bundle = pathlib.Path("/etc/ssl/certs/ca-certificates.crt")
        (pc / "ca-certificates.crt").write_text(read(bundle) + read(self.pki / "ca.pem"))
        installed = self.pc_path(INSTALLED_EXE)
        installed.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(self.program, installed)
        run(self.sign_file, "--strip", installed, check=False)
        self._sign(installed)
        newer = self.folder / "newer-build"
        if self.newer_build and newer.read_bytes() == installed.read_bytes():
            # Signed in the same second: sign again so that the two builds
            # differ and a replacement can be seen.
            time.sleep(1.1)
            run(self.sign_file, "--strip", installed)
            self._sign(installed)
        os.chmod(installed, 0o755)
        # The command line, when it was built beside the program, signed
        # the same way: it runs installers only of its own publisher.
        cli = self.program.parent / "ridorirozoraz-cli"
        if cli.exists():
            installed_cli = self.pc_path(INSTALLED_CLI)
            shutil.copyfile(cli, installed_cli)
            run(self.sign_file, "--strip", installed_cli, check=False)
            self._sign(installed_cli)
            os.chmod(installed_cli, 0o755)
        if "usb" in self.devices:
            make_usb_tree(pc / "usb")
        ready = pc / "ready"
        script = pc / "mounts.sh"
        script.write_text(MOUNTS.format(pc=pc, usb="1" if "usb" in self.devices else "", ready=ready))
        self.pc_holder = self.start("pc", ["bash", script], ns="pc")
        self.wait_ready("pc", ready.exists, 30, "the PC's private file system view")

    def pc_command(self, argv):
        """argv run inside the PC: its network and its file system view."""
        return ["nsenter", f"--target={self.pc_holder.pid}", "--mount", "--net", "--"] + [str(a) for a in argv]

    @property
    def session_bus(self):
        return self.pc / "runtime" / "bus"

    def _start_session_bus(self):
        self.start("session-bus", self.pc_command(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                   f"--address=unix:path={self.session_bus}"]))
        self.wait_ready("session-bus", self.session_bus.exists, 30, "the PC's session bus")

    def start_accessibility(self):
        """Starts the AT-SPI bus and registry for the PC's session bus (what a
        desktop session runs for screen readers): at-spi-bus-launcher owns
        org.a11y.Bus there and starts the accessibility bus (a socket under
        the PC's XDG_RUNTIME_DIR) and the registry on it. Stopped with the
        world. Returns the accessibility bus address, where a screen reader
        (as root: the bus admits its owner) reads the program's tree.

        No DISPLAY on purpose: with one, the launcher would also name its bus
        in a property of that display's root window, which on the user's own
        display would take the desktop's screen reader away from its bus."""
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "XDG_RUNTIME_DIR": str(self.pc / "runtime"),
               "HOME": str(self.pc / "runtime"), "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.session_bus}"}
        self.start("at-spi", self.pc_command([AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"]), env=env)
        address = []

        def ready():
            out = run(*self.pc_command(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"]), capture=True, check=False,
                      env=env)
            found = re.search(r"unix:path=\S+", out or "")
            if found:
                address[:] = [found.group(0)]
            return bool(address)

        self.wait_ready("at-spi", ready, 30, "the AT-SPI bus")
        return address[0]

    def _start_cupsd(self):
        # The configuration files and logs stay in the world's folder; the
        # server root (queues and their PPDs), spool, cache and state go to the
        # PC's private /run, where cupsd's unprivileged helpers (user lp) can
        # reach them whatever the folders above the world's folder allow.
        folder = self.pc / "cups"
        (folder / "log").mkdir(parents=True, exist_ok=True)
        run(*self.pc_command(["sh", "-c", "mkdir -p /run/cups/root /run/cups/spool/tmp /run/cups/cache /run/cups/state && "
                              "chown root:lp /run/cups/spool /run/cups/spool/tmp /run/cups/cache && "
                              "chmod 0710 /run/cups/spool && chmod 1770 /run/cups/spool/tmp && "
                              "chmod 0770 /run/cups/cache"]))
        (folder / "cups-files.conf").write_text(CUPS_FILES.format(folder=folder))
        (folder / "cupsd.conf").write_text(CUPSD.format(folder=folder))
        self.start("cupsd", self.pc_command(["cupsd", "-f", "-c", folder / "cupsd.conf", "-s",
                                             folder / "cups-files.conf"]))
        self.wait_ready("cupsd", lambda: run(*self.pc_command(["lpstat", "-h", self.cups_socket, "-r"]),
                                             check=False) == 0, 30, "the private cupsd")

    # --- the program -------------------------------------------------------
    def program_environment(self, display, accessibility=False):
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME": str(self.pc / "runtime"),
            "TMPDIR": str(self.pc / "tmp"),
            "XDG_RUNTIME_DIR": str(self.pc / "runtime"),
            "LANG": os.environ.get("DEMO_LANG", "en_US.UTF-8"),
            "DEMO_WORLD": self.tag,
            # The world's own session bus: without one, the program's first
            # D-Bus client would launch a session daemon that outlives it.
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.session_bus}",
        }
        if accessibility:
            # Qt exports its accessible tree to the AT-SPI bus that
            # org.a11y.Bus names on the session bus only once this is set or
            # a screen reader has turned the bus's IsEnabled on.
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            if name in os.environ:
                env[name] = os.environ[name]
        if display:
            # A virtual display the world drives: X11 whatever the caller's
            # shell chose for its own Qt programs (offscreen draws no window).
            env["DISPLAY"] = display
            env["QT_QPA_PLATFORM"] = "xcb"
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("XAUTHORITY", None)
        elif "DISPLAY" in env and "XAUTHORITY" not in env:
            # Started through sudo: the X cookie is in the desktop user's home.
            user = os.environ.get("SUDO_USER")
            for home in ([os.path.expanduser(f"~{user}")] if user else []) + [os.path.expanduser("~")]:
                cookie = pathlib.Path(home) / ".Xauthority"
                if cookie.is_file():
                    env["XAUTHORITY"] = str(cookie)
                    break
        return env

    def start_program(self, arguments, display=None, accessibility=False):
        """Starts the installed program inside the PC; returns its Popen.
        With accessibility, the program exports its accessible tree (see
        start_accessibility)."""
        with open(self.folder / "program.out", "ab") as out:
            process = subprocess.Popen(self.pc_command([INSTALLED_EXE] + list(arguments)),
                                       env=self.program_environment(display, accessibility),
                                       stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(process)
        return process

    def _cli_environment(self, env):
        """The program's environment without a display: the command line
        must never need one."""
        environment = self.program_environment(None)
        environment.update(env or {})
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
            environment.pop(name, None)
        return environment

    def run_cli(self, arguments, timeout=300, env=None, uid=None):
        """Runs the installed command line inside the PC to its end; returns
        the CompletedProcess (returncode, stdout and stderr as text). With
        uid, it runs as that user (and group of the same number) instead of
        root."""
        environment = self._cli_environment(env)
        user = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"] if uid is not None else []
        return subprocess.run(self.pc_command(user + [INSTALLED_CLI] + [str(a) for a in arguments]),
                              env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)

    def start_cli(self, arguments, env=None):
        """Starts the installed command line inside the PC without waiting;
        returns its Popen (stdout and stderr are pipes)."""
        environment = self._cli_environment(env)
        process = subprocess.Popen(self.pc_command([INSTALLED_CLI] + [str(a) for a in arguments]), env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, start_new_session=True)
        self.started.append(process)
        return process

    @property
    def install_record(self):
        return self.pc_path(STATE_FOLDER + "/install-record.json")

    def program_running(self):
        """True while a started program, or a process it handed over to, runs."""
        return any(p.poll() is None for p in self.started) or bool(self.program_pids())

    def program_pids(self):
        """Every process of the program started in this world (the self-update
        chain starts new ones)."""
        pids = []
        for entry in pathlib.Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes()
                exe = os.readlink(entry / "exe")
            except OSError:
                continue
            if f"DEMO_WORLD={self.tag}".encode() in environ.split(b"\0") and "ridorirozoraz" in exe.lower():
                pids.append(int(entry.name))
        return pids

    def stop_program(self):
        for pid in self.program_pids():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        for process in self.started:
            stop(process, grace=0)

    # --- outcome -----------------------------------------------------------
    def queues(self):
        """{queue name: device URI} of the private cupsd."""
        out = run(*self.pc_command(["lpstat", "-h", self.cups_socket, "-v"]), capture=True, check=False) or ""
        queues = {}
        for line in out.splitlines():
            # "device for NAME: URI"
            if line.startswith("device for ") and ": " in line:
                name, uri = line[len("device for "):].split(": ", 1)
                queues[name] = uri
        return queues

    def queue_attributes(self, name):
        """The queue's attributes as lpoptions shows them (printer-info,
        printer-make-and-model, ...)."""
        out = run(*self.pc_command(["lpoptions", "-h", self.cups_socket, "-p", name]), capture=True, check=False)
        attributes = {}
        for field in shlex.split(out or ""):
            key, _, value = field.partition("=")
            attributes[key] = value
        return attributes

    def print_test_page(self, queue, timeout=60):
        """Prints a page through queue, as a user would next; returns how it
        went in a few words, or "" when the page arrived at the printer."""
        page = self.folder / "test-page.txt"
        page.write_text(f"Durorir test page, printed through the queue {queue}\n")
        result = subprocess.run(self.pc_command(["lp", "-h", self.cups_socket, "-d", queue, "-o", "raw", page]),
                                capture_output=True, text=True)
        if result.returncode != 0:
            return f"not accepted ({result.stderr.strip()})"
        try:
            wait_for(lambda: any(p.read_bytes() == page.read_bytes() for p in self.print_jobs.glob("*.prn")),
                     timeout, "the test page at the printer")
        except WorldError:
            return f"did not arrive at the printer (see {self.pc / 'cups' / 'log'})"
        return ""

    def installed_files(self):
        opt = self.pc / "opt"
        return sorted("/opt/" + str(p.relative_to(opt)) for p in opt.rglob("*")
                      if p.is_file() and "RidorirOzoraz" not in p.parts)


def read(path):
    try:
        return pathlib.Path(path).read_text(errors="replace")
    except OSError:
        return ""


def stop(process, grace=5):
    if process.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def leftover_processes(tag, namespaces=()):
    """Processes still running that a world with this tag started: they carry
    its tag in their environment or live in one of its network namespaces.
    With tag None, those of every world."""
    inodes = set()
    for ns in namespaces:
        with contextlib.suppress(OSError):
            inodes.add(os.stat(f"/run/netns/{ns}").st_ino)
    marker = b"DEMO_WORLD=" + (tag.encode() if tag else b"")
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            net = os.stat(entry / "ns" / "net").st_ino
        except OSError:
            continue
        tagged = any(e == marker if tag else e.startswith(marker) for e in environ)
        if tagged or net in inodes:
            found.append(int(entry.name))
    return found


def record_version(path, version):
    """Makes the build at path record version as its own (the program refuses
    a hand-over to a build whose record is not newer than the running one):
    every "RidorirOzorazFileVersion=<numbers>" in its bytes gets the new
    numbers, padded with NULs within the old text's room."""
    data = path.read_bytes()
    marker = b"RidorirOzorazFileVersion="
    records = list(re.finditer(re.escape(marker) + rb"([0-9][0-9.]*)\x00", data))
    if not records:
        raise RuntimeError(f"{path} records no version")
    new = version.encode()
    for found in records:
        room = len(found.group(1))
        if len(new) > room:
            raise RuntimeError(f"version {version} does not fit the {room} bytes of the build's record")
        start = found.start(1)
        data = data[:start] + new + b"\x00" * (room - len(new)) + data[start + room:]
    path.write_bytes(data)


def program_version():
    """The version this tree builds (the project version)."""
    found = re.search(r"project\(RidorirOzoraz VERSION ([0-9.]+)", read(ROOT / "CMakeLists.txt"))
    return found.group(1) if found else ""


def query_key_suffix(program):
    """The query-key suffix the program was built with (a build setting of its
    build folder, where the executable is bin/ridorirozoraz)."""
    cache = program.parent.parent / "CMakeCache.txt"
    for line in read(cache).splitlines():
        if line.startswith("RIDOR_QUERY_KEY_SUFFIX:"):
            return line.split("=", 1)[1]
    return "Rz7kQ2w"


def make_usb_tree(root):
    """A sysfs view of one USB bus: its root hub and a Durorir V100 on port 1."""
    devices = root / "bus" / "usb" / "devices"

    def device(name, vid, pid, strings, device_class, maxchild=None):
        folder = devices / name
        folder.mkdir(parents=True, exist_ok=True)
        descriptor = bytearray(18)
        descriptor[0:2] = bytes([18, 1])
        descriptor[8:12] = bytes([vid & 0xFF, vid >> 8, pid & 0xFF, pid >> 8])
        for index, key in ((14, "manufacturer"), (15, "product"), (16, "serial")):
            descriptor[index] = [1, 2, 3][index - 14] if key in strings else 0
            if key in strings:
                (folder / key).write_text(strings[key] + "\n")
        (folder / "descriptors").write_bytes(bytes(descriptor) + bytes.fromhex("09023200010100c032"))
        (folder / "bDeviceClass").write_text(device_class + "\n")
        if maxchild is not None:
            (folder / "maxchild").write_text(f"{maxchild}\n")

    device("usb1", 0x1D6B, 0x0002, {"manufacturer": "Linux", "product": "EHCI Host Controller"}, "09", 2)
    device("1-1", TARGET_VENDOR_ID, 0x0100,
           {"manufacturer": "Durorir", "product": f"Durorir {USB_MODEL}", "serial": "V1C20461"}, "00")


MOUNTS = """set -eu
# Runs inside the PC's network namespace, in the private mount namespace that
# "ip netns exec" made; every mount below is seen by the PC's processes only.
mount --bind {pc}/hosts /etc/hosts
mount --bind {pc}/ca-certificates.crt /etc/ssl/certs/ca-certificates.crt
mount --bind {pc}/log /var/log
mount --bind {pc}/opt /opt
mount --bind {pc}/ppd /usr/share/ppd
# The system state folder (the install record): the host's /var/lib seen
# through, every change kept in the world's folder.
mount -t overlay overlay -o lowerdir=/var/lib,upperdir={pc}/varlib/upper,workdir={pc}/varlib/work /var/lib
# A private /run: the cupsd of the world listens where every CUPS client looks
# first, /run/cups/cups.sock.
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/cups
if [ -n "{usb}" ]; then
  mount -t tmpfs -o mode=0755 tmpfs /sys/bus
  cp -a {pc}/usb/bus/. /sys/bus/
fi
echo ready > {ready}
exec sleep infinity
"""

CUPS_FILES = """ServerRoot /run/cups/root
RequestRoot /run/cups/spool
TempDir /run/cups/spool/tmp
CacheDir /run/cups/cache
StateDir /run/cups/state
AccessLog {folder}/log/access_log
ErrorLog {folder}/log/error_log
PageLog {folder}/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root lpadmin
"""

CUPSD = """Listen /run/cups/cups.sock
Listen 127.0.0.1:631
Browsing No
WebInterface No
DefaultAuthType None
LogLevel info
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""
