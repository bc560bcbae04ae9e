#pragma once

#include "platform/Process.h"

#include <QString>

#include <vector>

namespace ridor {

// The rules named "RidorirOzoraz" that let the replies of the program's own
// device discovery through the packet filter that is active on this machine.
// Linux firewalls filter by address and port, not by program, so each rule
// admits only UDP from the local subnets (those of the up, non-loopback
// interfaces), from a device's reply port, to the local ports the discovery
// sockets bind (platform/DiscoveryPorts.h). Every rule is a runtime one:
//  - firewalld (running): rich rules of the default zone, never --permanent;
//  - ufw (enabled): ufw rules commented RidorirOzoraz (ufw keeps no runtime
//    rules, so they are taken away again when the program ends and by the
//    package's removal);
//  - otherwise nftables: when an input chain drops by policy, rules commented
//    "RidorirOzoraz" inserted at its head (an accept in a table of our own
//    would not stop another table's chain from dropping); gone at reboot.
// With none of these nothing stands in the way and no command is given.
// The queries block while they ask the tools for their state. Any thread; the
// answer reflects the calling thread's network namespace.

// The commands that take away the rules an earlier run left and add the ones
// for the current local subnets. executablePath only names the rules' owner.
std::vector<ProcessCommand> FirewallRuleCommands(const QString& executablePath);

// The commands that take away every rule the program added, including the
// source-port rules of older builds. Empty when there is nothing to take away.
std::vector<ProcessCommand> FirewallRemovalCommands();

}  // namespace ridor
