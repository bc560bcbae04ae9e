#pragma once

#include "platform/Process.h"

#include <QString>

#include <vector>

namespace ridor {

// The commands that let the program receive the inbound traffic of its own
// device discovery (the replies of the scanner and printer queries, SNMP and
// mDNS) through the firewall that is active on this machine: firewalld or ufw.
// Empty when neither is active (nothing then stands in the way). Linux
// firewalls filter by port, not by program, so executablePath only names the
// rules' owner. Blocks while it asks firewalld for its state. Any thread.
std::vector<ProcessCommand> FirewallRuleCommands(const QString& executablePath);

}  // namespace ridor
