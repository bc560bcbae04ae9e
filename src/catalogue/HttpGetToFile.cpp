#include "catalogue/HttpGetToFile.h"

#include "app/Log.h"
#include "app/SystemHelpers.h"
#include "platform/HttpClient.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ridor {

namespace {
constexpr int kReceiveTimeoutMs = 60000;

// True when a segment of objectName's path (the part before "?") is made of
// dots only. The path goes out exactly as given, and a server resolves "."
// and ".." to another resource than the one named: the catalogue of a device
// calling itself ".." would be the service's parent endpoint. Longer runs of
// dots are refused as well, since some servers drop a segment's trailing
// dots; no real model name is made of dots only.
bool HasDotOnlySegment(const QString& objectName) {
  const QString path = objectName.left(objectName.indexOf(u'?'));
  for (const QStringView segment : QStringView(path).split(u'/')) {
    if (!segment.isEmpty() && segment.count(u'.') == segment.size()) {
      return true;
    }
  }
  return false;
}
}  // namespace

bool HttpGetToFile(const QString& host, const QString& objectName, const QString& outFilePath,
                   const char* prefix) {
  // Handles close in reverse order of opening: request, connection, session.
  HttpSession session;
  HttpConnection connection;
  HttpRequest request;

  if (HasDotOnlySegment(objectName)) {
    LogF("%sRequest not sent: a segment of its path is made of dots only", prefix);
    return false;
  }

  LogF("%sWinHttpOpen()", prefix);
  if (const int rc = session.Open(QStringLiteral("RidorirOzoraz")); rc != 0) {
    ReportError(prefix, "Error WinHttpOpen. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpSetOption() WINHTTP_OPTION_RECEIVE_TIMEOUT", prefix);
  if (const int rc = session.SetReceiveTimeout(kReceiveTimeoutMs); rc != 0) {
    ReportError(prefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
  }
  if (IsWinVistaOrLater()) {
    LogF("%sWinHttpSetOption() WINHTTP_OPTION_SECURE_PROTOCOLS(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)", prefix);
    if (const int rc = session.RestrictToTls12(); rc != 0) {
      ReportError(prefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
    }
  }
  LogF("%sWinHttpConnect()", prefix);
  if (const int rc = connection.Connect(session, host, 443); rc != 0) {
    ReportError(prefix, "Error WinHttpConnect. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpOpenRequest()", prefix);
  if (const int rc = request.Open(connection, QStringLiteral("GET"), objectName); rc != 0) {
    ReportError(prefix, "Error WinHttpOpenRequest. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpSendRequest()", prefix);
  if (const int rc = request.Send(); rc != 0) {
    ReportError(prefix, "Error WinHttpSendRequest. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpReceiveResponse()", prefix);
  if (const int rc = request.ReceiveResponse(); rc != 0) {
    ReportError(prefix, "Error WinHttpReceiveResponse. GetLastError() : %d", rc);
    return false;
  }

  // The status and the headers are not looked at: an error page is stored as
  // well, and the catalogue reader tells it from a catalogue.
  QFile file(outFilePath);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    ReportError(prefix, "Error CreateFile. GetLastError() : %d", errno != 0 ? errno : EIO);
    return false;
  }
  std::vector<char> buffer(kHttpReadBufferSize);
  for (;;) {
    LogF("%sWinHttpReadData()", prefix);
    int read = 0;
    if (const int rc = request.ReadData(buffer.data(), kHttpReadBufferSize, &read); rc != 0) {
      ReportError(prefix, "Error WinHttpReadData. GetLastError() : %d", rc);
      return false;
    }
    LogF("%sdwDataBufferRead = %d", prefix, read);
    if (read == 0) {
      break;
    }
    errno = 0;
    if (file.write(buffer.data(), read) != read) {
      ReportError(prefix, "Error WriteFile. GetLastError() : %d", errno != 0 ? errno : EIO);
      return false;
    }
    std::memset(buffer.data(), 0, static_cast<std::size_t>(read));
  }
  file.close();
  LogF("%sWinHttpCloseHandle()", prefix);
  return true;
}

}  // namespace ridor
