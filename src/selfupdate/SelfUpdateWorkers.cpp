#include "selfupdate/SelfUpdateWorkers.h"

#include "catalogue/CatalogueRequest.h"
#include "catalogue/HttpGetToFile.h"
#include "selfupdate/InstallerUrl.h"
#include "selfupdate/SelfUpdateIds.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "shell/RunningText.h"
#include "shell/SystemHelpers.h"
#include "shell/TextHelpers.h"
#include "transfer/BodyReader.h"
#include "transfer/TransferFile.h"
#include "transfer/VendorSession.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace ridor {

StopFlag g_bStopRunningText{0};

namespace {

constexpr const char* kPrefix = kSelfUpdatePrefix;
// The empty read that ends a body short of the announced size: the first one
// and five more are tolerated.
constexpr int kEmptyReadLimit = 6;
constexpr int kContentLengthRoom = 1024;

// The installer download's steps up to the posted message. Returns the path
// of the written file, or an empty text after the error has been reported.
// The handles close in reverse order of opening (request, connection,
// session) when this returns, before the caller posts.
QString DownloadInstaller(HttpTransport& transport, DialogPort* dialog, const QString& url) {
  // One request object per request: HEAD, then GET on the same connection.
  std::unique_ptr<TransportSession> session;
  std::unique_ptr<TransportConnection> connection;
  std::unique_ptr<TransportRequest> headRequest;
  std::unique_ptr<TransportRequest> request;

  if (const int rc = transport.OpenSession(QString::fromLatin1(kVendorUserAgent), &session); rc != 0) {
    ReportError(kPrefix, "Error WinHttpOpen. GetLastError() : %d", rc);
    return {};
  }
  ApplyVendorSessionOptions(*session, kVendorReceiveTimeout, kPrefix);

  LogF("%s%s", kPrefix, url);
  const InstallerUrl parts = InstallerUrl::Split(url);
  // Port 443 whatever the URL says.
  if (const int rc = session->Connect(parts.host, 443, nullptr, &connection); rc != 0) {
    ReportError(kPrefix, "Error WinHttpConnect. GetLastError() : %d", rc);
    return {};
  }

  // One request: open, send, wait for the head. False after the report.
  const auto sendRequest = [&](std::unique_ptr<TransportRequest>& request, const QString& verb) {
    if (const int rc = connection->OpenRequest(verb, parts.path, &request); rc != 0) {
      ReportError(kPrefix, "Error WinHttpOpenRequest. GetLastError() : %d", rc);
      return false;
    }
    if (const int rc = request->Send(); rc != 0) {
      ReportError(kPrefix, "Error WinHttpSendRequest. GetLastError() : %d", rc);
      return false;
    }
    if (const int rc = request->ReceiveResponse(); rc != 0) {
      ReportError(kPrefix, "Error WinHttpReceiveResponse. GetLastError() : %d", rc);
      return false;
    }
    return true;
  };

  // The size from the HEAD answer, as a signed 32-bit number widened to 64
  // bits. The status is not examined.
  if (!sendRequest(headRequest, QStringLiteral("HEAD"))) {
    return {};
  }
  const std::int64_t fileSize =
      ParseDecimal(headRequest->Header(QStringLiteral("Content-Length")).left(kContentLengthRoom));
  LogF("%sCONTENT_LENGTH = %u", kPrefix, static_cast<unsigned>(fileSize));
  if (fileSize == 0) {
    ReportError(kPrefix, "ERROR: FileSize == 0");
    return {};
  }
  const QString folder = GetUpdateTempFolder();
  const QString target = folder.isEmpty() ? QString() : folder + QStringLiteral("/RidorirOzoraz.exe");
  headRequest.reset();
  // Never more than announced, and never more than any build of the program
  // can be; a negative size reads as the unsigned number the log shows. Too
  // large or without room: refused before the GET.
  const std::uint64_t announced = static_cast<std::uint32_t>(fileSize);
  TransferFile file(target, SelfUpdateWorkers::kMaxInstallerBytes, kPrefix);
  if (const int rc = file.CheckAnnounced(announced); rc != 0) {
    ReportError(kPrefix, "Error WriteFile. GetLastError() : %d", rc);
    return {};
  }

  if (!sendRequest(request, QStringLiteral("GET"))) {
    return {};
  }
  if (dialog != nullptr) {
    dialog->SetProgressPos(kSelfUpdateProgressId, 0);
  }

  // Created, or truncated when it exists; never written outside the working
  // folder (no folder, no file).
  if (const int rc = file.Open(announced); rc != 0) {
    if (TransferFile::IsLimit(rc)) {
      ReportError(kPrefix, "Error WriteFile. GetLastError() : %d", rc);
    } else {
      ReportError(kPrefix, "Error CreateFile. GetLastError() : %d", rc);
    }
    return {};
  }
  // The new program must be executable when instance A starts it; only its
  // owner may run, read or change it.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  BodyReadPolicy policy;
  policy.expectedBytes = fileSize > 0 ? static_cast<std::uint64_t>(fileSize) : 0;
  policy.emptyReadLimit = kEmptyReadLimit;
  policy.afterRead = [dialog, fileSize](int read, std::uint64_t received) {
    LogF("%sdwDataBufferRead = %d", kPrefix, read);
    const double percent = static_cast<double>(received) / static_cast<double>(fileSize) * 100.0;
    if (dialog != nullptr) {
      dialog->SetProgressPos(kSelfUpdateProgressId, static_cast<int>(std::clamp(percent, 0.0, 100.0)));
    }
  };
  const BodyReadResult body = ReadBodyToFile(*request, file, policy);
  if (body.readError != 0) {
    LogF("%s!bStatus", kPrefix);
  }
  file.Close();

  if (body.readError != 0) {
    ReportError(kPrefix, "Error WinHttpReadData. GetLastError() : %d", body.readError);
    return {};
  }
  if (body.writeError != 0) {
    ReportError(kPrefix, "Error WriteFile. GetLastError() : %d", body.writeError);
    return {};
  }
  LogF("%sWinHttpCloseHandle()", kPrefix);
  return target;
}

// The self-update dialog pads its animated text with ASCII dots and blanks.
QString AsciiRunningText(const QString& text, int dots) { return text + QString(dots, u'.') + QString(3 - dots, u' '); }

}  // namespace

