#!/usr/bin/env python3
"""The printer's raw print port (the "socket" protocol, TCP 9100): every
connection is one job, kept as jobs/job-N.prn so that the demo can show what
reached the printer.

  print_port.py ADDRESS PORT JOBS_FOLDER READY
"""
import pathlib
import socketserver
import sys
import threading

_lock = threading.Lock()
_count = 0


class Job(socketserver.StreamRequestHandler):
    def handle(self):
        global _count
        with _lock:
            _count += 1
            path = self.server.jobs / f"job-{_count}.prn"
        with open(path, "wb") as out:
            while chunk := self.rfile.read(65536):
                out.write(chunk)


class Port(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    address, port, jobs, ready = sys.argv[1:5]
    with Port((address, int(port)), Job) as server:
        server.jobs = pathlib.Path(jobs)
        pathlib.Path(ready).write_text("ready\n")
        server.serve_forever()


if __name__ == "__main__":
    main()
