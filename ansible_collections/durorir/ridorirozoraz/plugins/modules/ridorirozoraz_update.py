#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Durorir RidorirOzoraz developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: ridorirozoraz_update
short_description: Install the Durorir drivers and tools offered for the devices a PC finds
version_added: "1.0.0"
description:
  - Runs C(ridorirozoraz-cli install --accept-license --json) on the managed PC, the unattended form of
    RidorirOzoraz, which finds the Durorir scanners and printers attached to or near the PC, reads the
    vendor's catalogue for each, downloads the offered packages, checks their signatures and installs them
    (a network printer also gets its print queue). Every outcome is written to the PC's install record.
  - An item already installed in the offered version is left alone, so a second run changes nothing.
  - When the administrator's settings file (C(/etc/ridorirozoraz/settings.ini)) names a mirror, the catalogues
    and packages come from that mirror; the signature and publisher checks still decide what runs.
  - In check mode the module runs C(ridorirozoraz-cli updates --json) instead, reports the items that would be
    installed in C(pending) and installs nothing.
  - In diff mode it shows, per item, the installed version before and the offered version after.
extends_documentation_fragment:
  - durorir.ridorirozoraz.cli
options:
  model:
    description:
      - The device as the program's C(PRODUCT:) setting names it, for example C(V100). No device search runs.
      - Mutually exclusive with C(address). With neither, every device the search finds is updated.
    type: str
  address:
    description:
      - The IPv4 address of a network device (dotted form), searched as the program's typed-address search does;
        a printer there gets its print queue.
      - Mutually exclusive with C(model).
    type: str
  items:
    description:
      - The names of the items to install, as C(ridorirozoraz-cli updates) lists them.
      - A name no device offers fails the task and installs nothing. Names cannot contain a comma.
      - Mutually exclusive with C(all_items). With neither, the default selection (the driver) is installed.
    type: list
    elements: str
  all_items:
    description:
      - Install every item on offer.
      - Mutually exclusive with C(items).
    type: bool
    default: false
  accept_license:
    description:
      - Accepts the licence agreement that the program's dialog shows first. Must be C(true); with C(false) the
        task fails before anything runs.
    type: bool
    required: true
  reinstall:
    description:
      - Download and install the selected items even when the install record shows their version installed.
    type: bool
    default: false
  timeout:
    description:
      - Seconds the command line may run. Past them it is stopped with SIGTERM, its own cancel (the current
        download ends and no installer starts after it), and the task fails.
    type: int
    default: 3600
notes:
  - The exit codes of the command line are mapped as follows. C(0) is success; C(3) (no device found) is
    success with C(changed=false) and C(msg) C(no device found); every other code (C(1) failure, C(4) some
    items failed, C(5) an installer refused by the signature check, C(64) usage, C(75) another updater is
    running, C(77) not root, C(130) interrupted) fails the task with the command line's message.
seealso:
  - module: durorir.ridorirozoraz.ridorirozoraz_facts
attributes:
  check_mode:
    support: full
    description: Runs C(updates) instead of C(install); nothing is downloaded or installed.
  diff_mode:
    support: full
    description: Before is each selected item's installed version, after the version offered.
'''

EXAMPLES = r'''
- name: Install the default selection for every device each PC finds
  durorir.ridorirozoraz.ridorirozoraz_update:
    accept_license: true
  become: true
  register: ridorirozoraz_result

- name: Install every item offered for the V100 scanner, even the ones already installed
  durorir.ridorirozoraz.ridorirozoraz_update:
    model: V100
    all_items: true
    reinstall: true
    accept_license: true
  become: true

- name: Install two named items for the network printer at 192.0.2.30 (and make its print queue)
  durorir.ridorirozoraz.ridorirozoraz_update:
    address: 192.0.2.30
    items:
      - P300 Printer Driver
      - Durorir Scan Tool
    accept_license: true
  become: true

- name: Only tell what would be installed
  durorir.ridorirozoraz.ridorirozoraz_update:
    accept_license: true
  become: true
  check_mode: true
  register: ridorirozoraz_pending

- name: Show it
  ansible.builtin.debug:
    msg: "{{ ridorirozoraz_pending.pending | map(attribute='name') | list }}"
'''

RETURN = r'''
msg:
  description: What happened, in one line; on a failure the command line's message or the failed items.
  returned: always
  type: str
  sample: "V100 / V100 Scanner Driver: installed"
devices:
  description: The devices found (or named), as the command line's C(devices) list.
  returned: always
  type: list
  elements: dict
  sample: [{"connection": "usb", "kind": "scanner", "vendor": "Durorir", "model": "V100", "serial": "A1",
            "address": ""}]
items:
  description:
    - The items offered for those devices, with the version installed before this run
      (C(installed_version), null when none) and whether it is up to date.
  returned: always
  type: list
  elements: dict
  sample: [{"model": "V100", "name": "V100 Scanner Driver", "version": "1.20", "size": "0.01",
            "recipe": "driver", "queue": "", "default": true, "installed_version": null, "up_to_date": false}]
results:
  description:
    - One result per selected item. C(status) is C(installed), C(unchanged), C(install-failed),
      C(download-failed), C(refused) (the installer failed the signature check and never ran),
      C(cancelled) or C(pending).
    - Empty in check mode.
  returned: always
  type: list
  elements: dict
  sample: [{"model": "V100", "name": "V100 Scanner Driver", "version": "1.20", "status": "installed",
            "bytes": 7979, "seconds": 0.18, "error": "", "ran": ["/tmp/RidorirOzoraz/.../setup.exe -s"],
            "exit_status": 0, "queue": ""}]
