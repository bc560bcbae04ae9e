#!/usr/bin/python3
"""A stand-in for ridorirozoraz-cli, for the modules' own tests.

It appends its arguments to calls.jsonl beside itself, then plays the step
that scenario.json (also beside it) gives for its subcommand:
  {"rc": N, "document": {...} | "raw": "text" | "repeat": ["text", count],
   "stderr": "text", "sleep": seconds, "linger": seconds}
A list of steps plays them in turn, one per call of that subcommand (the
last one again once the list is used up). "raw" and "repeat" text is
written as Latin-1, so any byte can be given.
On SIGTERM during "sleep" it writes "terminated" to calls.jsonl and ends
with 130, as the real command line's cancel does. "linger" leaves a child
behind that holds standard output and error open that long (its PID is
logged as {"helper": PID}), as an installer's helper process may.
"""
import json
import os
import signal
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))


def log(entry):
    with open(os.path.join(here, 'calls.jsonl'), 'a') as f:
        f.write(json.dumps(entry) + '\n')


def on_term(signum, frame):
    log('terminated')
    sys.exit(130)


def earlier_calls(subcommand):
    log_file = os.path.join(here, 'calls.jsonl')
    if not os.path.exists(log_file):
        return 0
    with open(log_file) as f:
        entries = [json.loads(line) for line in f]
    return sum(1 for e in entries if isinstance(e, list) and e[:1] == [subcommand])


def main():
    turn = earlier_calls(sys.argv[1])
    log(sys.argv[1:])
    with open(os.path.join(here, 'scenario.json')) as f:
        step = json.load(f)[sys.argv[1]]
    if isinstance(step, list):
        step = step[min(turn, len(step) - 1)]
    signal.signal(signal.SIGTERM, on_term)
    time.sleep(step.get('sleep', 0))
    out = sys.stdout.buffer
    if 'document' in step:
        out.write(json.dumps(step['document']).encode())
    elif 'raw' in step:
        out.write(step['raw'].encode('latin-1'))
    elif 'repeat' in step:
        text, count = step['repeat']
        chunk = text.encode('latin-1')
        for _ in range(count):
            out.write(chunk)
    out.flush()
    sys.stderr.write(step.get('stderr', ''))
    sys.stderr.flush()
    if 'linger' in step:
        helper = subprocess.Popen(['sleep', str(step['linger'])], start_new_session=True)
        log({'helper': helper.pid})
    return step['rc']


if __name__ == '__main__':
    sys.exit(main())
