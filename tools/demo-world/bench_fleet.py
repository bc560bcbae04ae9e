#!/usr/bin/env python3
"""The fleet benchmark (scripts/bench-fleet.sh): not a test, figures for
docs/fleet.md.

Three fleet worlds, every PC a "usb" one (a V100 on USB: the same work on
each), each rollout the first on fresh PCs:
  one      1 PC, forks 1, from the mirror
  many     N PCs, forks N, from the mirror
  direct   N PCs, forks N, no mirror: no settings file, the PCs fetch from
           the vendor
Prints the wall times and their ratio, where the time goes (each task's
seconds on the PCs, the update module's own download and install seconds),
and the bytes the vendor's service sent in each world (its access log).
"""
import argparse
import json
import pathlib
import re
import shutil
import statistics
import sys

import fleet
from world import ROOT, read

PACKAGE = re.compile(r"\.(zip|exe)$")


def vendor_bytes(log):
    """(all bytes, package bytes, package GETs) the vendor's service sent."""
    total = packages = gets = 0
    for line in read(log).splitlines():
        fields = line.split()
        if len(fields) < 6 or not fields[-1].isdigit():
            continue
        sent = int(fields[-1])
        total += sent
        if PACKAGE.search(fields[3].split("?")[0]):
            packages += sent
            gets += fields[2] == "GET" and sent > 0
    return total, packages, gets


def where_time_goes(record):
    """{task: median seconds over the PCs}, and the update module's own
    seconds per item (the command line's download and install)."""
    tasks = {}
    items = []
    for entries in record.get("hosts", {}).values():
        for entry in entries:
            if entry["seconds"] is not None and entry["status"] != "skipped":
                tasks.setdefault(entry["task"].split(" : ")[-1], []).append(entry["seconds"])
            if entry["action"] == fleet.UPDATE_ACTION:
                items += [r.get("seconds", 0) for r in entry["result"].get("results", [])]
    return {task: statistics.median(s) for task, s in tasks.items()}, items


def rollout(folder, build, count, mirror):
    names = list(fleet.PCS)[:count]
    world = fleet.FleetWorld(folder, build, pcs=names, kinds={name: "usb" for name in names}, forks=count)
    with world:
        mirrored = None
        if mirror:
            mirrored = world.run_mirror_job()
            if mirrored.returncode != 0:
                raise SystemExit(f"the mirror job failed: {mirrored.stdout[-2000:]}{mirrored.stderr[-2000:]}")
        else:
            world.write_inventory(mirror=False)
        done, record = world.run_playbook(name="bench")
        if done.returncode != 0:
            raise SystemExit(f"the rollout failed ({folder}):\n{done.stdout[-4000:]}")
        changed = sorted(h for h, s in record["stats"].items() if s["changed"])
        return {"pcs": count, "mirror": mirror, "wall": record["wall_seconds"], "play": record["play_seconds"],
                "changed": changed, "vendor": vendor_bytes(world.vendor_access_log),
                "time": where_time_goes(record)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--folder", default=str(ROOT / "build" / "bench-fleet"))
    parser.add_argument("--pcs", type=int, default=len(fleet.PCS), choices=range(2, len(fleet.PCS) + 1))
    args = parser.parse_args()
    folder = pathlib.Path(args.folder)
    shutil.rmtree(folder, ignore_errors=True)
    runs = {
        "one": rollout(folder / "one", args.build, 1, True),
        "many": rollout(folder / "many", args.build, args.pcs, True),
        "direct": rollout(folder / "direct", args.build, args.pcs, False),
    }
    (folder / "figures.json").write_text(json.dumps(runs, indent=1))
    n = args.pcs
    one, many, direct = runs["one"], runs["many"], runs["direct"]
    print(f"\nrollout, first run on fresh PCs (ansible-playbook wall time)")
    print(f"  1 PC,  forks 1: {one['wall']:6.1f} s")
    print(f"  {n} PCs, forks {n}: {many['wall']:6.1f} s   ratio {many['wall'] / one['wall']:.2f}")
    print(f"\nwhere the time goes (median seconds per PC and task: 1 PC | {n} PCs)")
    for task in one["time"][0]:
        print(f"  {task[:60]:60} {one['time'][0][task]:6.2f} | {many['time'][0].get(task, 0):6.2f}")
    print(f"  the module's own seconds per item (download + install): "
          f"{max(one['time'][1] or [0]):.2f} | {max(many['time'][1] or [0]):.2f}")
    print(f"\nbytes the vendor's service sent (all | packages and installer | package downloads)")
    for name, title in (("one", "mirror, 1 PC"), ("many", f"mirror, {n} PCs"), ("direct", f"no mirror, {n} PCs")):
        total, packages, gets = runs[name]["vendor"]
        print(f"  {title:18} {total:>12,} | {packages:>12,} | {gets}")
    print(f"\nfigures kept in {folder / 'figures.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