pending:
  description: The selected items that are not up to date (all of them with C(reinstall)), which a run would install.
  returned: check mode
  type: list
  elements: dict
  sample: [{"model": "V100", "name": "V100 Scanner Driver", "version": "1.20", "installed_version": "1.10",
            "up_to_date": false, "default": true}]
exit_code:
  description: The exit code of the command line.
  returned: when the command line ran and printed its document
  type: int
  sample: 0
cmd:
  description: The command line that was run.
  returned: when the command line ran
  type: list
  elements: str
  sample: ["/opt/durorir/RidorirOzoraz/ridorirozoraz-cli", "install", "--json", "--accept-license"]
stderr:
  description: The end of the command line's standard error (diagnostics), control characters replaced.
  returned: when the command line ran and printed its document
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.durorir.ridorirozoraz.plugins.module_utils.ridorirozoraz_cli import (
    DEFAULT_CLI, EXIT_NO_DEVICE, EXIT_OK, EXIT_UPDATES_AVAILABLE, CliError, build_argv, failure_message,
    run_cli)


def _item_key(entry):
    return (entry.get('model', ''), entry.get('name', ''))


def _version_line(entry, version):
    return '%s / %s: %s\n' % (entry.get('model', ''), entry.get('name', ''), version or 'not installed')


def _diff(before_entries, after_entries):
    return {
        'before_header': 'installed versions',
        'after_header': 'offered versions',
        'before': ''.join(_version_line(e, e.get('installed_version')) for e in before_entries),
        'after': ''.join(_version_line(e, e.get('version')) for e in after_entries),
    }


def _check_options(module):
    """Refuses, before anything runs, what the command line would refuse."""
    p = module.params

    def refuse(msg):
        module.fail_json(changed=False, msg=msg, devices=[], items=[], results=[])

    if not p['accept_license']:
        refuse('accept_license must be true: the licence agreement of the Durorir packages has to be accepted '
               'before anything is installed')
    if p['model'] and p['address']:
        refuse('parameters are mutually exclusive: model|address')
    if p['items'] and p['all_items']:
        refuse('parameters are mutually exclusive: items|all_items')
    for name in p['items'] or []:
        if not name or ',' in name:
            refuse('an item name must not be empty nor contain a comma: %r' % name)
    if p['timeout'] <= 0:
        refuse('timeout must be a positive number of seconds')


def _selected(params, items):
    if params['items']:
        names = set(params['items'])
        return [i for i in items if i.get('name') in names]
    if params['all_items']:
        return list(items)
    return [i for i in items if i.get('default')]


def _check_mode(module, argv, outcome):
    p = module.params
    run = run_cli(argv, p['timeout'])
    outcome.update(devices=run.entries('devices'), items=run.entries('items'), exit_code=run.rc,
                   stderr=run.stderr, pending=[])
    if run.rc == EXIT_NO_DEVICE:
        module.exit_json(msg='no device found', **outcome)
    if run.rc not in (EXIT_OK, EXIT_UPDATES_AVAILABLE):
        module.fail_json(msg=failure_message(run), **outcome)
    items = run.entries('items')
    unknown = sorted(set(p['items'] or []) - set(i.get('name') for i in items))
    if unknown:
        module.fail_json(msg='no device offers: ' + ', '.join(unknown), **outcome)
    pending = [i for i in _selected(p, items) if p['reinstall'] or not i.get('up_to_date')]
    outcome.update(pending=pending, changed=bool(pending))
    if module._diff:
        outcome['diff'] = _diff(pending, pending)
    msg = ('would install: ' + ', '.join('%s / %s' % _item_key(i) for i in pending)) if pending \
        else 'nothing to install'
    module.exit_json(msg=msg, **outcome)


def _install(module, argv, outcome):
    run = run_cli(argv, module.params['timeout'])
    results = run.entries('results')
    outcome.update(devices=run.entries('devices'), items=run.entries('items'), results=results, exit_code=run.rc,
                   stderr=run.stderr)
    installed = [r for r in results if r.get('status') == 'installed']
    if module._diff and installed:
        before = dict((_item_key(i), i) for i in run.entries('items'))
        outcome['diff'] = _diff([before.get(_item_key(r), dict(r, installed_version=None)) for r in installed],
                                installed)
    outcome['changed'] = bool(installed)
    if run.rc == EXIT_NO_DEVICE:
        module.exit_json(msg='no device found', **outcome)
    if run.rc != EXIT_OK:
        module.fail_json(msg=failure_message(run), **outcome)
    msg = '; '.join('%s / %s: %s' % (r.get('model', ''), r.get('name', ''), r.get('status', '')) for r in results)
    module.exit_json(msg=msg or 'nothing selected', **outcome)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            cli=dict(type='path', default=DEFAULT_CLI),
            model=dict(type='str'),
            address=dict(type='str'),
            items=dict(type='list', elements='str'),
            all_items=dict(type='bool', default=False),
            accept_license=dict(type='bool', required=True),
            reinstall=dict(type='bool', default=False),
            timeout=dict(type='int', default=3600),
        ),
        supports_check_mode=True,
    )
    _check_options(module)
    p = module.params
    if module.check_mode:
        argv = build_argv(p['cli'], 'updates', model=p['model'], address=p['address'])
    else:
        argv = build_argv(p['cli'], 'install', model=p['model'], address=p['address'], items=p['items'],
                          all_items=p['all_items'], reinstall=p['reinstall'], accept_license=True)
    outcome = dict(changed=False, cmd=argv, devices=[], items=[], results=[])
    try:
        if module.check_mode:
            _check_mode(module, argv, outcome)
        else:
            _install(module, argv, outcome)
    except CliError as e:
        module.fail_json(msg=str(e), **outcome)


if __name__ == '__main__':
    main()
