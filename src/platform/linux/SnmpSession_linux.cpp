/*
 * Reads single values from an SNMPv1 agent through the Net-SNMP single-session API. InitLibrary
 * sets up the library's process-wide state once, before the first session opens. Open validates an
 * IPv4 agent and builds a session handle, and Get sends one GET for a dotted OID and sorts the
 * reply by type. Close, also run by the destructor and by each new Open, releases the handle.
 */
#include "platform/SnmpSession.h"

#include <QDir>
#include <QStringList>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace ridor {

namespace {

// The library keeps process-wide state: it is set up once, with no
// configuration files, no MIB files and a private persistent folder, so that
// nothing outside the process is read or written.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    // mkdtemp fills in the XXXXXX of this static buffer in place, so the name it made is still at
    // hand for removal below.
    static char persistent[] = "/tmp/ridor-snmp-XXXXXX";
    if (mkdtemp(persistent) != nullptr) {
      netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, persistent);
    }
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    // An empty MIBS list keeps any MIB module from being loaded.
    setenv("MIBS", "", 1);
    init_snmp("ridorirozoraz");
    // Start-up only creates an empty certificate index there (for transports
    // we never use) and state is not persisted: leave nothing behind.
    QDir(QString::fromLocal8Bit(persistent)).removeRecursively();
  });
}

bool ParseOid(const QString& text, std::vector<oid>* out) {
  out->clear();
  // Empty parts are skipped, so "1.3.6", ".1.3.6" and "1..3.6" all give three arcs; each arc must
  // be decimal and fit in 32 bits.
  const QStringList parts = text.split(u'.', Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > MAX_OID_LEN) {
    return false;
  }
  for (const QString& part : parts) {
    bool ok = false;
    const qulonglong value = part.toULongLong(&ok, 10);
    if (!ok || value > 0xFFFFFFFFULL) {
      return false;
    }
    out->push_back(static_cast<oid>(value));
  }
  return true;
}

}  // namespace

struct SnmpSession::Impl {
  // The opaque handle from snmp_sess_open; null while closed.
  void* handle = nullptr;
};

SnmpSession::SnmpSession() : m_impl(std::make_unique<Impl>()) {}

SnmpSession::~SnmpSession() { Close(); }

bool SnmpSession::Open(const QString& agent, const SnmpSettings& settings) {
  Close();
  in_addr check{};
  const QByteArray agentText = agent.toLatin1();
  // Only a dotted IPv4 address passes; a host name or an IPv6 address returns false before the
  // library is touched.
  if (agent.isEmpty() || inet_pton(AF_INET, agentText.constData(), &check) != 1) {
    return false;
  }
  InitLibrary();
  // The peer takes the form udp:ADDRESS:PORT.
  QByteArray peer = "udp:" + agentText + ":" + QByteArray::number(settings.port);
  QByteArray community = settings.community.toUtf8();
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  session.peername = peer.data();
  session.community = reinterpret_cast<u_char*>(community.data());
  session.community_len = static_cast<size_t>(community.size());
  // The library counts timeouts in microseconds, so 1500 ms becomes 1500000.
  session.timeout = static_cast<long>(settings.timeoutMs) * 1000L;
  session.retries = settings.retries;
  m_impl->handle = snmp_sess_open(&session);
  return m_impl->handle != nullptr;
}

SnmpSession::GetResult SnmpSession::Get(const QString& oidText, QByteArray* value) {
  std::vector<oid> name;
  if (m_impl->handle == nullptr || !ParseOid(oidText, &name)) {
    return GetResult::Failed;
  }
  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  snmp_add_null_var(request, name.data(), name.size());
  netsnmp_pdu* response = nullptr;
  const int status = snmp_sess_synch_response(m_impl->handle, request, &response);
  GetResult result = GetResult::Failed;
  // Only a reply with no error and at least one variable counts; a transport failure, a timeout or
  // an error status leaves Failed.
  if (status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR &&
      response->variables != nullptr) {
    const netsnmp_variable_list* variable = response->variables;
    // Only the first variable is read; any other type, such as an integer, gives NotOctetString
    // and leaves value unchanged.
    if (variable->type == ASN_OCTET_STR) {
      result = GetResult::OctetString;
      if (value != nullptr) {
        *value =
            QByteArray(reinterpret_cast<const char*>(variable->val.string), static_cast<qsizetype>(variable->val_len));
      }
    } else {
      result = GetResult::NotOctetString;
    }
  }
  // The response is freed once read, so value holds its own copy, which the QByteArray constructor
  // made.
  if (response != nullptr) {
    snmp_free_pdu(response);
  }
  return result;
}

void SnmpSession::Close() {
  // A second call does nothing once handle is null.
  if (m_impl && m_impl->handle != nullptr) {
    snmp_sess_close(m_impl->handle);
    m_impl->handle = nullptr;
  }
}

}  // namespace ridor
