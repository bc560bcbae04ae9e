/*
 * Wraps a UDP socket descriptor for IPv4 or IPv6, covering options, multicast membership, binding,
 * sending, receiving and waiting on several sockets at once. A UdpSocket owns its descriptor: it
 * is closed on destruction or when Open runs again, and a move hands it over, leaving the source
 * at -1. Failing calls return false and keep errno in the error field, while address text that
 * does not parse gives EINVAL instead. Open must come first, because every later call acts on the
 * stored descriptor and family.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ridor {

namespace {

// Fills out with a sockaddr_in or sockaddr_in6 built from numeric address text and sets length to
// its size. It returns false when the text is no numeric address of that family. The scope id is
// used only for IPv6.
bool MakeAddress(AddressFamily family, const QString& host, std::uint16_t port, sockaddr_storage* out,
                 socklen_t* length, std::uint32_t scopeId = 0) {
  // Zeroed first, so fields not set below, such as IPv6 flow info, are 0.
  std::memset(out, 0, sizeof *out);
  const QByteArray text = host.toLatin1();
  if (family == AddressFamily::IPv4) {
    auto* in = reinterpret_cast<sockaddr_in*>(out);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    if (inet_pton(AF_INET, text.constData(), &in->sin_addr) != 1) {
      return false;
    }
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(port);
  in6->sin6_scope_id = scopeId;
  if (inet_pton(AF_INET6, text.constData(), &in6->sin6_addr) != 1) {
    return false;
  }
  *length = sizeof(sockaddr_in6);
  return true;
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

// The source is left at -1, so its destructor closes nothing.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_family(other.m_family), m_error(other.m_error) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    // The current descriptor is closed before the other one is taken, so none leaks. A self-move
    // is skipped because it would close the descriptor that is meant to be kept.
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_family = other.m_family;
    m_error = other.m_error;
  }
  return *this;
}

// Reads errno straight after the failed call and returns false, which lets callers write "call ==
// 0 || Fail()".
bool UdpSocket::Fail() {
  m_error = errno;
  return false;
}

bool UdpSocket::Open(AddressFamily family) {
  // An earlier descriptor is closed first, so Open can be called again, for example to change
  // family.
  Close();
  m_family = family;
  m_fd = ::socket(family == AddressFamily::IPv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return m_fd >= 0 || Fail();
}

void UdpSocket::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

bool UdpSocket::SetReuseAddress() {
  const int on = 1;
  return ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || Fail();
}

bool UdpSocket::SetBroadcast() {
  const int on = 1;
  return ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 || Fail();
}

bool UdpSocket::SetMulticastTtlAndLoop() {
  if (m_family == AddressFamily::IPv4) {
    // IPv4 takes these options as one byte and IPv6 as an int. A TTL or hop limit of 1 keeps
    // packets on the local link, and loop 1 delivers them to listeners on this host too.
    const unsigned char one = 1;
    return (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, &one, sizeof one) == 0 &&
            ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one) == 0) ||
           Fail();
  }
  const int one = 1;
  return (::setsockopt(m_fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &one, sizeof one) == 0 &&
          ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &one, sizeof one) == 0) ||
         Fail();
}

bool UdpSocket::JoinGroup(const QString& group, const LocalAddress& local) {
  const QByteArray text = group.toLatin1();
  if (m_family == AddressFamily::IPv4) {
    ip_mreq request{};
    if (inet_pton(AF_INET, text.constData(), &request.imr_multiaddr) != 1) {
      m_error = EINVAL;
      return false;
    }
    // The first four bytes of local.bytes are copied as they are to name the interface by its IPv4
    // address.
    std::memcpy(&request.imr_interface, local.bytes.data(), 4);
    return ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0 || Fail();
  }
  ipv6_mreq request{};
  if (inet_pton(AF_INET6, text.constData(), &request.ipv6mr_multiaddr) != 1) {
    m_error = EINVAL;
    return false;
  }
  // A known scope id names the interface. Otherwise it is looked up by name, and an unknown name
  // gives 0, which leaves the choice to the system.
  request.ipv6mr_interface = local.scopeId != 0 ? local.scopeId : if_nametoindex(local.interfaceName.toLocal8Bit());
  return ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0 || Fail();
}

bool UdpSocket::SetMulticastInterface(const LocalAddress& local) {
  if (m_family == AddressFamily::IPv4) {
    in_addr address{};
    std::memcpy(&address, local.bytes.data(), 4);
    return ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0 || Fail();
  }
  // As in JoinGroup, an unknown interface name gives index 0.
  const unsigned index = if_nametoindex(local.interfaceName.toLocal8Bit());
  return ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) == 0 || Fail();
}

bool UdpSocket::SetNonBlocking() {
  // The current status flags are read first, so adding O_NONBLOCK keeps them.
  const int flags = ::fcntl(m_fd, F_GETFL, 0);
  return (flags >= 0 && ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) == 0) || Fail();
}

bool UdpSocket::Bind(const LocalAddress& local, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  // The local address supplies its own family and scope id.
  if (!MakeAddress(local.family, local.text, port, &address, &length, local.scopeId)) {
    m_error = EINVAL;
    return false;
  }
  return ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || Fail();
}

bool UdpSocket::Bind(const QString& ipv4, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!MakeAddress(AddressFamily::IPv4, ipv4, port, &address, &length)) {
    m_error = EINVAL;
    return false;
  }
  return ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || Fail();
}

// Reports the port the system chose after binding to port 0, and 0 when the address cannot be
// read.
std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

bool UdpSocket::SendTo(const QString& host, std::uint16_t port, const void* data, std::size_t size) {
  sockaddr_storage address{};
  socklen_t length = 0;
  // The host must be of the family the socket was opened with.
  if (!MakeAddress(m_family, host, port, &address, &length)) {
    m_error = EINVAL;
    return false;
  }
  const ssize_t sent = ::sendto(m_fd, data, size, 0, reinterpret_cast<sockaddr*>(&address), length);
  return sent >= 0 || Fail();
}

// Returns the datagram's size, or -1 with errno kept. A datagram longer than size is cut short.
// For a family other than IPv4 or IPv6, the sender is empty and the port 0.
long UdpSocket::Receive(void* buffer, std::size_t size, QString* sender, std::uint16_t* senderPort) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const ssize_t n = ::recvfrom(m_fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&address), &length);
  if (n < 0) {
    m_error = errno;
    return -1;
  }
  char text[INET6_ADDRSTRLEN] = {};
  std::uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  if (sender != nullptr) {
    *sender = QString::fromLatin1(text);
  }
  if (senderPort != nullptr) {
    *senderPort = port;
  }
  return static_cast<long>(n);
}

// Returns how many sockets have events, 0 on timeout, or -1 with errno in error. ready gets one
// flag per socket, in the order given.
int UdpSocket::WaitReadable(const std::vector<UdpSocket*>& sockets, int timeoutMs, std::vector<bool>* ready,
                            int* error) {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (const UdpSocket* socket : sockets) {
    fds.push_back(pollfd{socket->m_fd, POLLIN, 0});
  }
  int result = 0;
  // A signal restarts poll with the full timeout again.
  do {
    result = ::poll(fds.data(), fds.size(), timeoutMs);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    if (error != nullptr) {
      *error = errno;
    }
    return -1;
  }
  if (ready != nullptr) {
    ready->assign(sockets.size(), false);
    // POLLERR also counts as ready, so a pending socket error shows up through the next Receive.
    for (std::size_t i = 0; i < fds.size(); ++i) {
      (*ready)[i] = (fds[i].revents & (POLLIN | POLLERR)) != 0;
    }
  }
  return result;
}

// Turns an errno value, such as one kept by Fail, into the system's message text.
QString UdpSocket::ErrorText(int error) {
  char buffer[256] = {};
  // GNU strerror_r returns the text, which need not be in buffer.
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace ridor
