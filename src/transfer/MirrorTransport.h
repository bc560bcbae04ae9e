#pragma once

#include "transfer/HttpTransport.h"

#include <QString>

#include <memory>

namespace ridor {

// The transport of a machine whose administrator names a mirror
// (AdminSettings): wraps the program's transport and sends every request
// there instead of to the host it names, so that no caller changes. A request
// for host H and object name P goes to the mirror's host on port 443 as
// "<prefix>/<h><path of P>", h being H lower-cased; P's query (the
// catalogue's query key) never leaves the machine. The mirror's certificate
// is checked like any server's, by the wrapped transport.
//
// Refused, as a request that cannot be made (HttpErrorMalformedUrl): a host
// that is not a plain host name (shell/TextHelpers.h; a ":port" after it is
// dropped), an object name that does not start with "/", a path with a "." or ".."
// segment, an encoded "/", "\" or "." (%2F, %5C, %2E in any case), or a NUL
// (also as %00): each could make the mirror's web server, which decodes and
// resolves the path, serve a file outside the host's folder.
//
// Logs "MirrorTransport - <H> via mirror <mirror host>" on each connection.
// Shared by every thread, like the transport it wraps.
class MirrorTransport : public HttpTransport {
 public:
  MirrorTransport(std::shared_ptr<HttpTransport> inner, QString mirrorHost, QString mirrorPrefix);

  int OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) override;

  // The object name a request for host/objectName asks the mirror for;
  // empty when the request is refused.
  [[nodiscard]] QString MirrorObjectName(const QString& host, const QString& objectName) const;

 private:
  std::shared_ptr<HttpTransport> m_inner;
  QString m_mirrorHost;
  QString m_mirrorPrefix;
};

// The transport of a machine whose settings file is refused: every
// connection fails as without a network (HttpErrorCannotConnect), so that
// nothing goes to the vendor behind the administrator's back. Each refusal is
// logged as "ClosedTransport - <H> refused: <reason>", so the problem shows in
// the log even when the log was turned on after the transport was made.
class ClosedTransport : public HttpTransport {
 public:
  explicit ClosedTransport(QString reason);

  int OpenSession(const QString& userAgent, std::unique_ptr<TransportSession>* session) override;

 private:
  QString m_reason;
};

}  // namespace ridor
