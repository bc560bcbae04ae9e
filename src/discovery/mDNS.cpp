#include "discovery/mDNS.h"

#include "devices/DeviceList.h"
#include "discovery/MdnsReply.h"
#include "platform/DiscoveryPorts.h"
#include "platform/UdpSocket.h"
#include "shell/Log.h"

#include <QElapsedTimer>
#include <QList>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ridor {

namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr std::size_t kMaxSockets = 32;
constexpr std::uint16_t kMdnsPort = 5353;

// Binds socket to local and the first free mDNS client port, which the
// firewall rules admit answers to; a port of the system's choice when all are
// taken (the answers then pass only where no packet filter stands in the way).
bool BindClientPort(UdpSocket& socket, const LocalAddress& local) {
  for (std::uint16_t port = kMdnsClientPortFirst; port <= kMdnsClientPortLast; ++port) {
    if (socket.Bind(local, port)) {
      return true;
    }
  }
  return socket.Bind(local, 0);
}

// A UDP socket bound to one local address, joined to the mDNS group on that
// address's interface and sending multicast through it; invalid when any
// step fails.
UdpSocket OpenClientSocket(const LocalAddress& local) {
  UdpSocket socket;
  if (!socket.Open(local.family)) {
    return socket;
  }
  const QString group =
      local.family == AddressFamily::IPv4 ? QStringLiteral("224.0.0.251") : QStringLiteral("ff02::fb");
  if (!socket.SetReuseAddress() || !socket.SetMulticastTtlAndLoop() || !socket.JoinGroup(group, local) ||
      !socket.SetMulticastInterface(local) || !BindClientPort(socket, local) || !socket.SetNonBlocking()) {
    socket.Close();
  }
  return socket;
}

bool Usable(const LocalAddress& local) {
  if (local.family == AddressFamily::IPv4) {
    return local.text != QStringLiteral("127.0.0.1");
  }
  return local.family == AddressFamily::IPv6 && local.text != QStringLiteral("::1") &&
         local.text != QStringLiteral("::ffff:127.0.0.1");
}

// The query: header with ID 0 and one question, the service as labels, type
// PTR, class IN with the unicast-response bit unless the socket sits on the
// mDNS port itself. Empty when the name does not fit.
QByteArray BuildQuery(const char* service, std::uint16_t localPort) {
  QByteArray query(12, '\0');
  query[5] = 1;  // one question
  const QByteArray name(service);
  if (static_cast<std::size_t>(name.size()) + 17 > kBufferSize) {
    return {};
  }
  for (const QByteArray& label : name.split('.')) {
    if (label.isEmpty()) {
      continue;
    }
    if (label.size() > 63) {
      return {};
    }
    query.append(static_cast<char>(label.size()));
    query.append(label);
  }
  query.append('\0');
  const std::uint16_t qclass = localPort == kMdnsPort ? 0x0001 : 0x8001;
  query.append('\0').append(static_cast<char>(12));
  query.append(static_cast<char>(qclass >> 8)).append(static_cast<char>(qclass & 0xFF));
  return query;
}

}  // namespace

void mDNS::KeepResult(const DeviceInfo& record) {
  for (const DeviceInfo& kept : m_results) {
    if (kept.IP.str() == record.IP.str() && kept.Model.str() == record.Model.str()) {
      return;
    }
  }
  if (static_cast<int>(m_results.size()) < DeviceList::kMaxEntries) {
    m_results.push_back(record);
  }
}

mDNS::mDNS(MdnsOptions options) : m_options(std::move(options)) {}

void mDNS::executeQuery(const char* service) {
  LogText(QStringLiteral("mDNS - executeQuery In"));
  m_results.clear();

  std::vector<UdpSocket> sockets;
  const std::vector<LocalAddress> addresses =
      m_options.localAddresses ? m_options.localAddresses() : std::vector<LocalAddress>{};
  for (const LocalAddress& local : addresses) {
    if (sockets.size() >= kMaxSockets) {
      break;
    }
    if (!Usable(local)) {
      continue;
    }
    UdpSocket socket = OpenClientSocket(local);
    if (socket.IsOpen()) {
      sockets.push_back(std::move(socket));
    }
  }
  if (sockets.empty()) {
    LogText(QStringLiteral("mDNS - Failed to open any client sockets"));
    LogText(QStringLiteral("mDNS - executeQuery Out"));
    return;
  }

  LogText(QStringLiteral("mDNS - Sending mDNS query"));
  for (UdpSocket& socket : sockets) {
    const QByteArray query = BuildQuery(service, socket.LocalPort());
    const QString group =
        socket.Family() == AddressFamily::IPv4 ? QStringLiteral("224.0.0.251") : QStringLiteral("ff02::fb");
    if (query.isEmpty() ||
        !socket.SendTo(group, kMdnsPort, query.constData(), static_cast<std::size_t>(query.size()))) {
      const QByteArray reason = UdpSocket::ErrorText(query.isEmpty() ? EMSGSIZE : socket.LastError()).toLocal8Bit();
      std::fprintf(stdout, "Failed to send mDNS query: %s\n", reason.constData());
      std::fflush(stdout);
    }
  }

  LogText(QStringLiteral("mDNS - Reading mDNS query replies"));
  std::vector<UdpSocket*> waiting;
  for (UdpSocket& socket : sockets) {
    waiting.push_back(&socket);
  }
  std::vector<std::uint8_t> buffer(kBufferSize);
  QElapsedTimer reading;
  reading.start();
  for (;;) {
    const qint64 left = m_options.deadlineMs - reading.elapsed();
    const bool cut = left < m_options.waitMs;
    std::vector<bool> ready;
    const int readable =
        left <= 0 ? 0
                  : UdpSocket::WaitReadable(waiting, static_cast<int>(cut ? left : m_options.waitMs), &ready, nullptr);
    if (readable == 0 && cut) {
      LogF("mDNS - Reading stopped at the deadline of %d ms", m_options.deadlineMs);
      break;
    }
    if (readable <= 0) {
      break;  // a whole pass of silence, or the wait failed
    }
    m_record.clear();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (!ready[i]) {
        continue;
      }
      QString from;
      std::uint16_t port = 0;
      const long n = waiting[i]->Receive(buffer.data(), buffer.size(), &from, &port);
      if (n <= 0) {
        continue;
      }
      const QByteArray sender =
          (waiting[i]->Family() == AddressFamily::IPv6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2"))
              .arg(from)
              .arg(port)
              .toUtf8();
      HandleMdnsReply(buffer.data(), static_cast<std::size_t>(n), sender, m_record);
    }
    LogText(QString());
    if (!m_record.Vendor.empty() && !m_record.Model.empty()) {
      m_record.VID.set(QStringLiteral("0000"));
      m_record.PID.set(QStringLiteral("0000"));
      m_record.ConnectType = ConnectNetworkPrinter;
      KeepResult(m_record);
    }
  }

  sockets.clear();
  LogText(QStringLiteral("mDNS - executeQuery Out"));
}

}  // namespace ridor
