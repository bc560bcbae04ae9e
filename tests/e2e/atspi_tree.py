"""The program's accessible tree and events as a screen reader gets them
over AT-SPI (pyatspi, Debian's /usr/bin/python3).

libatspi is not made for several threads: one thread runs its main loop
(where the event listener is called) and every other call is handed to that
thread (Reader.call). What the tests look at are plain copies (Node, Event),
taken there and read anywhere.
"""
import dataclasses
import os
import queue
import threading
import time
import warnings

PROGRAM = "ridorirozoraz"

# What a screen reader listens to for text that changes away from the focus.
EVENTS = (
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:property-change:accessible-value",
    "object:value-changed",
    "object:state-changed",
    "object:announcement",
    "focus:",
)


@dataclasses.dataclass
class Node:
    path: str  # the accessible's object path, as events name their source
    role: str
    name: str
    description: str
    states: frozenset
    relations: dict  # relation nick ("labelled-by", ...) -> [(role, name, description)] of its targets
    value: object  # current value where the Value interface is there, else None
    children: list

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    @property
    def showing(self):
        return "showing" in self.states

    @property
    def focusable(self):
        return "focusable" in self.states

    def find(self, role=None, name=None, showing=True):
        """Every node below with that role and name (None: any)."""
        return [n for n in self.walk() if (role is None or n.role == role) and (name is None or n.name == name)
                and (not showing or n.showing)]

    def by_path(self, path):
        return next((n for n in self.walk() if n.path == path), None)

    def label(self):
        return f"{self.role} {self.name!r}"

    def dump(self, indent=0):
        extra = []
        if self.description:
            extra.append(f"description={self.description!r}")
        if self.value is not None:
            extra.append(f"value={self.value}")
        if self.relations:
            extra.append("relations=" + ", ".join(f"{k}:{[t[1] for t in v]}" for k, v in self.relations.items()))
        line = f"{'  ' * indent}{self.label()} [{' '.join(sorted(self.states))}] {' '.join(extra)}".rstrip()
        return "\n".join([line] + [c.dump(indent + 1) for c in self.children])


@dataclasses.dataclass
class Event:
    at: float  # time.monotonic()
    type: str
    source: str  # the accessible's object path
    role: str
    name: str
    description: str
    data: object  # the new text or value, the state's name is in type
    detail: int


class Reader:
    """Connects to the AT-SPI bus at address, records events from the start."""

    bus = None  # the address libatspi connected to in this process

    def __init__(self, address):
        # libatspi reads the bus address from the environment when it first
        # connects and keeps that connection for the life of the process:
        # one world with a Reader per process (ctest runs each class alone).
        if Reader.bus not in (None, address):
            raise RuntimeError(f"this process reads the AT-SPI bus {Reader.bus} already; "
                               "run each test class in a process of its own")
        Reader.bus = address
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        with warnings.catch_warnings():
            # gi's importer predates exec_module; unittest shows ImportWarning.
            warnings.simplefilter("ignore", ImportWarning)
            import pyatspi  # noqa: PLC0415 (after the address is set)
            from gi.repository import GLib  # noqa: PLC0415
        self.pyatspi, self.GLib = pyatspi, GLib
        self.lock = threading.Lock()
        self.events = []
        started = threading.Event()

        def loop():
            pyatspi.Registry.registerEventListener(self._on_event, *EVENTS)
            GLib.idle_add(lambda: started.set() and False)
            pyatspi.Registry.start()

        self.thread = threading.Thread(target=loop, name="atspi", daemon=True)
        self.thread.start()
        if not started.wait(30):
            raise RuntimeError("the AT-SPI main loop did not start")

    def close(self):
        self.GLib.idle_add(lambda: self.pyatspi.Registry.stop() and False)
        self.thread.join(10)

    def call(self, fn, timeout=60):
        """Runs fn on the AT-SPI thread; returns what it returns."""
        box = queue.Queue()

        def run():
            try:
                box.put((True, fn()))
            except Exception as error:  # noqa: BLE001 (handed to the caller)
                box.put((False, error))
            return False

        self.GLib.idle_add(run)
        ok, result = box.get(timeout=timeout)
        if not ok:
            raise result
        return result

    # --- events ------------------------------------------------------------
    def _on_event(self, event):
        try:
            source = event.source
            path = getattr(source, "path", "") or ""
            role, name, description = source.getRoleName(), source.name or "", source.description or ""
        except Exception:  # noqa: BLE001 (the source went away)
            path, role, name, description = "", "", "", ""
        data = event.any_data
        if hasattr(data, "get_value"):  # a GValue
            data = data.get_value()
        if not isinstance(data, (str, int, float)):
            # Name and description changes from Qt arrive here with the source
            # in any_data; libatspi has put the new text into the source's
            # cache before calling us, so it is read from there.
            data = {"object:property-change:accessible-name": name,
                    "object:property-change:accessible-description": description}.get(event.type)
        with self.lock:
            self.events.append(Event(time.monotonic(), event.type, path, role, name, description, data, event.detail1))

    def events_since(self, start):
        with self.lock:
            return [e for e in self.events if e.at >= start]

    # --- the tree ----------------------------------------------------------
    def _copy(self, accessible, depth=0):
        pyatspi = self.pyatspi
        states = frozenset(pyatspi.stateToString(s) for s in accessible.getState().getStates())
        relations = {}
        for relation in accessible.getRelationSet():
            kind = relation.getRelationType()
            nick = getattr(kind, "value_nick", str(kind))
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            relations[nick] = [(t.getRoleName(), t.name or "", t.description or "") for t in targets if t]
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own call
                value = accessible.queryValue().currentValue
        except NotImplementedError:
            value = None
        children = [self._copy(c, depth + 1) for c in accessible if c is not None] if depth < 30 else []
        return Node(getattr(accessible, "path", "") or "", accessible.getRoleName(), accessible.name or "",
                    accessible.description or "", states, relations, value, children)

    def application(self):
        """A copy of the program's whole tree, or None while it exports none."""
        def copy():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == PROGRAM:
                    return self._copy(app)
            return None
        return self.call(copy)

    def windows(self):
        """The program's showing top-level windows, the active one first."""
        app = self.application()
        windows = [w for w in app.children if w.showing] if app else []
        return sorted(windows, key=lambda w: "active" not in w.states)

    def focus_events(self):
        """How many focus events have arrived so far."""
        with self.lock:
            return sum(1 for e in self.events if e.type.startswith("object:state-changed:focused") and e.detail)

    def focused(self):
        """Where a screen reader has the focus: the source of the last focus
        event, as it is now in the program's windows (None when it is gone).
        The tree's focused states alone do not tell: a list's current row
        stays "focused" after the focus has left the list. A control that
        hands its focus on to a part of it (the address fields) stands for
        that part."""
        with self.lock:
            events = [e for e in self.events if e.type.startswith("object:state-changed:focused") and e.detail]
        if not events:
            return None
        for window in self.windows():
            node = window.by_path(events[-1].source)
            while node is not None:
                inner = [c for c in node.children if "focused" in c.states]
                if not inner:
                    return node
                node = inner[0]
        return None

    def wait_window(self, condition, timeout=60, what="a window"):
        """Waits until one of the program's windows satisfies condition;
        returns it."""
        deadline = time.monotonic() + timeout
        windows = []
        while time.monotonic() < deadline:
            windows = self.windows()
            found = [w for w in windows if condition(w)]
            if found:
                return found[0]
            time.sleep(0.3)
        trees = "\n".join(w.dump() for w in windows) or "(no window)"
        raise AssertionError(f"timed out waiting for {what}; the program's windows:\n{trees}")
