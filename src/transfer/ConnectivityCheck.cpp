/*
 * Makes one real HEAD request to the given URL through the transport. It reports only whether
 * every step up to the response head succeeded and never looks at the status code.
 */
#include "transfer/ConnectivityCheck.h"

#include "transfer/VendorSession.h"

#include <QUrl>

#include <chrono>

namespace ridor {

namespace {
constexpr std::chrono::milliseconds kCheckTimeout{15000};
}  // namespace

bool CheckVendorConnection(HttpTransport& transport, const QString& url) {
  const QUrl parsed(url);
  if (!parsed.isValid() || parsed.host().isEmpty()) {
    return false;
  }
  // Handles close in reverse order of opening: request, connection, session.
  std::unique_ptr<TransportSession> session;
  std::unique_ptr<TransportConnection> connection;
  std::unique_ptr<TransportRequest> request;
  if (transport.OpenSession(QString::fromLatin1(kVendorUserAgent), &session) != 0) {
    return false;
  }
  session->SetReceiveTimeout(kCheckTimeout);
  // port(443) falls back to 443 when the URL names no port; the null abort flag means nothing can
  // cut the check short.
  if (session->Connect(parsed.host(), parsed.port(443), nullptr, &connection) != 0) {
    return false;
  }
  QString path = parsed.path(QUrl::FullyEncoded);
  if (path.isEmpty()) {
    path = QStringLiteral("/");
  }
  return connection->OpenRequest(QStringLiteral("HEAD"), path, &request) == 0 && request->Send() == 0 &&
         request->ReceiveResponse() == 0;
}

}  // namespace ridor
