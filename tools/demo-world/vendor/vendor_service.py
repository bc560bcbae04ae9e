#!/usr/bin/env python3
"""The demo vendor's HTTPS service.

  vendor_service.py --content DIR --cert server.pem --key server.key --address IP [--port 443]
                    --suffix SUFFIX --log FILE --ready FILE

Answers, for every host name it is reached by:
  HEAD/GET /                                      200, a small "Durorir" page
  HEAD/GET /support/downloads                     200, a page linking every package
  GET /en/wp-json/rerudu/wpdm/installer/<model>?api_key=<key>
                                                  the model's catalogue from DIR/catalogues/<model>.json;
                                                  403 for a wrong key; {"status":"Failed"} for an unknown model
  HEAD/GET paths of DIR/routes.json               files, redirects and the half-body fault
  anything else                                   404 with an HTML page

The key is the lowercase hex MD5 of the upper-cased model name followed by
SUFFIX, one byte per UTF-16 unit (its low 8 bits), as the program computes it.
One line per request goes to --log; --ready gets the port (first line) once
the service listens, so --port 0 picks a free one. SIGTERM or SIGINT stop it.
Catalogues and routes are read at each request: content made again while the
service runs is served at once.
"""
import argparse
import hashlib
import html
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import unquote

CATALOGUE_PREFIX = "/en/wp-json/rerudu/wpdm/installer/"
CHUNK = 64 * 1024

HOME_PAGE = (b"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Durorir</title></head>\n"
             b"<body><h1>Durorir</h1><p>Scanners and printers. Drivers and software: "
             b"<a href=\"https://www.durorir.example/support/\">Support</a>.</p></body></html>\n")
NOT_FOUND_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Page not found</title></head>\n"
                  b"<body><h1>Oops! That page can&rsquo;t be found.</h1></body></html>\n")
FORBIDDEN_BODY = b'{"code":"rest_forbidden","message":"Invalid API key.","data":{"status":403}}'
UNKNOWN_MODEL_BODY = b'{"status":"Failed","message":"Unknown model"}'


def expected_key(model, suffix):
    text = (model + suffix).upper()
    units = text.encode("utf-16-le")
    low_bytes = bytes(units[i] for i in range(0, len(units), 2))
    return hashlib.md5(low_bytes).hexdigest()


def masked(target):
    return re.sub(r"(api_key=)[^&]*", r"\1****", target)


def simple_page(status, title):
    return (f"<!DOCTYPE html>\n<html><head><title>{status} {title}</title></head>\n"
            f"<body><h1>{title}</h1></body></html>\n").encode()


class Answer:
    """What one request gets: a status, headers and a body, which is bytes, a
    file to stream, or a file of which only the first half is sent before the
    connection is dropped."""

    def __init__(self, status, content_type="text/html; charset=UTF-8", body=b"", headers=None):
        self.status = status
        self.content_type = content_type
        self.body = body
        self.file = None
        self.cut_half_way = False
        self.headers = headers or {}

    @staticmethod
    def from_file(path, content_type, cut_half_way=False):
        answer = Answer(200, content_type)
        answer.file = path
        answer.cut_half_way = cut_half_way
        return answer

    def length(self):
        return self.file.stat().st_size if self.file is not None else len(self.body)


