"""The Ansible collection durorir.ridorirozoraz, with the installed ansible-core.

The modules run as Ansible runs them: once through `ansible localhost -m`
(module_utils shipped with the module), and otherwise with Python's module
arguments file (the same code, without ansible's start-up per case). The
command line is a stand-in (fake_cli.py beside this file): the real one runs
in the fleet world's tests. Run with Debian's /usr/bin/python3, whose
site-packages hold ansible-core.
"""

import importlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, '..', '..'))
COLLECTION = os.path.join(REPO, 'ansible_collections', 'durorir', 'ridorirozoraz')
MODULES = os.path.join(COLLECTION, 'plugins', 'modules')
PYTHON = '/usr/bin/python3'
NEEDS_ANSIBLE = unittest.skipUnless(os.path.exists('/usr/bin/ansible-doc'),
                                    'needs /usr/bin/ansible-doc (Debian package ansible-core)')

CONTROL_CHARACTERS = [chr(c) for c in list(range(0, 32)) + list(range(127, 160))]

V100_DEVICE = {'connection': 'usb', 'kind': 'scanner', 'vendor': 'Durorir', 'model': 'V100', 'serial': 'A1',
               'address': ''}


def item(name, version, installed=None, default=False, model='V100'):
    return {'model': model, 'name': name, 'version': version, 'size': '0.01', 'recipe': 'generic', 'queue': '',
            'default': default, 'installed_version': installed, 'up_to_date': installed == version}


def result(name, version, status, error='', model='V100'):
    return {'model': model, 'name': name, 'version': version, 'status': status, 'bytes': 0, 'seconds': 0.0,
            'error': error, 'ran': [], 'exit_status': -1, 'queue': ''}


DRIVER = item('V100 Scanner Driver', '1.20', installed='1.10', default=True)
TOOL = item('Durorir Scan Tool', '3.2')
CURRENT = item('Card Reader', '2.0', installed='2.0')
OFFERED = [DRIVER, TOOL, CURRENT]


def document(command, rc, **keys):
    doc = {'schema': 1, 'command': command, 'exit_code': rc}
    doc.update(keys)
    return doc


def step(command, rc, **keys):
    """A scenario step printing a well-formed document."""
    return {command: {'rc': rc, 'document': document(command, rc, **keys)}}


def environment():
    env = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=REPO, ANSIBLE_NOCOLOR='1', PYTHONDONTWRITEBYTECODE='1')
    env['ANSIBLE_LOCAL_TEMP'] = env['ANSIBLE_REMOTE_TEMP'] = tempfile.gettempdir()
    return env


class FakeCli(object):
    """A folder with the stand-in command line and its scenario."""

    def __init__(self, test, scenario):
        self.folder = tempfile.mkdtemp(prefix='ridor-ansible-')
        test.addCleanup(shutil.rmtree, self.folder)
        self.path = os.path.join(self.folder, 'ridorirozoraz-cli')
        shutil.copy(os.path.join(HERE, 'fake_cli.py'), self.path)
        os.chmod(self.path, 0o755)
        with open(os.path.join(self.folder, 'scenario.json'), 'w') as f:
            json.dump(scenario, f)

    def calls(self):
        log = os.path.join(self.folder, 'calls.jsonl')
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return [json.loads(line) for line in f]


