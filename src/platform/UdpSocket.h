#pragma once

#include "platform/LocalAddresses.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ridor {

// A UDP socket of one address family, closed when the object goes. Owned and
// used by one thread at a time (the discovery workers). Every failing call
// returns false (or -1) and leaves the system's error number in LastError().
class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;

  bool Open(AddressFamily family);
  void Close();
  [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
  [[nodiscard]] AddressFamily Family() const { return m_family; }

  bool SetReuseAddress();
  bool SetBroadcast();
  // Multicast hop limit 1 and loop-back on, as one-byte values for IPv4.
  bool SetMulticastTtlAndLoop();
  // Joins group (numeric text) on the interface that holds local.
  bool JoinGroup(const QString& group, const LocalAddress& local);
  // Sends multicast through the interface that holds local.
  bool SetMulticastInterface(const LocalAddress& local);
  bool SetNonBlocking();

  bool Bind(const LocalAddress& local, std::uint16_t port);
  // ipv4: dotted text.
  bool Bind(const QString& ipv4, std::uint16_t port);
  // The bound port, 0 when unknown.
  [[nodiscard]] std::uint16_t LocalPort() const;

  // Sends one datagram to host (numeric text of the socket's family).
  bool SendTo(const QString& host, std::uint16_t port, const void* data, std::size_t size);
  // Receives one datagram into buffer; returns its length (cut to size) or
  // -1. sender gets "address" and senderPort the port.
  long Receive(void* buffer, std::size_t size, QString* sender, std::uint16_t* senderPort);

  // Waits up to timeoutMs for any of sockets to become readable; returns the
  // number of readable sockets, 0 on timeout, -1 on failure (error number in
  // *error). ready[i] tells whether sockets[i] is readable.
  static int WaitReadable(const std::vector<UdpSocket*>& sockets, int timeoutMs, std::vector<bool>* ready, int* error);

  [[nodiscard]] int LastError() const { return m_error; }
  // The C library's text for an error number.
  static QString ErrorText(int error);

 private:
  bool Fail();

  int m_fd = -1;
  AddressFamily m_family = AddressFamily::IPv4;
  int m_error = 0;
};

}  // namespace ridor
