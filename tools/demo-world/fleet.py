#!/usr/bin/env python3
"""The fleet world: an office that rolls RidorirOzoraz and its updates out to
its PCs with Ansible, from a mirror of the vendor's packages on its own LAN.

Built on the demo world's pieces (world.py: the bridge, the vendor service and
its PKI and content, the network printer, the cupsd recipe, the USB tree,
stopping by PID and the leftover check):

  vendor   10.77.0.2   the vendor's HTTPS service (www / support / downloads.durorir.example)
  control  10.77.0.3   ansible-playbook with the collection of this repository, over SSH
  mirror   10.77.0.5   mirror.office.example: nginx serving the mirror folder over HTTPS
                       (certificate of an office CA made for the run); the mirror job
                       (ridorirozoraz-cli mirror) runs here and is the only client of
                       the vendor
  printer  10.77.0.22  the P300 network printer of the demo world
  pc1..pc4 10.77.0.11-14  the managed PCs

Each PC is a chroot over an overlay of / (on a tmpfs of its own) in its own
network namespace, so dpkg, /etc, /opt, /var/lib, /root, /tmp and /usr are its
own, with a private /run, /proc and /sys (its own network devices), and
Debian's sshd on port 22 taking root's key made for the run:
  pc1 "usb"      a V100 scanner on USB
  pc2 "printer"  near the P300 network printer; its own cupsd gets the queue
  pc3 "none"     no device
  pc4 "broken"   a V100 on USB; every package download from the mirror breaks
                 off (nftables in its namespace resets the connection)
The PCs other than pc2 drop whatever the printer sends, so only pc2 finds it.
Every PC resolves the vendor's names as well as the mirror's: that no PC
contacts the vendor is seen in the vendor's access log, not assumed.

Used by scripts/fleet.sh, scripts/bench-fleet.sh and tests/e2e/test_fleet.py;
run as root.
"""
import argparse
import contextlib
import hashlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

import world
from world import ROOT, WorldError, read, run

HERE = pathlib.Path(__file__).resolve().parent
SUBNET = world.SUBNET
ADDRESSES = {"vendor": world.ADDRESSES["vendor"], "control": f"{SUBNET}.3", "mirror": f"{SUBNET}.5",
             "printer": world.ADDRESSES["printer"]}
# name: (kind, address)
PCS = {"pc1": ("usb", f"{SUBNET}.11"), "pc2": ("printer", f"{SUBNET}.12"), "pc3": ("none", f"{SUBNET}.13"),
       "pc4": ("broken", f"{SUBNET}.14")}
MIRROR_HOST = "mirror.office.example"
MIRROR_URL = f"https://{MIRROR_HOST}/durorir"
MIRROR_MODELS = ("V100", "P300", "V200")
SETTINGS_FILE = "/etc/ridorirozoraz/settings.ini"
COLLECTION = ROOT / "ansible_collections" / "durorir" / "ridorirozoraz"
PLAYBOOK = COLLECTION / "playbooks" / "update.yml"
UPDATE_ACTION = "durorir.ridorirozoraz.ridorirozoraz_update"
ANSIBLE_PLAYBOOK = "/usr/bin/ansible-playbook"
ANSIBLE = "/usr/bin/ansible"
SSHD = "/usr/sbin/sshd"
CHROOT_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"

# pc4's break-off: its packets to the mirror's 443 are answered with a TCP
# reset once the connection has carried more than break_after() bytes (both
# directions, conntrack's count), which makes its own socket fail at once.
# Measured here over one connection each (nginx, TLS with the office CA's
# P-256 certificate, conntrack): a catalogue request carries 3.1 KB (the
# 0.4 KB update entry) to 5.2 KB (the 2.4 KB V100 catalogue), so handshake,
# request and headers take about 2.8 KB. A package of a few kilobytes reaches
# the client in one burst, before any packet of the client could be refused:
# the drivers carry a firmware image of PAYLOAD_MB, so that their downloads
# are cut off half-way whatever the connection carried before.
HANDSHAKE_AND_HEADERS = 2800
PAYLOAD_MB = 1


