# -*- coding: utf-8 -*-
# Copyright: Durorir RidorirOzoraz developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)
"""Runs ridorirozoraz-cli with --json on the managed PC and reads its document.

Shared by the ridorirozoraz_update and ridorirozoraz_facts modules. The
command line runs as root and reads what devices, download servers and
mirrors send, so its output is treated like any other input: bounded in
size and time, parsed strictly, checked for the shape the modules use, and
stripped of control characters before any of it reaches the controller's
terminal.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import selectors
import signal
import subprocess
import time

DEFAULT_CLI = '/opt/durorir/RidorirOzoraz/ridorirozoraz-cli'

# One document lists devices, offered items and one result per item: a few
# kilobytes in practice. Anything past this is not a document of ours.
MAX_STDOUT_BYTES = 4 * 1024 * 1024
# Only the end of standard error is kept, for the message of a failure.
MAX_STDERR_BYTES = 64 * 1024
# After the time limit: SIGTERM is the command line's own cancel (the
# current transfer ends, no installer starts, the record stays whole);
# SIGKILL only when it has not ended after this grace.
TERMINATE_GRACE_SECONDS = 30
# How long output is still read after the command line has ended.
EXITED_DRAIN_SECONDS = 2
MAX_TEXT_CHARS = 1000

# The exit codes of docs/cli.md.
EXIT_OK = 0
EXIT_UPDATES_AVAILABLE = 2
EXIT_NO_DEVICE = 3

_CONTROL = re.compile(u'[\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]')

# The fields the modules read, with their JSON types (None: null allowed).
_ENTRY_FIELDS = {
    'devices': {'model': (str,), 'address': (str,), 'connection': (str,), 'kind': (str,)},
    'items': {'model': (str,), 'name': (str,), 'version': (str,),
              'installed_version': (str, type(None)), 'up_to_date': (bool,), 'default': (bool,)},
    'results': {'model': (str,), 'name': (str,), 'version': (str,), 'status': (str,), 'error': (str,)},
    'history': {'model': (str,), 'item': (str,), 'version': (str,), 'result': (str,)},
}


class CliError(Exception):
    """The command line could not be run or gave no usable document."""


class CliRun(object):
    """One finished run: exit code, the parsed document, the end of stderr."""

    def __init__(self, argv, rc, document, stderr):
        self.argv = argv
        self.rc = rc
        self.document = document
        self.stderr = stderr

    def entries(self, key):
        return self.document.get(key, [])

    def error(self):
        return self.document.get('error', '')


def clean_text(text, limit=MAX_TEXT_CHARS):
    """One line without control characters, at most limit characters."""
    text = _CONTROL.sub(u'\ufffd', text)
    if len(text) > limit:
        text = text[:limit] + u'\u2026'
    return text


def clean_value(value):
    """The document with every string cleaned (keys and values)."""
    if isinstance(value, str):
        return _CONTROL.sub(u'\ufffd', value)
    if isinstance(value, list):
        return [clean_value(v) for v in value]
    if isinstance(value, dict):
        return dict((clean_value(k), clean_value(v)) for k, v in value.items())
    return value


def build_argv(cli, subcommand, model=None, address=None, items=None, all_items=False,
               reinstall=False, accept_license=False):
    """The command line for one subcommand. Values are always joined to
    their option with '=' so that a value starting with '-' stays a value."""
    argv = [cli, subcommand, '--json']
    if model:
        argv.append('--model=' + model)
    elif address:
        argv.append('--address=' + address)
    if items:
        argv.append('--items=' + ','.join(items))
    elif all_items:
        argv.append('--all')
    if reinstall:
        argv.append('--reinstall')
    if accept_license:
        argv.append('--accept-license')
    return argv


def _reject_constant(name):
    raise ValueError('not JSON: ' + name)


def parse_document(raw, subcommand):
    """The command line's JSON document, checked for the fields we read."""
    if len(raw) > MAX_STDOUT_BYTES:
        raise CliError('ridorirozoraz-cli printed more than %d bytes' % MAX_STDOUT_BYTES)
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError:
        raise CliError('ridorirozoraz-cli printed no JSON document (not UTF-8)')
    text = text.strip()
    if not text:
        raise CliError('ridorirozoraz-cli printed no JSON document (nothing on standard output)')
    try:
        document = json.loads(text, parse_constant=_reject_constant)
    except RecursionError:
        raise CliError('ridorirozoraz-cli printed no JSON document (nested too deep)')
    except ValueError as e:
        raise CliError('ridorirozoraz-cli printed no JSON document (%s)' % clean_text(str(e), 200))
    if not isinstance(document, dict):
        raise CliError('ridorirozoraz-cli printed no JSON object')
    if document.get('schema') != 1 or document.get('command') != subcommand:
        raise CliError('ridorirozoraz-cli printed a document of another kind (schema %s, command %s)'
                       % (clean_text(repr(document.get('schema')), 40),
                          clean_text(repr(document.get('command')), 40)))
    if not isinstance(document.get('error', ''), str):
        raise CliError('ridorirozoraz-cli printed a document whose "error" is not text')
    for key, fields in _ENTRY_FIELDS.items():
        entries = document.get(key, [])
        if not isinstance(entries, list):
            raise CliError('ridorirozoraz-cli printed a document whose "%s" is not a list' % key)
        for entry in entries:
            if not isinstance(entry, dict):
                raise CliError('ridorirozoraz-cli printed a document with a "%s" entry that is not an object' % key)
            for field, types in fields.items():
                if field in entry and not isinstance(entry[field], types):
                    raise CliError('ridorirozoraz-cli printed a document whose %s.%s has the wrong type'
                                   % (key, field))
    return clean_value(document)


