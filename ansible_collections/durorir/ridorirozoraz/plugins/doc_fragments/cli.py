# -*- coding: utf-8 -*-
# Copyright: Durorir RidorirOzoraz developers
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # What both modules share: they drive the same command line through
    # module_utils/ridorirozoraz_cli.py.
    DOCUMENTATION = r'''
options:
  cli:
    description:
      - Path of the command line on the managed PC.
    type: path
    default: /opt/durorir/RidorirOzoraz/ridorirozoraz-cli
notes:
  - Runs on the managed PC with its Python 3 and the standard library only.
  - The command line needs root, so the task needs C(become) unless Ansible connects as root.
  - The command line's output is read as untrusted input; more than 4 MiB, output that is not its JSON
    document, or a document of another shape fails the task.
author:
  - Durorir RidorirOzoraz developers
'''
