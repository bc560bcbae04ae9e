/*
 * Lists the addresses of network interfaces that are up, using getifaddrs, as LocalAddress records
 * holding raw bytes, text, prefix length, interface name and a loopback flag. Only IPv4 and IPv6
 * entries are kept. LocalIPv4Addresses narrows that list to non-loopback IPv4 text, and
 * LocalHostName returns the host name.
 */
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace ridor {

namespace {

// The number of leading one bits of a netmask of size bytes.
int PrefixLength(const std::uint8_t* mask, std::size_t size) {
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((mask[i] & (1u << bit)) == 0) {
        return bits;
      }
      ++bits;
    }
  }
  return bits;
}

}  // namespace

std::vector<LocalAddress> UpInterfaceAddresses() {
  std::vector<LocalAddress> out;
  ifaddrs* list = nullptr;
  // On failure the caller gets an empty list, indistinguishable from having no interfaces.
  if (getifaddrs(&list) != 0) {
    return out;
  }
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // Some entries carry no address, and interfaces that are down are skipped.
    if (it->ifa_addr == nullptr || (it->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    LocalAddress address;
    // Sized for the longest IPv6 text, which also fits any IPv4 address.
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      std::memcpy(address.bytes.data(), &in->sin_addr, 4);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      if (it->ifa_netmask != nullptr) {
        address.prefixLength = PrefixLength(
            reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr), 4);
      }
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
      address.scopeId = in6->sin6_scope_id;
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      if (it->ifa_netmask != nullptr) {
        address.prefixLength =
            PrefixLength(reinterpret_cast<const sockaddr_in6*>(it->ifa_netmask)->sin6_addr.s6_addr, 16);
      }
    } else {
      continue;
    }
    address.family = it->ifa_addr->sa_family == AF_INET ? AddressFamily::IPv4 : AddressFamily::IPv6;
    address.text = QString::fromLatin1(text);
    address.interfaceName = QString::fromLocal8Bit(it->ifa_name);
    address.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    out.push_back(address);
  }
  // Everything kept was copied out of the list, so nothing in out refers to the freed memory.
  freeifaddrs(list);
  return out;
}

std::vector<QString> LocalIPv4Addresses() {
  std::vector<QString> out;
  for (const LocalAddress& address : UpInterfaceAddresses()) {
    if (address.family == AddressFamily::IPv4 && !address.loopback) {
      out.push_back(address.text);
    }
  }
  return out;
}

QString LocalHostName() {
  char name[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating NUL even when the name is cut
  // short.
  if (gethostname(name, sizeof name - 1) != 0) {
    return {};
  }
  return QString::fromLocal8Bit(name);
}

}  // namespace ridor