class Pc:
    """One managed PC; its processes run in `command`, its files are read
    from outside through `path`."""

    def __init__(self, fleet, name, kind=None):
        self.fleet = fleet
        self.name = name
        self.kind, self.address = PCS[name]
        self.kind = kind or self.kind
        self.folder = fleet.folder / name
        self.holder = None

    @property
    def usb(self):
        return self.kind in ("usb", "broken")

    @property
    def root(self):
        """Where the PC's root is mounted, in its holder's mount namespace."""
        return self.folder / "layer" / "root"

    def path(self, inside):
        """The PC's file at `inside`, seen from outside (while it is up)."""
        return pathlib.Path(f"/proc/{self.holder.pid}/root") / str(self.root).lstrip("/") / inside.lstrip("/")

    def command(self, argv):
        """argv run inside the PC: its network, its root, a plain environment."""
        return (["nsenter", f"--target={self.holder.pid}", "--mount", "--net", "--", "chroot", self.root,
                 "env", "-i", f"PATH={CHROOT_PATH}", "LANG=C.UTF-8", f"DEMO_WORLD={self.fleet.tag}"] +
                [str(a) for a in argv])

    def run(self, argv, check=True):
        """Runs argv inside the PC to its end; returns its standard output."""
        result = subprocess.run([str(a) for a in self.command(argv)], capture_output=True, text=True)
        if check and result.returncode != 0:
            raise WorldError(f"{self.name}: {' '.join(map(str, argv))} failed: {result.stderr.strip()}")
        return result.stdout

    def read(self, inside):
        return read(self.path(inside))

    @property
    def install_record(self):
        return self.path(world.STATE_FOLDER + "/install-record.json")

    @property
    def install_history(self):
        """What the installers themselves append to, one line a run."""
        return self.path("/opt/durorir/install-history.log")

    def queues(self):
        out = self.run(["lpstat", "-h", world.World.cups_socket, "-v"], check=False)
        return [line[len("device for "):].split(": ", 1)[0] for line in out.splitlines()
                if line.startswith("device for ")]


