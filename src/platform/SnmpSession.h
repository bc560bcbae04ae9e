#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace ridor {

// How an SNMP GET is sent. Production uses the build setting's community,
// 6000 ms and 3 retries; tests shorten the wait.
struct SnmpSettings {
  QString community;
  int timeoutMs = 6000;
  int retries = 3;
  std::uint16_t port = 161;
};

// One SNMP version 1 session to one agent. Owned and used by one thread;
// several sessions may run on different threads at once.
class SnmpSession {
 public:
  enum class GetResult { Failed, NotOctetString, OctetString };

  SnmpSession();
  ~SnmpSession();
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;

  // agent: a dotted IPv4 address (anything else is refused, so that an
  // address text from the network cannot name another transport or a file).
  bool Open(const QString& agent, const SnmpSettings& settings);
  // GET of one object (numeric text such as ".1.3.6.1.2.1.1.1.0"). For an
  // octet string, value receives its bytes.
  GetResult Get(const QString& oid, QByteArray* value);
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace ridor
