#include "catalogue/HttpGetToFile.h"

#include "catalogue/CatalogueFile.h"
#include "catalogue/TransferFile.h"
#include "platform/HttpClient.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"

#include <cstdint>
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

bool HttpGetToFile(const QString& host, const QString& objectName, const QString& outFilePath, const char* prefix) {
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

  // The status is not looked at: an error page is stored as well, and the
  // catalogue reader tells it from a catalogue. The body is held to what the
  // reader takes, whatever its Content-Length says; one that announces more
  // is refused before the file is touched.
  TransferFile file(outFilePath, kMaxCatalogueBytes, prefix);
  const std::int64_t announced = request.ContentLength();
  if (const int rc = file.Open(announced > 0 ? static_cast<std::uint64_t>(announced) : 0); rc != 0) {
    if (TransferFile::IsLimit(rc)) {
      ReportError(prefix, "Error WriteFile. GetLastError() : %d", rc);
    } else {
      ReportError(prefix, "Error CreateFile. GetLastError() : %d", rc);
    }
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
    if (const int rc = file.Append(buffer.data(), static_cast<std::size_t>(read)); rc != 0) {
      ReportError(prefix, "Error WriteFile. GetLastError() : %d", rc);
      return false;
    }
    std::memset(buffer.data(), 0, static_cast<std::size_t>(read));
  }
  file.Close();
  LogF("%sWinHttpCloseHandle()", prefix);
  return true;
}

}  // namespace ridor