def _read_bounded(process, deadline):
    """stdout (at most MAX_STDOUT_BYTES + 1 kept) and the end of stderr, and
    whether the deadline passed first. Past the cap the output is still
    drained, never stored: the command line is not killed halfway through an
    installer for printing too much."""
    out = bytearray()
    err = bytearray()
    exited_at = None
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ, out)
        selector.register(process.stderr, selectors.EVENT_READ, err)
        while selector.get_map():
            now = time.monotonic()
            if now >= deadline:
                return bytes(out), bytes(err), True
            # Once the command line has ended, what it left in the pipes is
            # read, but a process it left behind holding them open (an
            # installer's helper) is not waited for.
            if exited_at is None and process.poll() is not None:
                exited_at = now
            if exited_at is not None and now - exited_at > EXITED_DRAIN_SECONDS:
                break
            ready = selector.select(min(deadline - now, 0.2 if exited_at is not None else 1.0))
            if exited_at is not None and not ready:
                break
            for key, _ in ready:
                chunk = os.read(key.fileobj.fileno(), 65536)
                if not chunk:
                    selector.unregister(key.fileobj)
                elif key.data is out:
                    if len(out) <= MAX_STDOUT_BYTES:
                        out.extend(chunk[:MAX_STDOUT_BYTES + 1 - len(out)])
                else:
                    err.extend(chunk)
                    del err[:-MAX_STDERR_BYTES]
    return bytes(out), bytes(err), False


def _stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(TERMINATE_GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def run_cli(argv, timeout):
    """Runs argv (never through a shell) and returns a CliRun.
    Raises CliError when it cannot be started, outlives timeout seconds or
    prints no usable document."""
    subcommand = argv[1]
    try:
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, close_fds=True)
    except OSError as e:
        raise CliError('cannot run %s: %s' % (clean_text(argv[0], 200), clean_text(e.strerror or str(e), 200)))
    deadline = time.monotonic() + timeout
    try:
        out, err, timed_out = _read_bounded(process, deadline)
        if not timed_out:
            try:
                rc = process.wait(max(deadline - time.monotonic(), 0))
            except subprocess.TimeoutExpired:
                timed_out = True
        if timed_out:
            _stop(process)
            raise CliError('ridorirozoraz-cli %s did not finish within %d s and was stopped' % (subcommand, timeout))
    finally:
        process.stdout.close()
        process.stderr.close()
    stderr = clean_text(err.decode('utf-8', 'replace').strip().replace('\n', ' | '), 4000)
    try:
        document = parse_document(out, subcommand)
    except CliError as e:
        detail = ' (exit code %d' % rc
        if stderr:
            detail += '; standard error: ' + clean_text(stderr, 500)
        raise CliError(str(e) + detail + ')')
    return CliRun(argv, rc, document, stderr)


def failure_message(run):
    """The message of a failed run: the document's "error", else each item
    that did not end "installed" or "unchanged" with its status and error."""
    if run.error():
        return clean_text(run.error())
    failed = []
    for result in run.entries('results'):
        if result.get('status') in ('installed', 'unchanged'):
            continue
        text = '%s / %s: %s' % (result.get('model', ''), result.get('name', ''), result.get('status', ''))
        if result.get('error'):
            text += ' (%s)' % clean_text(result['error'], 300)
        failed.append(text)
    if failed:
        return clean_text('; '.join(failed), 4000)
    message = 'ridorirozoraz-cli %s ended with exit code %d' % (run.argv[1], run.rc)
    if run.stderr:
        message += ': ' + clean_text(run.stderr, 500)
    return message