def run_module(test, name, args, scenario, check=False, diff=False):
    """Runs module `name` with `args` against a stand-in playing `scenario`;
    returns (the module's result, the stand-in's calls)."""
    cli = FakeCli(test, scenario)
    module_args = dict(args, cli=cli.path, _ansible_check_mode=check, _ansible_diff=diff)
    args_file = os.path.join(cli.folder, 'args.json')
    with open(args_file, 'w') as f:
        json.dump({'ANSIBLE_MODULE_ARGS': module_args}, f)
    env = dict(environment(), PYTHONPATH=REPO)
    proc = subprocess.run([PYTHON, os.path.join(MODULES, name + '.py'), args_file], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    try:
        outcome = json.loads(proc.stdout)
    except ValueError:
        test.fail('the module printed no JSON result (a crash?): %r / %r' % (proc.stdout[-2000:], proc.stderr[-2000:]))
    test.assertNotIn('exception', outcome, 'the module raised: %s' % outcome.get('exception'))
    test.assertEqual(proc.returncode, 1 if outcome.get('failed') else 0, outcome)
    return outcome, cli.calls()


@NEEDS_ANSIBLE
class AnsibleTools(unittest.TestCase):
    """The collection as ansible-doc, ansible-playbook and ansible see it."""

    def scratch_file(self, name, text):
        """A file with text in a folder of its own, removed after the test."""
        folder = tempfile.mkdtemp(prefix='ridor-ansible-')
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, name)
        with open(path, 'w') as f:
            f.write(text)
        return path

    def ansible(self, *argv):
        return subprocess.run(list(argv), env=environment(), cwd=REPO, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, universal_newlines=True, timeout=300)

    def test_ansible_doc_renders_both_modules(self):
        expected = {
            'ridorirozoraz_update': (['accept_license', 'address', 'all_items', 'cli', 'items', 'model',
                                      'reinstall', 'timeout'],
                                     ['cmd', 'devices', 'exit_code', 'items', 'msg', 'pending', 'results', 'stderr']),
            'ridorirozoraz_facts': (['cli', 'timeout'], ['ansible_facts']),
        }
        for module, (options, returns) in expected.items():
            with self.subTest(module=module):
                name = 'durorir.ridorirozoraz.' + module
                text = self.ansible('/usr/bin/ansible-doc', '-t', 'module', name)
                self.assertEqual(text.returncode, 0, text.stderr)
                self.assertNotIn('WARNING', text.stderr)
                self.assertIn('> ' + name.upper(), text.stdout)
                self.assertIn('EXAMPLES:', text.stdout)
                self.assertIn('RETURN VALUES:', text.stdout)
                parsed = self.ansible('/usr/bin/ansible-doc', '-t', 'module', '--json', name)
                self.assertEqual(parsed.returncode, 0, parsed.stderr)
                doc = json.loads(parsed.stdout)[name]
                self.assertEqual(sorted(doc['doc']['options']), options)
                self.assertEqual(sorted(doc['return']), returns)
                self.assertTrue(doc['examples'].strip())

    def test_documented_options_are_the_modules_options(self):
        # What ansible-doc shows must be what the module takes: name, type,
        # default, required, list elements.
        sys.path.insert(0, REPO)
        self.addCleanup(sys.path.remove, REPO)

        class Captured(Exception):
            pass

        def capture(argument_spec, **kwargs):
            raise Captured(argument_spec)

        for module in ('ridorirozoraz_update', 'ridorirozoraz_facts'):
            with self.subTest(module=module):
                name = 'durorir.ridorirozoraz.' + module
                doc = json.loads(self.ansible('/usr/bin/ansible-doc', '-t', 'module', '--json', name).stdout)
                documented = doc[name]['doc']['options']
                code = importlib.import_module('ansible_collections.durorir.ridorirozoraz.plugins.modules.' + module)
                original = code.AnsibleModule
                code.AnsibleModule = capture
                try:
                    with self.assertRaises(Captured) as raised:
                        code.main()
                finally:
                    code.AnsibleModule = original
                argument_spec = raised.exception.args[0]
                self.assertEqual(sorted(argument_spec), sorted(documented))
                for option, rules in argument_spec.items():
                    shown = documented[option]
                    self.assertEqual(shown.get('type', 'str'), rules.get('type', 'str'), option)
                    self.assertEqual(shown.get('default'), rules.get('default'), option)
                    self.assertEqual(bool(shown.get('required')), bool(rules.get('required')), option)
                    self.assertEqual(shown.get('elements'), rules.get('elements'), option)

    def test_example_playbook_passes_the_syntax_check(self):
        inventory = os.path.join(COLLECTION, 'examples', 'inventory.ini')
        for playbook in (os.path.join(COLLECTION, 'playbooks', 'update.yml'), 'durorir.ridorirozoraz.update'):
            with self.subTest(playbook=playbook):
                run = self.ansible('/usr/bin/ansible-playbook', '--syntax-check', '-i', inventory, playbook)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                listed = self.ansible('/usr/bin/ansible-playbook', '--list-hosts', '-i', inventory, playbook)
                self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
                for pc in ('pc1.office.example', 'pc2.office.example', 'pc3.office.example', 'pc4'):
                    self.assertIn(pc, listed.stdout)

    def test_collection_builds_with_galaxy_metadata(self):
        folder = tempfile.mkdtemp(prefix='ridor-ansible-')
        self.addCleanup(shutil.rmtree, folder)
        run = subprocess.run(['/usr/bin/ansible-galaxy', 'collection', 'build', '--output-path', folder],
                             cwd=COLLECTION, env=environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with tarfile.open(os.path.join(folder, 'durorir-ridorirozoraz-1.0.0.tar.gz')) as archive:
            names = set(archive.getnames())
            manifest = json.load(archive.extractfile('MANIFEST.json'))
        for name in ('plugins/modules/ridorirozoraz_update.py', 'plugins/modules/ridorirozoraz_facts.py',
                     'plugins/module_utils/ridorirozoraz_cli.py', 'plugins/doc_fragments/cli.py',
                     'roles/ridorirozoraz/tasks/main.yml', 'roles/ridorirozoraz/templates/settings.ini.j2',
                     'playbooks/update.yml', 'meta/runtime.yml'):
            self.assertIn(name, names)
        self.assertEqual((manifest['collection_info']['namespace'], manifest['collection_info']['name']),
                         ('durorir', 'ridorirozoraz'))

    def test_module_runs_through_ansible(self):
        # The module's module_utils reach the PC inside Ansible's module
        # payload; a broken import only shows here.
        cli = FakeCli(self, step('install', 0, devices=[V100_DEVICE], items=[DRIVER],
                                 results=[result('V100 Scanner Driver', '1.20', 'installed')]))
        run = self.ansible('/usr/bin/ansible', 'localhost', '-m', 'durorir.ridorirozoraz.ridorirozoraz_update',
                           '-a', 'cli=%s accept_license=true model=V100' % cli.path,
                           '-e', 'ansible_python_interpreter=/usr/bin/python3', '--diff')
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn('localhost | CHANGED', run.stdout)
        self.assertIn('-V100 / V100 Scanner Driver: 1.10', run.stdout)
        self.assertIn('+V100 / V100 Scanner Driver: 1.20', run.stdout)
        self.assertEqual(cli.calls(), [['install', '--json', '--model=V100', '--accept-license']])

    def test_role_refuses_before_touching_the_pc_without_the_licence(self):
        # The role's first task: with the default (false) nothing after it runs,
        # so this is safe to run against this machine.
        playbook = self.scratch_file(
            'play.yml',
            '- hosts: localhost\n  gather_facts: false\n  roles:\n'
            '    - role: durorir.ridorirozoraz.ridorirozoraz\n'
            '      vars:\n        ridorirozoraz_package_file: /nonexistent/ridorirozoraz.deb\n')
        run = self.ansible('/usr/bin/ansible-playbook', playbook, '-e', 'ansible_python_interpreter=/usr/bin/python3')
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('ridorirozoraz_accept_license is not true', run.stdout)
        self.assertRegex(run.stdout, r'localhost\s*: ok=0\s+changed=0\s+unreachable=0\s+failed=1')

    def test_playbook_reports_every_pc_and_a_failed_pc_stops_no_other(self):
        # Two stand-in PCs on this machine that each fail at one of the role's
        # guards, before anything is touched: pc-a at the licence (the first
        # task), pc-b at the mirror URL (the second), so pc-b only gets there
        # if pc-a's failure did not stop it. Both still get their result line.
        inventory = self.scratch_file(
            'inventory.ini',
            '[ridorirozoraz_pcs]\n'
            'pc-a ridorirozoraz_accept_license=false\n'
            'pc-b ridorirozoraz_accept_license=true ridorirozoraz_mirror_url="http://mirror.office.example"\n'
            '[ridorirozoraz_pcs:vars]\n'
            'ansible_connection=local\nansible_become=false\n'
            'ansible_python_interpreter=/usr/bin/python3\n'
            'ridorirozoraz_package_file=/nonexistent/ridorirozoraz.deb\n')
        run = self.ansible('/usr/bin/ansible-playbook', '-i', inventory, 'durorir.ridorirozoraz.update')
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertIn('ridorirozoraz_accept_license is not true', run.stdout)
        self.assertIn('ridorirozoraz_mirror_url must be an https:// URL', run.stdout)
        for pc, ok in (('pc-a', 1), ('pc-b', 2)):
            self.assertIn('"msg": "%s: not updated (an earlier task failed)"' % pc, run.stdout)
            self.assertRegex(run.stdout, r'%s\s*: ok=%d\s+changed=0\s+unreachable=0\s+failed=1' % (pc, ok))

    def test_role_writes_the_settings_file_the_program_reads(self):
        template = os.path.join(COLLECTION, 'roles', 'ridorirozoraz', 'templates', 'settings.ini.j2')
        folder = tempfile.mkdtemp(prefix='ridor-ansible-')
        self.addCleanup(shutil.rmtree, folder)
        dest = os.path.join(folder, 'settings.ini')
        run = self.ansible('/usr/bin/ansible', 'localhost', '-m', 'ansible.builtin.template',
                           '-a', 'src=%s dest=%s' % (template, dest),
                           '-e', 'ridorirozoraz_mirror_url=https://mirror.office.example/durorir',
                           '-e', 'ansible_python_interpreter=/usr/bin/python3')
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(dest) as f:
            lines = [line for line in f.read().splitlines() if line and not line.startswith('#')]
        self.assertEqual(lines, ['[mirror]', 'url = https://mirror.office.example/durorir'])


@NEEDS_ANSIBLE
class UpdateModule(unittest.TestCase):
    """ridorirozoraz_update against the stand-in command line."""

    def update(self, args, scenario, **kw):
        return run_module(self, 'ridorirozoraz_update', dict(args, accept_license=args.get('accept_license', True)),
                          scenario, **kw)

    def test_command_line_per_option(self):
        installed = step('install', 0, devices=[], items=[], results=[])
        offered = step('updates', 0, devices=[V100_DEVICE], items=OFFERED)
        cases = [
            ({}, False, ['install', '--json', '--accept-license']),
            ({'model': 'V100'}, False, ['install', '--json', '--model=V100', '--accept-license']),
            ({'address': '192.0.2.30'}, False, ['install', '--json', '--address=192.0.2.30', '--accept-license']),
            ({'items': ['V100 Scanner Driver', 'Durorir Scan Tool']}, False,
             ['install', '--json', '--items=V100 Scanner Driver,Durorir Scan Tool', '--accept-license']),
            ({'all_items': True, 'reinstall': True}, False,
             ['install', '--json', '--all', '--reinstall', '--accept-license']),
            # A value that looks like an option stays the option's value.
            ({'model': '--all'}, False, ['install', '--json', '--model=--all', '--accept-license']),
            # Check mode asks only what is offered: never install, never the licence.
            ({'model': 'V100', 'items': ['Card Reader'], 'reinstall': True}, True,
             ['updates', '--json', '--model=V100']),
            ({'address': '192.0.2.30', 'all_items': True}, True, ['updates', '--json', '--address=192.0.2.30']),
        ]
        for args, check, argv in cases:
            with self.subTest(args=args, check=check):
                outcome, calls = self.update(args, dict(installed, **offered), check=check)
                self.assertFalse(outcome.get('failed'), outcome)
                self.assertEqual(calls, [argv])
                self.assertEqual(outcome['cmd'][1:], argv)

    def test_refused_before_running_anything(self):
        cases = [
            ({'accept_license': False}, 'accept_license must be true'),
            ({'model': 'V100', 'address': '192.0.2.30'}, 'mutually exclusive: model|address'),
            ({'items': ['Card Reader'], 'all_items': True}, 'mutually exclusive: items|all_items'),
            ({'items': ['Driver,Tool']}, 'must not be empty nor contain a comma'),
            ({'items': ['']}, 'must not be empty nor contain a comma'),
            ({'timeout': 0}, 'timeout must be a positive'),
        ]
        scenario = dict(step('install', 0, results=[]), **step('updates', 0, items=[]))
        for args, message in cases:
            for check in (False, True):
                with self.subTest(args=args, check=check):
                    outcome, calls = self.update(args, scenario, check=check)
                    self.assertTrue(outcome['failed'])
                    self.assertIn(message, outcome['msg'])
                    self.assertEqual(calls, [])

    def test_exit_codes(self):
        driver_installed = result('V100 Scanner Driver', '1.20', 'installed')
        tool_failed = result('Durorir Scan Tool', '3.2', 'download-failed', error='the connection was reset')
        tool_refused = result('Durorir Scan Tool', '3.2', 'refused', error='the signature does not match')
        unchanged = result('Card Reader', '2.0', 'unchanged')
        # (exit code, the document's extra keys, failed, changed, expected msg)
        cases = [
            (0, {'results': [driver_installed, unchanged]}, False, True,
             'V100 / V100 Scanner Driver: installed; V100 / Card Reader: unchanged'),
            (0, {'results': [unchanged]}, False, False, 'V100 / Card Reader: unchanged'),
            (3, {'error': 'no device found', 'devices': []}, False, False, 'no device found'),
            (1, {'error': 'the vendor\'s service cannot be reached'}, True, False,
             'the vendor\'s service cannot be reached'),
            (1, {'error': 'the settings file /etc/ridorirozoraz/settings.ini: line 3: unknown key "proxy"'}, True,
             False, 'the settings file /etc/ridorirozoraz/settings.ini: line 3: unknown key "proxy"'),
            (4, {'results': [driver_installed, tool_failed]}, True, True,
             'V100 / Durorir Scan Tool: download-failed (the connection was reset)'),
            (5, {'results': [unchanged, tool_refused]}, True, False,
             'V100 / Durorir Scan Tool: refused (the signature does not match)'),
            (64, {'error': 'no device offers the item "Scanner Tool"'}, True, False,
             'no device offers the item "Scanner Tool"'),
            (75, {'error': 'another RidorirOzoraz is running'}, True, False, 'another RidorirOzoraz is running'),
            (130, {'results': [result('V100 Scanner Driver', '1.20', 'cancelled')]}, True, False,
             'V100 / V100 Scanner Driver: cancelled'),
        ]
        for rc, keys, failed, changed, msg in cases:
            with self.subTest(rc=rc, keys=keys):
                doc = dict({'devices': [V100_DEVICE], 'items': OFFERED}, **keys)
                outcome, _ = self.update({}, step('install', rc, **doc))
                self.assertEqual(bool(outcome.get('failed')), failed, outcome)
                self.assertEqual(outcome['changed'], changed)
                self.assertEqual(outcome['msg'], msg)
                self.assertEqual(outcome['exit_code'], rc)
                self.assertEqual(outcome['devices'], doc['devices'])
                self.assertEqual(outcome['items'], doc['items'])
                self.assertEqual(outcome['results'], doc.get('results', []))

    def test_failure_without_a_message_names_the_exit_code_and_stderr(self):
        scenario = {'install': {'rc': 1, 'document': document('install', 1),
                                'stderr': 'ridorirozoraz-cli: disk full\n'}}
        outcome, _ = self.update({}, scenario)
        self.assertTrue(outcome['failed'])
        self.assertEqual(outcome['msg'],
                         'ridorirozoraz-cli install ended with exit code 1: ridorirozoraz-cli: disk full')

    def test_check_mode_reports_pending_and_installs_nothing(self):
        named = [DRIVER['name'], CURRENT['name']]
        # (options, the names pending)
        cases = [
            ({}, [DRIVER['name']]),
            ({'all_items': True}, [DRIVER['name'], TOOL['name']]),
            ({'items': named}, [DRIVER['name']]),
            ({'items': [CURRENT['name']]}, []),
            ({'items': named, 'reinstall': True}, named),
            ({'all_items': True, 'reinstall': True}, [i['name'] for i in OFFERED]),
        ]
        for rc in (0, 2):
            for args, pending in cases:
                with self.subTest(args=args, rc=rc):
                    outcome, calls = self.update(args, step('updates', rc, devices=[V100_DEVICE], items=OFFERED),
                                                 check=True)
                    self.assertFalse(outcome.get('failed'), outcome)
                    self.assertEqual([c[0] for c in calls], ['updates'])
                    self.assertEqual([i['name'] for i in outcome['pending']], pending)
                    self.assertEqual(outcome['changed'], bool(pending))
                    self.assertEqual(outcome['results'], [])
                    self.assertEqual(outcome['items'], OFFERED)

    def test_check_mode_outcomes(self):
        # (scenario, options, failed, msg)
        cases = [
            (step('updates', 3, error='no device found', devices=[]), {}, False, 'no device found'),
            (step('updates', 2, devices=[V100_DEVICE], items=OFFERED), {'items': ['Scanner Tool', 'Zebra']}, True,
             'no device offers: Scanner Tool, Zebra'),
            (step('updates', 1, error='the vendor\'s service cannot be reached'), {}, True,
             'the vendor\'s service cannot be reached'),
            (step('updates', 75, error='another RidorirOzoraz is running'), {}, True,
             'another RidorirOzoraz is running'),
        ]
        for scenario, args, failed, msg in cases:
            with self.subTest(msg=msg):
                outcome, calls = self.update(args, scenario, check=True)
                self.assertEqual(bool(outcome.get('failed')), failed, outcome)
                self.assertFalse(outcome['changed'])
                self.assertEqual(outcome['msg'], msg)
                self.assertEqual([c[0] for c in calls], ['updates'])

    def test_diff_shows_installed_before_and_offered_after(self):
        check, _ = self.update({'all_items': True}, step('updates', 2, devices=[V100_DEVICE], items=OFFERED),
                               check=True, diff=True)
        self.assertEqual(check['diff']['before'],
                         'V100 / V100 Scanner Driver: 1.10\nV100 / Durorir Scan Tool: not installed\n')
        self.assertEqual(check['diff']['after'], 'V100 / V100 Scanner Driver: 1.20\nV100 / Durorir Scan Tool: 3.2\n')
        run, _ = self.update({'all_items': True}, step(
            'install', 4, devices=[V100_DEVICE], items=OFFERED,
            results=[result('V100 Scanner Driver', '1.20', 'installed'),
                     result('Durorir Scan Tool', '3.2', 'install-failed'),
                     result('Card Reader', '2.0', 'unchanged')]), diff=True)
        # Only what this run installed.
        self.assertEqual(run['diff']['before'], 'V100 / V100 Scanner Driver: 1.10\n')
        self.assertEqual(run['diff']['after'], 'V100 / V100 Scanner Driver: 1.20\n')
        quiet, _ = self.update({}, step('install', 0, devices=[V100_DEVICE], items=OFFERED,
                                        results=[result('V100 Scanner Driver', '1.20', 'installed')]))
        self.assertNotIn('diff', quiet)

    def test_hostile_output_fails_cleanly(self):
        esc = '\x1b]0;owned\x07\x1b[2J'
        # (stand-in's step, the start of the message)
        cases = [
            ({'rc': 0, 'raw': 'Installed everything.\n'}, 'ridorirozoraz-cli printed no JSON document'),
            ({'rc': 0, 'raw': ''}, 'ridorirozoraz-cli printed no JSON document (nothing on standard output)'),
            ({'rc': 0, 'raw': esc + '\x00\x08 {"schema": 1}' + esc, 'stderr': esc + 'ridorirozoraz-cli: ' + esc},
             'ridorirozoraz-cli printed no JSON document'),
            ({'rc': 0, 'raw': '{"schema": 1, "command": "install", "error": "\xff\xfe"}'},
             'ridorirozoraz-cli printed no JSON document (not UTF-8)'),
            ({'rc': 0, 'repeat': ['x' * 65536, 100]}, 'ridorirozoraz-cli printed more than 4194304 bytes'),
            ({'rc': 0, 'repeat': ['[', 100000]}, 'ridorirozoraz-cli printed no JSON document'),
            ({'rc': 0, 'raw': '{"schema": 1, "command": "install", "exit_code": NaN}'},
             'ridorirozoraz-cli printed no JSON document'),
            ({'rc': 0, 'raw': '[1, 2]'}, 'ridorirozoraz-cli printed no JSON object'),
            ({'rc': 0, 'document': document('updates', 0)}, 'ridorirozoraz-cli printed a document of another kind'),
            ({'rc': 0, 'document': document('install', 0, results='all fine')},
             'ridorirozoraz-cli printed a document whose "results" is not a list'),
            ({'rc': 0, 'document': document('install', 0, results=['installed'])},
             'ridorirozoraz-cli printed a document with a "results" entry that is not an object'),
            ({'rc': 0, 'document': document('install', 0, results=[dict(result('A', '1', 'installed'), status=1)])},
             'ridorirozoraz-cli printed a document whose results.status has the wrong type'),
            ({'rc': 1, 'document': document('install', 1, error=['x'])},
             'ridorirozoraz-cli printed a document whose "error" is not text'),
        ]
        for hostile, start in cases:
            with self.subTest(step=str(hostile)[:120]):
                outcome, _ = self.update({}, {'install': hostile})
                self.assertTrue(outcome['failed'])
                self.assertFalse(outcome['changed'])
                self.assertTrue(outcome['msg'].startswith(start), outcome['msg'])
                self.assertLess(len(outcome['msg']), 2000)
                self.assertEqual([c for c in outcome['msg'] if c in CONTROL_CHARACTERS], [])
                self.assertEqual(outcome['results'], [])

    def test_control_characters_in_a_document_never_reach_the_controller(self):
        esc = '\x1b]0;owned\x07\x1b[2J\u202e'
        doc = {'devices': [dict(V100_DEVICE, serial=esc)], 'items': [dict(DRIVER, name='Driver' + esc)],
               'results': [result('Driver' + esc, '1.20', 'download-failed', error='reset' + esc)]}
        for keys in ({'error': 'the vendor ' + esc + 'failed'}, {}):
            with self.subTest(keys=keys):
                outcome, _ = self.update({}, step('install', 1, **dict(doc, **keys)))
                self.assertTrue(outcome['failed'])
                text = json.dumps(outcome, ensure_ascii=False)
                self.assertEqual([c for c in text if c in CONTROL_CHARACTERS + ['\u202e']], [])
                self.assertIn('\ufffd', outcome['msg'])

    def test_time_limit_stops_the_command_line_with_its_cancel(self):
        started = time.monotonic()
        slow = {'install': {'rc': 0, 'sleep': 60, 'document': document('install', 0)}}
        outcome, calls = self.update({'timeout': 1}, slow)
        self.assertTrue(outcome['failed'])
        self.assertEqual(outcome['msg'], 'ridorirozoraz-cli install did not finish within 1 s and was stopped')
        # SIGTERM reached it (its own cancel), well before its 60 s were up.
        self.assertEqual(calls[1:], ['terminated'])
        self.assertLess(time.monotonic() - started, 50)

    def test_a_process_left_holding_the_output_is_not_waited_for(self):
        doc = document('install', 0, devices=[V100_DEVICE], items=[DRIVER],
                       results=[result('V100 Scanner Driver', '1.20', 'installed')])
        scenario = {'install': {'rc': 0, 'document': doc, 'linger': 300}}
        outcome, calls = self.update({'timeout': 60}, scenario)
        helpers = [c['helper'] for c in calls if isinstance(c, dict)]
        for pid in helpers:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(len(helpers), 1)
        self.assertFalse(outcome.get('failed'), outcome)
        self.assertTrue(outcome['changed'])

    def test_missing_command_line(self):
        outcome = run_module(self, 'ridorirozoraz_update',
                             {'accept_license': True, 'cli': '/nonexistent/ridorirozoraz-cli'}, {})[0]
        self.assertTrue(outcome['failed'])


def overlay_problem():
    """Why the role cannot run in a throwaway overlay of this machine here,
    or None when it can."""
    if os.geteuid() != 0:
        return 'needs root (a private overlay of /)'
    if not shutil.which('unshare') or not shutil.which('dpkg-deb') or not shutil.which('openssl'):
        return 'needs unshare, dpkg-deb and openssl'
    probe = tempfile.mkdtemp(prefix='ridor-ansible-probe-')
    try:
        run = subprocess.run(['unshare', '-m', '--propagation', 'private', 'sh', '-c',
                              'mount -t tmpfs tmpfs "$0" && mkdir "$0/u" "$0/w" "$0/r" && '
                              'mount -t overlay overlay -o lowerdir=/,upperdir="$0/u",workdir="$0/w" "$0/r"', probe],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    finally:
        os.rmdir(probe)
    return None if run.returncode == 0 else 'needs a private overlay of / (%s)' % run.stdout.strip()


@NEEDS_ANSIBLE
class RoleOnAPc(unittest.TestCase):
    """The role and the example playbook for real on a throwaway copy of this
    machine (tests/ansible/overlay_root.sh), with a package that carries the
    stand-in command line: installed from the file with apt, the CA and the
    settings file in place, the update run; a second run changes nothing;
    check mode only asks."""

    def setUp(self):
        problem = overlay_problem()
        if problem:
            self.skipTest(problem)

    def make_package(self, folder, scenario):
        tree = os.path.join(folder, 'tree')
        program = os.path.join(tree, 'opt', 'durorir', 'RidorirOzoraz')
        os.makedirs(os.path.join(tree, 'DEBIAN'))
        os.makedirs(program)
        with open(os.path.join(tree, 'DEBIAN', 'control'), 'w') as f:
            f.write('Package: ridorirozoraz\nVersion: 9.9.9\nArchitecture: all\nMaintainer: Test <test@example.com>\n'
                    'Description: stand-in with the fake command line\n')
        shutil.copy(os.path.join(HERE, 'fake_cli.py'), os.path.join(program, 'ridorirozoraz-cli'))
        os.chmod(os.path.join(program, 'ridorirozoraz-cli'), 0o755)
        with open(os.path.join(program, 'scenario.json'), 'w') as f:
            json.dump(scenario, f)
        deb = os.path.join(folder, 'ridorirozoraz_9.9.9_all.deb')
        subprocess.run(['dpkg-deb', '--root-owner-group', '--build', tree, deb], check=True, stdout=subprocess.PIPE)
        shutil.rmtree(tree)

    def test_role_installs_configures_updates_and_a_second_run_changes_nothing(self):
        driver = item('V100 Scanner Driver', '1.20', installed=None, default=True)
        now = dict(driver, installed_version='1.20', up_to_date=True)
        newer = dict(driver, version='1.30', installed_version='1.20', up_to_date=False)
        scenario = {
            'install': [
                {'rc': 0, 'document': document('install', 0, devices=[V100_DEVICE], items=[driver],
                                               results=[result('V100 Scanner Driver', '1.20', 'installed')])},
                {'rc': 0, 'document': document('install', 0, devices=[V100_DEVICE], items=[now],
                                               results=[result('V100 Scanner Driver', '1.20', 'unchanged')])},
            ],
            'updates': {'rc': 2, 'document': document('updates', 2, devices=[V100_DEVICE], items=[newer])},
        }
        io = tempfile.mkdtemp(prefix='ridor-ansible-io-')
        layer = tempfile.mkdtemp(prefix='ridor-ansible-layer-')
        self.addCleanup(shutil.rmtree, io)
        self.addCleanup(os.rmdir, layer)
        self.make_package(io, scenario)
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
                        '-keyout', os.path.join(io, 'office-ca.key'), '-out', os.path.join(io, 'office-ca.pem'),
                        '-subj', '/CN=Office CA for the role test', '-days', '2'],
                       check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(os.path.join(io, 'inventory.ini'), 'w') as f:
            f.write('[ridorirozoraz_pcs]\npc1 ansible_connection=local\n[ridorirozoraz_pcs:vars]\n'
                    'ansible_python_interpreter=/usr/bin/python3\n'
                    'ridorirozoraz_package_file=/tmp/io/ridorirozoraz_9.9.9_all.deb\n'
                    'ridorirozoraz_ca_file=/tmp/io/office-ca.pem\n'
                    'ridorirozoraz_mirror_url=https://mirror.office.example/durorir\n'
                    'ridorirozoraz_accept_license=true\n')
        inside = '''
cd /tmp/io
export ANSIBLE_COLLECTIONS_PATH=/tmp/repo ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=/tmp/ansible-local
play() { ansible-playbook -i inventory.ini durorir.ridorirozoraz.update "$@"; }
play >first.out 2>&1; echo $? >first.rc
play >second.out 2>&1; echo $? >second.rc
play --check --diff >check.out 2>&1; echo $? >check.rc
stat -c '%a %U %G %F' /etc/ridorirozoraz /etc/ridorirozoraz/settings.ini \
  /usr/local/share/ca-certificates/ridorirozoraz-mirror-ca.crt >stat.txt
cp /etc/ridorirozoraz/settings.ini /etc/ssl/certs/ca-certificates.crt \
  /opt/durorir/RidorirOzoraz/calls.jsonl .
dpkg-query -W -f '${Status} ${Version}' ridorirozoraz >dpkg.txt
'''
        host_had_settings = os.path.exists('/etc/ridorirozoraz')
        run = subprocess.run(['unshare', '-m', '--propagation', 'private', 'bash',
                              os.path.join(HERE, 'overlay_root.sh'), layer, REPO, io, 'bash', '-c', inside],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout)

        def read(name):
            with open(os.path.join(io, name)) as f:
                return f.read()

        def recap(name):
            return re.search(r'pc1\s*: ok=\d+\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)', read(name)).groups()

        first = read('first.out')
        self.assertEqual(read('first.rc').strip(), '0', first)
        self.assertIn('"msg": "pc1: changed: V100 / V100 Scanner Driver: installed"', first)
        self.assertEqual(recap('first.out')[1:], ('0', '0'))
        second = read('second.out')
        self.assertEqual(read('second.rc').strip(), '0', second)
        self.assertIn('"msg": "pc1: ok: V100 / V100 Scanner Driver: unchanged"', second)
        self.assertEqual(recap('second.out'), ('0', '0', '0'))
        check = read('check.out')
        self.assertEqual(read('check.rc').strip(), '0', check)
        self.assertIn('"msg": "pc1: changed: would install: V100 / V100 Scanner Driver"', check)
        self.assertIn('-V100 / V100 Scanner Driver: 1.20\n+V100 / V100 Scanner Driver: 1.30', check)
        # Only the update reports a change in check mode: package, CA and
        # settings file are as the first run left them.
        self.assertEqual(recap('check.out'), ('1', '0', '0'))
        self.assertEqual([json.loads(line) for line in read('calls.jsonl').splitlines()],
                         [['install', '--json', '--accept-license']] * 2 + [['updates', '--json']])
        self.assertEqual(read('stat.txt').splitlines(),
                         ['755 root root directory', '644 root root regular file', '644 root root regular file'])
        self.assertEqual([line for line in read('settings.ini').splitlines() if line and not line.startswith('#')],
                         ['[mirror]', 'url = https://mirror.office.example/durorir'])
        ca_body = ''.join(read('office-ca.pem').split('-----')[2].split())
        self.assertIn(ca_body, ''.join(read('ca-certificates.crt').split()))
        self.assertEqual(read('dpkg.txt'), 'install ok installed 9.9.9')
        self.assertEqual(os.path.exists('/etc/ridorirozoraz'), host_had_settings)


@NEEDS_ANSIBLE
class FactsModule(unittest.TestCase):
    """ridorirozoraz_facts against the stand-in command line."""

    HISTORY = [{'model': 'V100', 'item': 'V100 Scanner Driver', 'version': '1.20',
                'url': 'https://downloads.durorir.example/V100.zip', 'sha256': '00' * 32, 'ran': ['setup.exe -s'],
                'exit_status': 0, 'time': '2026-12-17T07:00:00Z', 'result': 'installed'}]

    def test_devices_and_history(self):
        # (devices step, history step, failed, expected facts or message)
        cases = [
            (step('devices', 0, devices=[V100_DEVICE]), step('history', 0, history=self.HISTORY), False,
             {'devices': [V100_DEVICE], 'history': self.HISTORY}),
            (step('devices', 3, error='no device found', devices=[]), step('history', 0, history=[]), False,
             {'devices': [], 'history': []}),
            (step('devices', 0, devices=[]),
             step('history', 0, history=[], problem='the record was damaged and kept aside at /var/lib/x'), False,
             {'devices': [], 'history': [], 'problem': 'the record was damaged and kept aside at /var/lib/x'}),
            (step('devices', 77, error='must be run as root'), step('history', 0, history=[]), True,
             'must be run as root'),
            (step('devices', 0, devices=[]), {'history': {'rc': 0, 'raw': 'not json'}}, True,
             'ridorirozoraz-cli printed no JSON document'),
        ]
        for devices, history, failed, expected in cases:
            with self.subTest(expected=expected):
                for check in (False, True):
                    outcome, calls = run_module(self, 'ridorirozoraz_facts', {}, dict(devices, **history), check=check)
                    self.assertFalse(outcome['changed'])
                    self.assertEqual(bool(outcome.get('failed')), failed, outcome)
                    if failed:
                        self.assertTrue(outcome['msg'].startswith(expected), outcome['msg'])
                    else:
                        self.assertEqual(outcome['ansible_facts'], {'ridorirozoraz': expected})
                        self.assertEqual(calls, [['devices', '--json'], ['history', '--json']])


if __name__ == '__main__':
    if sys.executable != PYTHON and os.path.exists(PYTHON):
        print('note: run with %s, whose site-packages hold ansible-core' % PYTHON)
    unittest.main()
