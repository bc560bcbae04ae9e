#pragma once

#include <cstdint>

namespace ridor {

// The UDP ports of the device discovery's replies: a device answers from
// peerPort to the port the query came from, and the discovery sockets bind
// one of localFirst..localLast so that the firewall rules (platform/Firewall.h)
// can admit exactly those ports and nothing else of the machine.
struct DiscoveryReplyPorts {
  std::uint16_t peerPort;
  std::uint16_t localFirst;
  std::uint16_t localLast;
};

// The mDNS client sockets take the first of these ports that is free on their
// address (below the kernel's ephemeral range, so no other program's
// automatic port takes it).
inline constexpr std::uint16_t kMdnsClientPortFirst = 5550;
inline constexpr std::uint16_t kMdnsClientPortLast = 5553;

// Scanner query (5549 to 5549), printer query (55555 to 55555) and the
// unicast answers to the mDNS query (5353 to the client ports). The SNMP GET
// is a unicast exchange that the packet filter's connection tracking admits
// as a reply, like any other outgoing request.
inline constexpr DiscoveryReplyPorts kDiscoveryReplyPorts[] = {
    {5549, 5549, 5549},
    {55555, 55555, 55555},
    {5353, kMdnsClientPortFirst, kMdnsClientPortLast},
};

}  // namespace ridor
