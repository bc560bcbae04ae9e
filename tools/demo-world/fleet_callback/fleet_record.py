"""Ansible callback of the fleet world: writes every host's task results, the
time each took and the play recap to the JSON file named by $FLEET_RECORD,
for the fleet tests, scripts/fleet.sh and the benchmark (ansible-core brings
no JSON or timing callback of its own)."""
import json
import os
import time

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
    name: fleet_record
    type: aggregate
    short_description: record task results per host as JSON (the fleet world)
    description:
      - Writes every host's task results and the recap as JSON to the file named by FLEET_RECORD.
    requirements: [FLEET_RECORD in the environment]
"""


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "fleet_record"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super().__init__()
        self.hosts = {}
        self.started = {}
        self.play_started = time.monotonic()

    def v2_runner_on_start(self, host, task):
        self.started[(host.get_name(), task._uuid)] = time.monotonic()

    def _record(self, result, status):
        host = result._host.get_name()
        task = result._task
        began = self.started.pop((host, task._uuid), None)
        outcome = dict(result._result)
        self._clean_results(outcome, task.action)
        self.hosts.setdefault(host, []).append({
            "task": task.get_name(), "action": task.action, "status": status,
            "changed": bool(result._result.get("changed")), "failed": status in ("failed", "unreachable"),
            "seconds": round(time.monotonic() - began, 3) if began is not None else None,
            "result": outcome,
        })

    def v2_runner_on_ok(self, result):
        self._record(result, "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, "failed")

    def v2_runner_on_unreachable(self, result):
        self._record(result, "unreachable")

    def v2_runner_on_skipped(self, result):
        self._record(result, "skipped")

    def v2_playbook_on_stats(self, stats):
        path = os.environ.get("FLEET_RECORD")
        if not path:
            return
        summary = {host: stats.summarize(host) for host in sorted(stats.processed)}
        with open(path, "w", encoding="utf-8") as out:
            json.dump({"hosts": self.hosts, "stats": summary,
                       "play_seconds": round(time.monotonic() - self.play_started, 3)}, out, default=str, indent=1)
