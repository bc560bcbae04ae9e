#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace ridor {

enum class AddressFamily { IPv4, IPv6 };

// One address of a local network interface.
struct LocalAddress {
  AddressFamily family = AddressFamily::IPv4;
  std::array<std::uint8_t, 16> bytes{};  // network byte order; IPv4 uses the first 4
  std::uint32_t scopeId = 0;             // IPv6 scope (interface index) of link-local addresses
  QString text;                          // numeric text: "10.0.0.7", "fe80::1"
  QString interfaceName;
  bool loopback = false;  // the interface is a loopback interface
  int prefixLength = -1;  // length of the on-link prefix (the netmask); -1 unknown
};

// The addresses of every interface that is up, IPv4 and IPv6, in the order
// the system lists the interfaces. Empty when the list cannot be had.
// Any thread; the answer reflects the calling thread's network namespace.
std::vector<LocalAddress> UpInterfaceAddresses();

// The IPv4 addresses of the up, non-loopback interfaces, in interface order,
// as dotted text.
std::vector<QString> LocalIPv4Addresses();

// The machine's host name; empty when it cannot be had.
QString LocalHostName();

}  // namespace ridor