class Content:
    """The content folder written by make_vendor_content.py."""

    def __init__(self, folder):
        self.folder = folder.resolve()

    def catalogue(self, model):
        # The model comes from the network: it is looked up among the
        # catalogue files, never joined into a path.
        folder = self.folder / "catalogues"
        for path in folder.glob("*.json"):
            if path.stem == model and path.is_file():
                return path.read_bytes()
        return None

    def routes(self):
        try:
            return json.loads((self.folder / "routes.json").read_text())
        except (OSError, ValueError) as error:
            print(f"vendor_service: routes.json: {error}", file=sys.stderr)
            return {}

    def file(self, relative):
        path = (self.folder / relative).resolve()
        if self.folder not in path.parents or not path.is_file():
            return None
        return path


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A client that says nothing for this long is dropped.
    timeout = 60

    # --- dispatch -----------------------------------------------------------

    def do_GET(self):
        self.serve(head_only=False)

    def do_HEAD(self):
        self.serve(head_only=True)

    def refuse_method(self):
        # A body that may follow is not read: the connection ends after
        # the answer instead of taking the body for the next request.
        self.close_connection = True
        self.send_answer(Answer(405, body=simple_page(405, "Method Not Allowed"), headers={"Allow": "GET, HEAD"}),
                         head_only=False)

    do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = refuse_method

    def serve(self, head_only):
        try:
            answer = self.answer_for(self.path)
        except Exception as error:  # a fault of ours must not end the service
            print(f"vendor_service: {self.command} {masked(self.path)}: {error!r}", file=sys.stderr)
            answer = Answer(500, body=simple_page(500, "Internal Server Error"))
        self.send_answer(answer, head_only)

    def answer_for(self, target):
        path, _, query = target.partition("?")
        if path == "/":
            return Answer(200, body=HOME_PAGE)
        if path in ("/support", "/support/", "/support/downloads", "/support/downloads/"):
            return Answer(200, body=self.downloads_page())
        if path.startswith(CATALOGUE_PREFIX):
            return self.catalogue_answer(path[len(CATALOGUE_PREFIX):], query)
        route = self.server.content.routes().get(path)
        if not isinstance(route, dict) or not self.host_matches(route.get("host")):
            return Answer(404, body=NOT_FOUND_PAGE)
        kind = route.get("type")
        if kind == "redirect":
            location = route["location"]
            return Answer(int(route.get("status", 302)), body=simple_page(302, "Found"),
                          headers={"Location": location})
        if kind in ("file", "half-body"):
            file = self.server.content.file(route.get("file", ""))
            if file is None:
                return Answer(404, body=NOT_FOUND_PAGE)
            return Answer.from_file(file, route.get("content_type", "application/octet-stream"),
                                    cut_half_way=kind == "half-body")
        return Answer(404, body=NOT_FOUND_PAGE)

    def downloads_page(self):
        """The vendor's download page (the program opens it in a browser):
        a link for every package and build the service holds."""
        items = []
        for path, route in sorted(self.server.content.routes().items()):
            if isinstance(route, dict) and route.get("type") in ("file", "half-body"):
                url = html.escape(f"https://{route.get('host') or 'downloads.durorir.example'}{path}")
                items.append(f'<li><a href="{url}">{html.escape(path.rsplit("/", 1)[-1])}</a></li>')
        return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Durorir - Downloads</title></head>\n"
                "<body><h1>Drivers and software</h1>\n<ul>\n" + "\n".join(items) + "\n</ul></body></html>\n").encode()

    def catalogue_answer(self, segment, query):
        model = unquote(segment, encoding="utf-8", errors="replace")
        if "/" in segment or query != "api_key=" + expected_key(model, self.server.suffix):
            return Answer(403, "application/json", FORBIDDEN_BODY)
        body = self.server.content.catalogue(model)
        if body is None:
            return Answer(200, "application/json", UNKNOWN_MODEL_BODY)
        return Answer(200, "application/json", body)

    def host_matches(self, wanted):
        if not wanted:
            return True
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            host = host[: host.find("]") + 1]
        else:
            host = host.rsplit(":", 1)[0] if host.count(":") == 1 else host
        return host == wanted.lower()

    # --- sending ------------------------------------------------------------

    def send_answer(self, answer, head_only):
        length = answer.length()
        sent = 0
        try:
            self.send_response(answer.status)
            self.send_header("Content-Type", answer.content_type)
            self.send_header("Content-Length", str(length))
            for name, value in answer.headers.items():
                self.send_header(name, value)
            self.end_headers()
            if not head_only:
                sent = self.send_body(answer, length)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            self.close_connection = True
        finally:
            self.server.log_request_line(self.client_address[0], self.command, self.path, answer.status, sent)
        if answer.cut_half_way and not head_only:
            # The whole length was announced; the rest never comes.
            self.close_connection = True

    def send_body(self, answer, length):
        if answer.file is None:
            self.wfile.write(answer.body)
            return len(answer.body)
        limit = length // 2 if answer.cut_half_way else length
        sent = 0
        started = time.monotonic()
        rate = self.server.rate
        with open(answer.file, "rb") as source:
            while sent < limit:
                piece = source.read(min(CHUNK, limit - sent))
                if not piece:
                    break  # the file shrank under us; the client sees a short body
                self.wfile.write(piece)
                sent += len(piece)
                if rate:
                    # A line of `rate` bytes a second: wait until this much
                    # would have arrived.
                    ahead = sent / rate - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
        if sent < length:
            self.close_connection = True
        return sent

    def send_error(self, code, message=None, explain=None):
        # Requests that cannot be parsed: an HTML page like every other
        # answer, logged like them.
        self.close_connection = True
        if not hasattr(self, "command") or self.command is None:
            self.command = "-"
        if not hasattr(self, "path"):
            self.path = "-"
        try:
            self.send_response_only(code, message)
            body = simple_page(code, message or "Bad Request")
            self.send_header("Content-Type", "text/html; charset=UTF-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD" and code >= 200 and code not in (204, 304):
                self.wfile.write(body)
        except (OSError, ssl.SSLError):
            pass
        self.server.log_request_line(self.client_address[0], self.command, self.path, code, 0)

    def version_string(self):
        return "DurorirDemo/1.0"

    def log_message(self, format, *args):
        # Our own request line is written by send_answer.
        pass


class VendorServer(ThreadingHTTPServer):
    rate = 0  # bytes a second for file bodies; 0: no limit
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, port, context, content, suffix, log_file):
        self.address_family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.context = context
        self.content = content
        self.suffix = suffix
        self.log_file = log_file
        self.log_lock = threading.Lock()
        super().__init__((address, port), Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so one
        # slow client never holds up the others.
        request.settimeout(Handler.timeout)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            print(f"vendor_service: TLS handshake with {client_address[0]} failed: {error}", file=sys.stderr)
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()

    def log_request_line(self, client, method, target, status, sent):
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime()) + "Z"
        line = f"{stamp} {client} {method} {masked(target)} {status} {sent}\n"
        with self.log_lock:
            self.log_file.write(line)
            self.log_file.flush()


def write_ready(path, port):
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_text(f"{port}\n")
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--content", required=True, type=Path)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--suffix", required=True)
    parser.add_argument("--log", required=True, type=Path)
    parser.add_argument("--ready", required=True, type=Path)
    parser.add_argument("--rate-kb", type=int, default=0,
                        help="send file bodies at this many KiB a second (0: as fast as possible)")
    args = parser.parse_args()
    if not (args.content / "routes.json").is_file() or not (args.content / "catalogues").is_dir():
        parser.error(f"{args.content} holds no vendor content (make_vendor_content.py writes it)")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    args.ready.unlink(missing_ok=True)
    log_file = open(args.log, "a", encoding="utf-8")
    server = VendorServer(args.address, args.port, context, Content(args.content), args.suffix, log_file)
    server.rate = args.rate_kb * 1024
    port = server.server_address[1]

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    worker.start()
    write_ready(args.ready, port)
    print(f"vendor_service: listening on https://{args.address}:{port}/", flush=True)
    while not stop.wait(1.0):
        pass
    server.shutdown()
    server.server_close()
    worker.join()
    log_file.close()
    print("vendor_service: stopped", flush=True)


if __name__ == "__main__":
    main()
