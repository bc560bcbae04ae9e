/*
 * Probes a URL with a HEAD request through the platform HTTP client and reports whether a response
 * head arrived; the status code is not examined.
 */
#include "shell/ConnectivityCheck.h"

#include "platform/HttpClient.h"

#include <QUrl>

namespace ridor {

bool CheckVendorConnection(const QString& url) {
  const QUrl parsed(url);
  if (!parsed.isValid() || parsed.host().isEmpty()) {
    return false;
  }
  HttpSession session;
  if (session.Open(QStringLiteral("RidorirOzoraz")) != 0) {
    return false;
  }
  session.SetReceiveTimeout(15000);
  HttpConnection connection;
  // Uses port 443 when the URL names none.
  if (connection.Connect(session, parsed.host(), parsed.port(443)) != 0) {
    return false;
  }
  HttpRequest request;
  QString path = parsed.path(QUrl::FullyEncoded);
  if (path.isEmpty()) {
    path = QStringLiteral("/");
  }
  return request.Open(connection, QStringLiteral("HEAD"), path) == 0 && request.Send() == 0 &&
         request.ReceiveResponse() == 0;
}

}  // namespace ridor