class FleetWorld(world.World):
    """The fleet world under `folder`, for the build at `build` (its bin/
    programs, sign-file and CPack configuration). Options:
    pcs          which PCs to make (names of PCS)
    kinds        {name: kind} for PCs that should be of another kind than
                 PCS says (the benchmark makes every PC a "usb" one)
    forks        the control node's ansible forks (default: one per PC)
    """

    def __init__(self, folder, build, pcs=tuple(PCS), kinds=None, forks=None):
        build = pathlib.Path(build).resolve()
        program = build / "bin" / "ridorirozoraz"
        super().__init__(folder, program, build / "tools" / "sign-file" / "sign-file", devices=("printer",),
                         payload_mb=PAYLOAD_MB)
        self.build = build
        self.pcs = {name: Pc(self, name, (kinds or {}).get(name)) for name in pcs}
        self.forks = forks or len(self.pcs)
        for name in ("control", "mirror", *self.pcs):
            self.namespaces[name] = f"{self.tag}-{name}"
        self.office = self.folder / "office-pki"
        self.control = self.folder / "control"
        self.mirror = self.folder / "mirror"
        self.mirror_holder = None
        self.deb = None

    # --- paths a caller looks at -------------------------------------------
    @property
    def mirror_folder(self):
        """The folder the mirror job fills and nginx serves as MIRROR_URL."""
        return self.mirror / "www"

    @property
    def mirror_access_log(self):
        return self.mirror / "access.log"

    @property
    def vendor_access_log(self):
        return self.folder / "vendor" / "access.log"

    @property
    def printer_wanted(self):
        return any(pc.kind == "printer" for pc in self.pcs.values())

    # --- life --------------------------------------------------------------
    def up(self):
        if os.geteuid() != 0:
            raise WorldError("the fleet world needs root (network and mount namespaces)")
        self.folder.mkdir(parents=True, exist_ok=True)
        for stale in ("vendor", "printer", "content", "office-pki", "control", "mirror", "deb", *PCS):
            shutil.rmtree(self.folder / stale, ignore_errors=True)
        self._make_pki()
        self._make_office_pki()
        self._make_content()
        self._make_deb()
        self._make_network()
        self._start_vendor()
        if self.printer_wanted:
            self._start_printer()
        self._start_mirror()
        self._make_control()
        for pc in self.pcs.values():
            self._start_pc(pc)
        for pc in self.pcs.values():
            self.wait_ready(f"{pc.name}-sshd", lambda pc=pc: "Server listening" in read(
                self.folder / f"{pc.name}-sshd.out"), 30, f"{pc.name}'s sshd")
        (self.folder / "world.json").write_text(json.dumps({
            "namespaces": self.created, "pids": [p.pid for _, p in self.processes]}, indent=1))

    def down(self):
        self._end_ssh_masters()
        super().down()

    # --- pieces ------------------------------------------------------------
    def _make_office_pki(self):
        """The office's own CA and the mirror's TLS certificate; the vendor's
        demo CA has nothing to do with them."""
        office = self.office
        office.mkdir(parents=True)
        key = ["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out"]
        run(*key, office / "ca.key")
        run("openssl", "req", "-x509", "-new", "-key", office / "ca.key", "-sha256", "-days", "30",
            "-subj", "/O=Office/CN=Office CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", office / "ca.pem")
        run(*key, office / "mirror.key")
        run("openssl", "req", "-new", "-key", office / "mirror.key", "-subj", f"/O=Office/CN={MIRROR_HOST}",
            "-out", office / "mirror.csr")
        (office / "mirror.ext").write_text(
            "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
            f"extendedKeyUsage=serverAuth\nsubjectAltName=DNS:{MIRROR_HOST}\n")
        run("openssl", "x509", "-req", "-in", office / "mirror.csr", "-CA", office / "ca.pem", "-CAkey",
            office / "ca.key", "-CAcreateserial", "-days", "30", "-sha256", "-extfile", office / "mirror.ext",
            "-out", office / "mirror.pem")
        for private in ("ca.key", "mirror.key"):
            os.chmod(office / private, 0o600)

    def _make_deb(self):
        """The program's Debian package as CPack makes it from the build, with
        the program and the command line signed by the demo publisher (as the
        vendor ships them: the command line runs installers of its own
        publisher only)."""
        out = self.folder / "deb"
        cpack = out / "cpack"
        cpack.mkdir(parents=True)
        result = subprocess.run(["cpack", "-G", "DEB", "--config", str(self.build / "CPackConfig.cmake"),
                                 "-B", str(cpack)], capture_output=True, text=True)
        made = sorted(cpack.glob("ridorirozoraz_*.deb"))
        if result.returncode != 0 or len(made) != 1:
            raise WorldError(f"cpack -G DEB failed: {result.stdout[-2000:]}{result.stderr[-2000:]}")
        tree = out / "tree"
        run("dpkg-deb", "--raw-extract", made[0], tree)
        sums = tree / "DEBIAN" / "md5sums"
        lines = sums.read_text().splitlines()
        for relative in ("opt/durorir/RidorirOzoraz/lib/ridorirozoraz.packaged",
                         "opt/durorir/RidorirOzoraz/ridorirozoraz-cli"):
            path = tree / relative
            run(self.sign_file, "--strip", path, check=False)
            self._sign(path)
            digest = hashlib.md5(path.read_bytes()).hexdigest()
            lines = [f"{digest}  {relative}" if line.endswith(f"  {relative}") else line for line in lines]
        sums.write_text("\n".join(lines) + "\n")
        self.deb = out / made[0].name
        run("dpkg-deb", "-Zgzip", "-z1", "--root-owner-group", "--build", tree, self.deb)
        shutil.rmtree(tree)
        shutil.rmtree(cpack)

    def _make_network(self):
        lan = self._netns("lan")
        run("ip", "-n", lan, "link", "add", "br0", "type", "bridge", "mcast_snooping", "0")
        run("ip", "-n", lan, "link", "set", "br0", "up")
        for name, address in ADDRESSES.items():
            if name != "printer" or self.printer_wanted:
                self._plug(name, address)
        for pc in self.pcs.values():
            self._plug(pc.name, pc.address)

    def _hosts(self):
        return ("127.0.0.1 localhost\n" + "".join(f"{ADDRESSES['vendor']} {host}\n" for host in world.VENDOR_HOSTS)
                + f"{ADDRESSES['mirror']} {MIRROR_HOST}\n")

    def _demo_bundle(self):
        """The system CA bundle plus the vendor's demo root (it stands for a
        public root: the vendor's TLS and its code-signing publisher chain to it)."""
        return read("/etc/ssl/certs/ca-certificates.crt") + read(self.pki / "ca.pem")

    def _start_mirror(self):
        """The mirror host: a private view of /etc/hosts, the CA bundle (the
        mirror job trusts the vendor) and /var/log, nginx on 443."""
        mirror = self.mirror
        for sub in ("www", "log", "nginx", "home", "tmp"):
            (mirror / sub).mkdir(parents=True, exist_ok=True)
        (mirror / "hosts").write_text(self._hosts())
        (mirror / "ca-certificates.crt").write_text(self._demo_bundle())
        ready = mirror / "ready"
        (mirror / "mounts.sh").write_text(MIRROR_MOUNTS.format(mirror=mirror, ready=ready))
        self.mirror_holder = self.start("mirror", ["bash", mirror / "mounts.sh"], ns="mirror")
        self.wait_ready("mirror", ready.exists, 30, "the mirror host's file system view")
        nginx = mirror / "nginx"
        (nginx / "nginx.conf").write_text(NGINX.format(
            dir=nginx, log=self.mirror_access_log, address=ADDRESSES["mirror"], host=MIRROR_HOST,
            cert=self.office / "mirror.pem", key=self.office / "mirror.key", prefix="/durorir/",
            folder=self.mirror_folder))
        run(*self.mirror_command(["nginx", "-t", "-q", "-p", nginx, "-c", nginx / "nginx.conf"]))
        self.start("nginx", self.mirror_command(["nginx", "-p", nginx, "-c", nginx / "nginx.conf", "-g",
                                                 "daemon off;"]))
        self.wait_ready("nginx", lambda: (nginx / "nginx.pid").exists(), 30, "the mirror's nginx")

    def mirror_command(self, argv):
        return ["nsenter", f"--target={self.mirror_holder.pid}", "--mount", "--net", "--"] + [str(a) for a in argv]

    def run_mirror_job(self, models=MIRROR_MODELS, timeout=600):
        """`ridorirozoraz-cli mirror` on the mirror host, into the folder nginx
        serves; returns the CompletedProcess (its --json document on stdout)."""
        env = {"PATH": CHROOT_PATH, "HOME": str(self.mirror / "home"), "TMPDIR": str(self.mirror / "tmp"),
               "LANG": "C.UTF-8", "DEMO_WORLD": self.tag}
        cli = self.program.parent / "ridorirozoraz-cli"
        return subprocess.run(self.mirror_command([cli, "mirror", "--models", ",".join(models), "--to",
                                                   self.mirror_folder, "--json"]),
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)

    def _make_control(self):
        """The control node's SSH key, pinned host keys, inventory and
        Ansible configuration, all in the world's folder."""
        control = self.control
        for sub in ("home", "tmp", "cp", "results"):
            (control / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(control / "cp", 0o700)
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fleet-control", "-f", control / "id_ed25519")
        known = []
        for pc in self.pcs.values():
            keys = pc.folder / "seed" / "etc" / "ssh" / "fleet"
            keys.mkdir(parents=True)
            run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", pc.name, "-f", keys / "ssh_host_ed25519_key")
            known.append(f"{pc.address} {(keys / 'ssh_host_ed25519_key.pub').read_text().strip()}\n")
            shutil.copyfile(control / "id_ed25519.pub", keys / "authorized_keys")
            (keys / "sshd_config").write_text(SSHD_CONFIG.format(address=pc.address))
        (control / "known_hosts").write_text("".join(known))
        self.write_inventory()
        ssh_args = ("-o ControlMaster=auto -o ControlPersist=60s -o StrictHostKeyChecking=yes "
                    f"-o UserKnownHostsFile={control}/known_hosts -o IdentitiesOnly=yes")
        (control / "ansible.cfg").write_text(ANSIBLE_CFG.format(
            control=control, collections=ROOT, callbacks=HERE / "fleet_callback", forks=self.forks,
            ssh_args=ssh_args))

    def write_inventory(self, pcs=None, mirror=True, extra=None):
        """The inventory of `pcs` (default: every PC): the role's variables
        for this world, the mirror's settings unless mirror is False (then
        the PCs fetch from the vendor), plus `extra` variables."""
        variables = {
            "ansible_user": "root",
            # Logged in as root already (the PCs have no sudo to become with).
            "ansible_become": "false",
            "ansible_ssh_private_key_file": str(self.control / "id_ed25519"),
            "ansible_python_interpreter": "/usr/bin/python3",
            "ridorirozoraz_package_file": str(self.deb),
            "ridorirozoraz_ca_file": str(self.office / "ca.pem") if mirror else "",
            "ridorirozoraz_mirror_url": MIRROR_URL if mirror else "",
            "ridorirozoraz_accept_license": "true",
        }
        variables.update(extra or {})
        lines = ["[ridorirozoraz_pcs]"] + [f"{pc.name} ansible_host={pc.address}" for pc in self.pcs.values()
                             if pcs is None or pc.name in pcs]
        lines += ["", "[ridorirozoraz_pcs:vars]"] + [f"{key}={value}" for key, value in variables.items()]
        (self.control / "inventory.ini").write_text("\n".join(lines) + "\n")

    def _start_pc(self, pc):
        seed = pc.folder / "seed"
        (seed / "etc").mkdir(parents=True, exist_ok=True)
        (seed / "etc" / "hosts").write_text(self._hosts())
        (seed / "etc" / "hostname").write_text(pc.name + "\n")
        certs = seed / "etc" / "ssl" / "certs"
        certs.mkdir(parents=True)
        (certs / "ca-certificates.crt").write_text(self._demo_bundle())
        # Kept where update-ca-certificates finds it, so the role's run of it
        # (for the office CA) keeps the vendor's root in the bundle.
        local = seed / "usr" / "local" / "share" / "ca-certificates"
        local.mkdir(parents=True)
        shutil.copyfile(self.pki / "ca.pem", local / "durorir-demo-root.crt")
        for folder in [seed] + [p for p in seed.rglob("*") if p.is_dir()]:
            os.chmod(folder, 0o755)
        if pc.usb:
            world.make_usb_tree(pc.folder / "usb")
        (pc.folder / "layer").mkdir()
        ready = pc.folder / "ready"
        (pc.folder / "mounts.sh").write_text(PC_MOUNTS.format(
            layer=pc.folder / "layer", seed=seed, usb=pc.folder / "usb" if pc.usb else "", ready=ready))
        pc.holder = self.start(pc.name, ["bash", pc.folder / "mounts.sh"], ns=pc.name)
        self.wait_ready(pc.name, ready.exists, 30, f"{pc.name}'s root")
        self._firewall(pc)
        if pc.kind == "printer":
            self._start_pc_cupsd(pc)
        self.start(f"{pc.name}-sshd", pc.command([SSHD, "-D", "-e", "-f", "/etc/ssh/fleet/sshd_config"]))

    def break_after(self):
        """pc4's threshold: above every catalogue request together (a client
        may keep one connection for all of them), far below any driver."""
        content = self.folder / "content"
        catalogues = [p.stat().st_size for p in (content / "catalogues").glob("*.json")]
        drivers = [p.stat().st_size for p in (content / "files").glob("*Driver*.zip")]
        threshold = 4 * (sum(catalogues) + len(catalogues) * HANDSHAKE_AND_HEADERS)
        if not drivers or 4 * threshold > min(drivers):
            raise WorldError(f"no driver package is far larger than {threshold} bytes: pc4 cannot be cut off")
        return threshold

    def _firewall(self, pc):
        rules = ["table inet fleet {"]
        if pc.kind != "printer":
            rules += ["  chain input {", "    type filter hook input priority 0; policy accept;",
                      f"    ip saddr {ADDRESSES['printer']} drop", "  }"]
        if pc.kind == "broken":
            rules += ["  chain output {", "    type filter hook output priority 0; policy accept;",
                      # The PC's own resets pass: the mirror, whose data keeps
                      # coming to a socket that is gone, hears of it at once.
                      f"    ip daddr {ADDRESSES['mirror']} tcp dport 443 tcp flags & rst == 0 "
                      f"ct bytes > {self.break_after()} reject with tcp reset", "  }"]
        rules.append("}")
        (pc.folder / "rules.nft").write_text("\n".join(rules) + "\n")
        ns = self.namespaces[pc.name]
        run("ip", "netns", "exec", ns, "nft", "-f", pc.folder / "rules.nft")
        if pc.kind == "broken":
            # conntrack counts bytes only with accounting on (per namespace).
            run("ip", "netns", "exec", ns, "sysctl", "-q", "-w", "net.netfilter.nf_conntrack_acct=1")

    def _start_pc_cupsd(self, pc):
        """The demo world's private cupsd recipe, inside the PC's root."""
        folder = "/var/lib/fleet-cups"
        pc.run(["sh", "-c", f"mkdir -p {folder}/log /run/cups/root /run/cups/spool/tmp /run/cups/cache "
                "/run/cups/state && chown root:lp /run/cups/spool /run/cups/spool/tmp /run/cups/cache && "
                "chmod 0710 /run/cups/spool && chmod 1770 /run/cups/spool/tmp && chmod 0770 /run/cups/cache"])
        pc.path(folder + "/cups-files.conf").write_text(world.CUPS_FILES.format(folder=folder))
        pc.path(folder + "/cupsd.conf").write_text(world.CUPSD.format(folder=folder))
        self.start(f"{pc.name}-cupsd", pc.command(["cupsd", "-f", "-c", f"{folder}/cupsd.conf", "-s",
                                                   f"{folder}/cups-files.conf"]))
        self.wait_ready(f"{pc.name}-cupsd", lambda: subprocess.run(
            pc.command(["lpstat", "-h", self.cups_socket, "-r"]), capture_output=True).returncode == 0,
            30, f"{pc.name}'s cupsd")

    # --- the control node --------------------------------------------------
    def control_environment(self):
        control = self.control
        return {"PATH": CHROOT_PATH, "HOME": str(control / "home"), "LANG": "C.UTF-8",
                "ANSIBLE_CONFIG": str(control / "ansible.cfg"), "ANSIBLE_LOCAL_TEMP": str(control / "tmp"),
                "ANSIBLE_COLLECTIONS_PATH": str(ROOT), "ANSIBLE_NOCOLOR": "1",
                "ANSIBLE_FORCE_COLOR": "0", "DEMO_WORLD": self.tag}

    def run_control(self, argv, timeout=900, env=None):
        """argv on the control node; returns the CompletedProcess."""
        environment = self.control_environment()
        environment.update(env or {})
        return subprocess.run(["ip", "netns", "exec", self.namespaces["control"]] + [str(a) for a in argv],
                              env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)

    def run_playbook(self, *arguments, playbook=PLAYBOOK, name="run", timeout=900):
        """ansible-playbook on the control node with this world's inventory.
        Returns (CompletedProcess, record): record is what the fleet callback
        wrote (every host's task results and the recap, see fleet_callback)."""
        record = self.control / "results" / f"{name}.json"
        record.unlink(missing_ok=True)
        started = time.monotonic()
        result = self.run_control([ANSIBLE_PLAYBOOK, "-i", self.control / "inventory.ini", playbook,
                                   *arguments], timeout=timeout, env={"FLEET_RECORD": str(record)})
        seconds = time.monotonic() - started
        (self.control / "results" / f"{name}.out").write_text(result.stdout + result.stderr)
        data = json.loads(read(record) or "{}")
        data["wall_seconds"] = seconds
        return result, data

    def _end_ssh_masters(self):
        """Ansible's SSH connection masters outlive ansible-playbook for a
        while (ControlPersist): asked to end before the leftover check."""
        sockets = self.control / "cp"
        if "control" not in (name.rsplit("-", 1)[-1] for name in self.created) or not sockets.is_dir():
            return
        for socket in sockets.iterdir():
            run("ip", "netns", "exec", self.namespaces["control"], "ssh", "-o", f"ControlPath={socket}",
                "-O", "exit", "fleet-pc", check=False)


def update_result(record, host):
    """The update module's result on host in a fleet callback record (None
    when the play did not reach it)."""
    for task in record.get("hosts", {}).get(host, []):
        if task["action"] == UPDATE_ACTION:
            return task
    return None


def access_lines(path, start=0):
    """The lines of an access log from line `start` on, as
    (client address, request line) pairs."""
    lines = []
    for line in read(path).splitlines()[start:]:
        fields = line.split(" ")
        if len(fields) >= 4:
            lines.append((fields[1] if fields[0].endswith("Z") else fields[0], line))
    return lines


PC_MOUNTS = """set -eu
# Runs in the PC's network namespace, in the private mount namespace that
# "ip netns exec" made. The PC's root is an overlay of this machine's / on a
# tmpfs of its own (an overlay's upper layer cannot live on the file system it
# lays over), so nothing the PC writes reaches the machine.
layer={layer}
mount -t tmpfs -o mode=0755 tmpfs "$layer"
mkdir "$layer/upper" "$layer/work" "$layer/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
root=$layer/root
mount -t proc proc "$root/proc"
# A sysfs of this namespace: the PC's own network devices.
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
# root's own home, as a fresh Debian has it (not this machine's, whose shell
# start-up files and whatever else lie there are none of the PC's business).
mount -t tmpfs -o mode=0700 tmpfs "$root/root"
cp /usr/share/base-files/dot.bashrc "$root/root/.bashrc"
cp /usr/share/base-files/dot.profile "$root/root/.profile"
mkdir -p -m 0755 "$root/run/sshd" "$root/run/cups"
if [ -n "{usb}" ]; then
  mount -t tmpfs -o mode=0755 tmpfs "$root/sys/bus"
  cp -a {usb}/bus/. "$root/sys/bus/"
fi
cp -a {seed}/. "$root/"
echo ready > {ready}
exec sleep infinity
"""

MIRROR_MOUNTS = """set -eu
mount --bind {mirror}/hosts /etc/hosts
mount --bind {mirror}/ca-certificates.crt /etc/ssl/certs/ca-certificates.crt
mount --bind {mirror}/log /var/log
echo ready > {ready}
exec sleep infinity
"""

# Root logs in by key only; StrictModes no because the keys live in a copy of
# the world's folder whose owners sshd does not expect.
SSHD_CONFIG = """ListenAddress {address}
Port 22
HostKey /etc/ssh/fleet/ssh_host_ed25519_key
AuthorizedKeysFile /etc/ssh/fleet/authorized_keys
PidFile /run/sshd.pid
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
PrintMotd no
Subsystem sftp /usr/lib/openssh/sftp-server
"""

# The worker runs as root: the mirror folder lies below the world's folder,
# whose parents may be closed to other users.
NGINX = """user root;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 128; }}
http {{
  access_log {log} combined;
  client_body_temp_path {dir}/client_body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  types {{ application/zip zip; application/octet-stream exe; application/json json; }}
  # The catalogues are files without an extension.
  default_type application/json;
  sendfile on;
  disable_symlinks on;
  server {{
    listen {address}:443 ssl;
    server_name {host};
    ssl_certificate {cert};
    ssl_certificate_key {key};
    location {prefix} {{ alias {folder}/; }}
    location / {{ return 404; }}
  }}
}}
"""

ANSIBLE_CFG = """[defaults]
forks = {forks}
host_key_checking = True
retry_files_enabled = False
collections_path = {collections}
interpreter_python = /usr/bin/python3
callback_plugins = {callbacks}
callbacks_enabled = fleet_record
local_tmp = {control}/tmp

[ssh_connection]
ssh_args = {ssh_args}
control_path_dir = {control}/cp
control_path = %(directory)s/%%h
pipelining = True
"""


# --- the README's command: one rollout, shown ------------------------------
def show(fleet, title, start, result, record):
    """Prints a rollout: the recap, each PC's result, and what the mirror's
    access log got from line `start` on."""
    print(f"\n=== {title}: ansible-playbook exit {result.returncode}, {record['wall_seconds']:.1f} s")
    recap = result.stdout[result.stdout.find("PLAY RECAP"):] if "PLAY RECAP" in result.stdout else result.stdout
    print(recap.rstrip())
    for name in fleet.pcs:
        task = update_result(record, name)
        if task is None:
            print(f"  {name}: not reached")
            continue
        outcome = task["result"]
        items = ", ".join(f"{r.get('name')}: {r.get('status')}" + (f" ({r['error']})" if r.get("error") else "")
                          for r in outcome.get("results", [])) or "-"
        state = "failed" if task["failed"] else ("changed" if task["changed"] else "ok")
        message = f" ({outcome.get('msg')})" if outcome.get("msg") and state != "changed" else ""
        print(f"  {name} [{fleet.pcs[name].kind}]: {state}{message}; {items}")
    fetched = {}
    for client, line in access_lines(fleet.mirror_access_log, start):
        if '"GET ' in line and ".zip " in line:
            fetched[client] = fetched.get(client, 0) + 1
    names = {pc.address: pc.name for pc in fleet.pcs.values()}
    print("  package GETs at the mirror (pc4's include its retries): " + (", ".join(
        f"{names.get(client, client)} {count}" for client, count in sorted(fetched.items())) or "none"))
    if "pc2" in fleet.pcs:
        print(f"  print queues on pc2: {', '.join(fleet.pcs['pc2'].queues()) or 'none'}")


def main():
    parser = argparse.ArgumentParser(description="The fleet world: mirror, then two Ansible rollouts")
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--folder", default=str(ROOT / "build" / "fleet"))
    args = parser.parse_args()
    with FleetWorld(args.folder, args.build) as fleet:
        print(f"fleet world up in {fleet.folder} (PCs: {', '.join(fleet.pcs)})")
        mirrored = fleet.run_mirror_job()
        document = json.loads(mirrored.stdout or "{}")
        files = document.get("mirror", {}).get("files", [])
        print(f"\n=== mirror job: exit {mirrored.returncode}, {len(files)} files into {fleet.mirror_folder}")
        for entry in files:
            print(f"  {entry.get('status'):8} {entry.get('kind'):9} {entry.get('path')}")
        for title, name in (("first run", "first"), ("second run", "second")):
            start = len(read(fleet.mirror_access_log).splitlines())
            show(fleet, title, start, *fleet.run_playbook(name=name))
        vendor_clients = sorted({client for client, _ in access_lines(fleet.vendor_access_log)})
        print(f"\nthe vendor's service was contacted by: {', '.join(vendor_clients)} "
              f"(the mirror host is {ADDRESSES['mirror']})")
        print(f"everything is kept in {fleet.folder} (ansible output in {fleet.control / 'results'})")
    if fleet.leftovers:
        print(f"processes left behind and killed: {fleet.leftovers}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    with contextlib.suppress(KeyboardInterrupt):
        sys.exit(main())
