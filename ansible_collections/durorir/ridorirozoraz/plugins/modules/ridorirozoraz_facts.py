#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: Durorir RidorirOzoraz developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: ridorirozoraz_facts
short_description: The Durorir devices a PC finds and its RidorirOzoraz install record, as facts
version_added: "1.0.0"
description:
  - Runs C(ridorirozoraz-cli devices --json) (the full device search of the program's selection dialog) and
    C(ridorirozoraz-cli history --json) (the PC's install record, oldest entry first) on the managed PC and
    returns both as the fact C(ridorirozoraz), for inventories and reports.
  - Changes nothing; a PC without any device gives an empty C(devices) list.
extends_documentation_fragment:
  - durorir.ridorirozoraz.cli
options:
  timeout:
    description:
      - Seconds each of the two runs may take; past them it is stopped and the task fails.
    type: int
    default: 600
seealso:
  - module: durorir.ridorirozoraz.ridorirozoraz_update
attributes:
  check_mode:
    support: full
    description: Both runs only read; they run in check mode too.
  facts:
    support: full
    description: Sets C(ansible_facts.ridorirozoraz).
'''

EXAMPLES = r'''
- name: Read the devices and the install record of every PC
  durorir.ridorirozoraz.ridorirozoraz_facts:
  become: true

- name: List the PCs that have a V100
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} has a V100"
  when: ansible_facts.ridorirozoraz.devices | selectattr('model', 'equalto', 'V100') | list | length > 0

- name: Show what was installed last
  ansible.builtin.debug:
    msg: "{{ (ansible_facts.ridorirozoraz.history | last) if ansible_facts.ridorirozoraz.history else 'nothing' }}"
'''

RETURN = r'''
ansible_facts:
  description: The facts set by the module.
  returned: success
  type: complex
  contains:
    ridorirozoraz:
      description: The devices and the install record.
      returned: success
      type: complex
      contains:
        devices:
          description:
            - One entry per device found, with C(connection) (C(usb) or C(network)), C(kind), C(vendor),
              C(model), C(serial) and C(address) (empty for USB).
          returned: success
          type: list
          elements: dict
          sample: [{"connection": "network", "kind": "printer", "vendor": "Durorir", "model": "P300",
                    "serial": "", "address": "192.0.2.30"}]
        history:
          description:
            - The install record, oldest entry first, with C(model), C(item), C(version), C(url), C(sha256),
              C(ran), C(exit_status), C(time) (UTC) and C(result).
          returned: success
          type: list
          elements: dict
          sample: [{"model": "V100", "item": "V100 Scanner Driver", "version": "1.20",
                    "url": "https://downloads.durorir.example/drivers/V100_Scanner_Driver_V1.20.zip",
                    "sha256": "5f0c...", "ran": ["setup.exe -s"], "exit_status": 0,
                    "time": "2026-01-05T10:00:00Z", "result": "installed"}]
        problem:
          description: Set when the record was damaged; the command line kept it aside and began a new one.
          returned: when the record was damaged
          type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.durorir.ridorirozoraz.plugins.module_utils.ridorirozoraz_cli import (
    DEFAULT_CLI, EXIT_NO_DEVICE, EXIT_OK, CliError, build_argv, failure_message, run_cli)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            cli=dict(type='path', default=DEFAULT_CLI),
            timeout=dict(type='int', default=600),
        ),
        supports_check_mode=True,
    )
    cli = module.params['cli']
    timeout = module.params['timeout']
    if timeout <= 0:
        module.fail_json(changed=False, msg='timeout must be a positive number of seconds')
    facts = {}
    try:
        devices = run_cli(build_argv(cli, 'devices'), timeout)
        if devices.rc not in (EXIT_OK, EXIT_NO_DEVICE):
            module.fail_json(changed=False, msg=failure_message(devices), exit_code=devices.rc)
        facts['devices'] = devices.entries('devices')
        history = run_cli(build_argv(cli, 'history'), timeout)
        if history.rc != EXIT_OK:
            module.fail_json(changed=False, msg=failure_message(history), exit_code=history.rc)
        facts['history'] = history.entries('history')
        if history.document.get('problem'):
            facts['problem'] = str(history.document['problem'])
    except CliError as e:
        module.fail_json(changed=False, msg=str(e))
    module.exit_json(changed=False, ansible_facts={'ridorirozoraz': facts})


if __name__ == '__main__':
    main()
