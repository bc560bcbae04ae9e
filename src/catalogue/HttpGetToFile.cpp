#include "catalogue/HttpGetToFile.h"

#include "catalogue/CatalogueFile.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"
#include "transfer/BodyReader.h"
#include "transfer/TransferFile.h"
#include "transfer/VendorSession.h"

#include <cstdint>
#include <memory>

namespace ridor {

namespace {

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

bool HttpGetToFile(HttpTransport& transport, const QString& host, const QString& objectName, const QString& outFilePath,
                   const char* prefix) {
  // Handles close in reverse order of opening: request, connection, session.
  std::unique_ptr<TransportSession> session;
  std::unique_ptr<TransportConnection> connection;
  std::unique_ptr<TransportRequest> request;

  if (HasDotOnlySegment(objectName)) {
    LogF("%sRequest not sent: a segment of its path is made of dots only", prefix);
    return false;
  }

  LogF("%sWinHttpOpen()", prefix);
  if (const int rc = transport.OpenSession(QString::fromLatin1(kVendorUserAgent), &session); rc != 0) {
    ReportError(prefix, "Error WinHttpOpen. GetLastError() : %d", rc);
    return false;
  }
  ApplyVendorSessionOptions(*session, kVendorReceiveTimeout, prefix, [prefix](VendorSessionStep step) {
    if (step == VendorSessionStep::ReceiveTimeout) {
      LogF("%sWinHttpSetOption() WINHTTP_OPTION_RECEIVE_TIMEOUT", prefix);
    } else {
      LogF("%sWinHttpSetOption() WINHTTP_OPTION_SECURE_PROTOCOLS(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)", prefix);
    }
  });
  LogF("%sWinHttpConnect()", prefix);
  if (const int rc = session->Connect(host, 443, nullptr, &connection); rc != 0) {
    ReportError(prefix, "Error WinHttpConnect. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpOpenRequest()", prefix);
  if (const int rc = connection->OpenRequest(QStringLiteral("GET"), objectName, &request); rc != 0) {
    ReportError(prefix, "Error WinHttpOpenRequest. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpSendRequest()", prefix);
  if (const int rc = request->Send(); rc != 0) {
    ReportError(prefix, "Error WinHttpSendRequest. GetLastError() : %d", rc);
    return false;
  }
  LogF("%sWinHttpReceiveResponse()", prefix);
  if (const int rc = request->ReceiveResponse(); rc != 0) {
    ReportError(prefix, "Error WinHttpReceiveResponse. GetLastError() : %d", rc);
    return false;
  }

  // The status is not looked at: an error page is stored as well, and the
  // catalogue reader tells it from a catalogue. The body is held to what the
  // reader takes, whatever its Content-Length says; one that announces more
  // is refused before the file is touched.
  TransferFile file(outFilePath, kMaxCatalogueBytes, prefix);
  const std::int64_t announced = request->ContentLength();
  if (const int rc = file.Open(announced > 0 ? static_cast<std::uint64_t>(announced) : 0); rc != 0) {
    if (TransferFile::IsLimit(rc)) {
      ReportError(prefix, "Error WriteFile. GetLastError() : %d", rc);
    } else {
      ReportError(prefix, "Error CreateFile. GetLastError() : %d", rc);
    }
    return false;
  }
  // The body ends at its first empty read.
  BodyReadPolicy policy;
  policy.beforeRead = [prefix] { LogF("%sWinHttpReadData()", prefix); };
  policy.afterRead = [prefix](int read, std::uint64_t) { LogF("%sdwDataBufferRead = %d", prefix, read); };
  const BodyReadResult result = ReadBodyToFile(*request, file, policy);
  if (result.readError != 0) {
    ReportError(prefix, "Error WinHttpReadData. GetLastError() : %d", result.readError);
    return false;
  }
  if (result.writeError != 0) {
    ReportError(prefix, "Error WriteFile. GetLastError() : %d", result.writeError);
    return false;
  }
  file.Close();
  LogF("%sWinHttpCloseHandle()", prefix);
  return true;
}

}  // namespace ridor
