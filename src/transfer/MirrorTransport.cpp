/*
 * Sends every transfer of a wrapped transport to one mirror host, into a folder named after the
 * host each request asked for. OpenSession wraps the inner session in a MirrorSession. Its Connect
 * reaches the mirror on port 443 and wraps the result in a MirrorConnection that remembers the
 * requested host. That connection's OpenRequest asks the MirrorTransport for the mapped object
 * name and refuses the request when it is empty. Sessions and connections keep a reference to the
 * MirrorTransport, so it has to outlive them. ClosedTransport hands out sessions whose Connect
 * always fails.
 */
#include "transfer/MirrorTransport.h"

#include "platform/HttpClient.h"
#include "shell/Log.h"
#include "shell/TextHelpers.h"

#include <utility>

namespace ridor {

namespace {

constexpr const char* kPrefix = "MirrorTransport - ";

// Examples: "/a/../b" splits into "", "a", "..", "b" and is refused; "/a/b.txt" and "//x" pass,
// since only a whole "." or ".." segment counts and empty segments are allowed.
bool IsRefusedPath(const QString& path) {
  if (!path.startsWith(u'/') || path.contains(QChar(u'\0'))) {
    return true;
  }
  // Compared case-insensitively, so "%2f" is refused like "%2F".
  for (const char* encoded : {"%2F", "%5C", "%2E", "%00"}) {
    if (path.contains(QLatin1String(encoded), Qt::CaseInsensitive)) {
      return true;
    }
  }
  for (const QStringView segment : QStringView(path).split(u'/')) {
    if (segment == u"." || segment == u"..") {
      return true;
    }
  }
  return false;
}

class MirrorConnection : public TransportConnection {
 public:
  MirrorConnection(const MirrorTransport& transport, QString host, std::unique_ptr<TransportConnection> inner)
      : m_transport(transport), m_host(std::move(host)), m_inner(std::move(inner)) {}

  // On refusal the out pointer is cleared, so the caller gets no request together with the error;
  // otherwise the inner connection fills it in with the mapped name.
  int OpenRequest(const QString& verb, const QString& objectName, std::unique_ptr<TransportRequest>* request) override {
    const QString mapped = m_transport.MirrorObjectName(m_host, objectName);
    if (mapped.isEmpty()) {
      request->reset();
      LogF("%srequest for %s refused: its path could leave the host's folder", kPrefix, m_host);
      return HttpErrorMalformedUrl();
    }
    return m_inner->OpenRequest(verb, mapped, request);
  }

 private:
  const MirrorTransport& m_transport;
  QString m_host;
  std::unique_ptr<TransportConnection> m_inner;
};

class MirrorSession : public TransportSession {
 public:
  MirrorSession(const MirrorTransport& transport, QString mirrorHost, std::unique_ptr<TransportSession> inner)
      : m_transport(transport), m_mirrorHost(std::move(mirrorHost)), m_inner(std::move(inner)) {}

  int SetReceiveTimeout(std::chrono::milliseconds timeout) override { return m_inner->SetReceiveTimeout(timeout); }
  int RestrictToTls12() override { return m_inner->RestrictToTls12(); }
  // The caller's port is ignored: every connection goes to the mirror host on 443, and the
  // caller's host is kept only for naming the folder.
  int Connect(const QString& host, int /*port*/, const StopFlag* abort,
              std::unique_ptr<TransportConnection>* connection) override {
    LogF("%s%s via mirror %s", kPrefix, host, m_mirrorHost);
    std::unique_ptr<TransportConnection> inner;
    const int rc = m_inner->Connect(m_mirrorHost, 443, abort, &inner);
    // The connection is wrapped whenever the inner one produced one, whatever rc says, and rc is
    // passed back unchanged.
    if (inner) {
      *connection = std::make_unique<MirrorConnection>(m_transport, host, std::move(inner));
    } else {
      connection->reset();
    }
    return rc;
  }

 private:
  const MirrorTransport& m_transport;
  QString m_mirrorHost;
  std::unique_ptr<TransportSession> m_inner;
};

class ClosedSession : public TransportSession {
 public:
  explicit ClosedSession(QString reason) : m_reason(std::move(reason)) {}

  // The options report success without doing anything, so setting up a session goes through and
  // only Connect fails.
  int SetReceiveTimeout(std::chrono::milliseconds /*timeout*/) override { return 0; }
  int RestrictToTls12() override { return 0; }
  int Connect(const QString& host, int /*port*/, const StopFlag* /*abort*/,
              std::unique_ptr<TransportConnection>* connection) override {
    LogF("ClosedTransport - %s refused: %s", host, m_reason);
    connection->reset();
    return HttpErrorCannotConnect();
  }

 private:
  QString m_reason;
};

}  // namespace

MirrorTransport::MirrorTransport(std::shared_ptr<HttpTransport> inner, QString mirrorHost, QString mirrorPrefix)
    : m_inner(std::move(inner)), m_mirrorHost(std::move(mirrorHost)), m_mirrorPrefix(std::move(mirrorPrefix)) {}

int MirrorTransport::OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) {
  std::unique_ptr<TransportSession> inner;
  const int rc = m_inner->OpenSession(userAgent, &inner);
  // Same pattern as Connect: wrap whatever the inner transport produced and pass its return code
  // through.
  if (inner) {
    *session = std::make_unique<MirrorSession>(*this, m_mirrorHost, std::move(inner));
  } else {
    session->reset();
  }
  return rc;
}

// Example: host "Example.COM:8443", object name "/files/a.bin?key=1", prefix "/m" gives
// "/m/example.com/files/a.bin".
QString MirrorTransport::MirrorObjectName(const QString& host, const QString& objectName) const {
  // With no '?', indexOf gives -1 and left(-1) returns the whole string, so the path is the object
  // name unchanged.
  const QString path = objectName.left(objectName.indexOf(u'?'));
  // The self-update's installer download keeps a port written in its URL
  // as part of the host; every transfer goes to port 443 all the same.
  QString name = host;
  // Everything from the first colon on is cut off before the host-name check, so "host:443" is
  // checked as "host".
  if (const qsizetype colon = name.indexOf(u':'); colon >= 0) {
    name.truncate(colon);
  }
  // The host names a folder on the mirror: only a plain name may.
  if (!IsPlainHostName(name) || IsRefusedPath(path)) {
    return {};
  }
  // Lower-casing sends hosts that differ only in case to one folder.
  return m_mirrorPrefix + u'/' + name.toLower() + path;
}

ClosedTransport::ClosedTransport(QString reason) : m_reason(std::move(reason)) {}

int ClosedTransport::OpenSession(const QString& /*userAgent*/, std::unique_ptr<TransportSession>* session) {
  *session = std::make_unique<ClosedSession>(m_reason);
  return 0;
}

}  // namespace ridor