void SelfUpdateWorkers::RunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep) {
  RunRunningText(kPrefix, AsciiRunningText, target, stop, sleep);
}

void SelfUpdateWorkers::DownloadJsonFileThreadProc(HttpTransport& transport, DialogPort* dialog, const QString& model,
                                                   const FirewallStep& addFirewallRules) {
  LogRoutineIn(kPrefix, "DownloadJsonFileThreadProc");
  addFirewallRules(kPrefix);
  const QString objectName = BuildCatalogueObjectName(model);
  const QString jsonPath = BuildCatalogueCachePath(model);
  LogF("%sstrObjName = %s", kPrefix, MaskQueryKey(objectName));
  LogF("%sstrJsonPath = %s", kPrefix, jsonPath);
  // No reuse of an earlier file: the check always asks the service.
  LogF("%sdownload json", kPrefix);
  const bool fetched =
      HttpGetToFile(transport, QString::fromUtf8(settings::CatalogueHost), objectName, jsonPath, kPrefix);
  LogRoutineOut(kPrefix, "DownloadJsonFileThreadProc");
  if (fetched) {
    dialog->PostAppMessage(kJsonFileDownloadDoneMessage, jsonPath);
  } else {
    dialog->PostAppMessage(kJsonFileDownloadFailMessage, {});
  }
}

void SelfUpdateWorkers::DownloadInstallerThreadProc(HttpTransport& transport, DialogPort* dialog, const QString& url) {
  LogRoutineIn(kPrefix, "DownloadInstallerThreadProc");
  LogF("%sdownload installer", kPrefix);
  const QString target = DownloadInstaller(transport, dialog, url);
  LogRoutineOut(kPrefix, "DownloadInstallerThreadProc");
  if (!target.isEmpty()) {
    dialog->PostAppMessage(kInstallerDownloadDoneMessage, target);
  } else {
    dialog->PostAppMessage(kInstallerDownloadFailMessage, {});
  }
}

SelfUpdateWorkers::FirewallStep SelfUpdateWorkers::DefaultFirewallStep() { return &AddFirewallRules; }

}  // namespace ridor
