#include "selfupdate/SelfUpdateWorkers.h"

#include "catalogue/CatalogueRequest.h"
#include "catalogue/HttpGetToFile.h"
#include "catalogue/TransferFile.h"
#include "platform/HttpClient.h"
#include "selfupdate/InstallerUrl.h"
#include "selfupdate/SelfUpdateIds.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "shell/RunningText.h"
#include "shell/SystemHelpers.h"
#include "shell/TextHelpers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ridor {

StopFlag g_bStopRunningText{0};

namespace {

constexpr const char* kPrefix = kSelfUpdatePrefix;
constexpr int kReceiveTimeoutMs = 60000;
constexpr int kReadSize = 65536;
constexpr int kReadBufferSize = 131072;
// Empty reads tolerated before the announced size is reached: the first one
// and five more.
constexpr int kEmptyReadRetries = 5;
constexpr int kContentLengthRoom = 1024;

// The installer download's steps up to the posted message. Returns the path
// of the written file, or an empty text after the error has been reported.
// The handles close in reverse order of opening (request, connection,
// session) when this returns, before the caller posts.
QString DownloadInstaller(DialogPort* dialog, const QString& url) {
  // One request object per request: HEAD, then GET on the same connection.
  HttpSession session;
  HttpConnection connection;
  HttpRequest headRequest;
  HttpRequest request;

  if (const int rc = session.Open(QStringLiteral("RidorirOzoraz")); rc != 0) {
    ReportError(kPrefix, "Error WinHttpOpen. GetLastError() : %d", rc);
    return {};
  }
  if (const int rc = session.SetReceiveTimeout(kReceiveTimeoutMs); rc != 0) {
    ReportError(kPrefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
  }
  if (IsWinVistaOrLater()) {
    if (const int rc = session.RestrictToTls12(); rc != 0) {
      ReportError(kPrefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
    }
  }

  LogF("%s%s", kPrefix, url);
  const InstallerUrl parts = InstallerUrl::Split(url);
  // Port 443 whatever the URL says.
  if (const int rc = connection.Connect(session, parts.host, 443); rc != 0) {
    ReportError(kPrefix, "Error WinHttpConnect. GetLastError() : %d", rc);
    return {};
  }

  // One request: open, send, wait for the head. False after the report.
  const auto sendRequest = [&](HttpRequest& request, const QString& verb) {
    if (const int rc = request.Open(connection, verb, parts.path); rc != 0) {
      ReportError(kPrefix, "Error WinHttpOpenRequest. GetLastError() : %d", rc);
      return false;
    }
    if (const int rc = request.Send(); rc != 0) {
      ReportError(kPrefix, "Error WinHttpSendRequest. GetLastError() : %d", rc);
      return false;
    }
    if (const int rc = request.ReceiveResponse(); rc != 0) {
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
      ParseDecimal(headRequest.Header(QStringLiteral("Content-Length")).left(kContentLengthRoom));
  LogF("%sCONTENT_LENGTH = %u", kPrefix, static_cast<unsigned>(fileSize));
  if (fileSize == 0) {
    ReportError(kPrefix, "ERROR: FileSize == 0", 0);
    return {};
  }
  const QString folder = GetUpdateTempFolder();
  const QString target = folder.isEmpty() ? QString() : folder + QStringLiteral("/RidorirOzoraz.exe");
  headRequest.Close();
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
    ReportError(
        kPrefix,
        TransferFile::IsLimit(rc) ? "Error WriteFile. GetLastError() : %d" : "Error CreateFile. GetLastError() : %d",
        rc);
    return {};
  }
  // The new program must be executable when instance A starts it; only its
  // owner may run, read or change it.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  std::vector<char> buffer(kReadBufferSize, 0);
  std::int64_t total = 0;
  int retries = 0;
  int readError = 0;
  int writeError = 0;
  for (;;) {
    int read = 0;
    if (const int rc = request.ReadData(buffer.data(), kReadSize, &read); rc != 0) {
      LogF("%s!bStatus", kPrefix);
      readError = rc;
      break;
    }
    LogF("%sdwDataBufferRead = %d", kPrefix, read);
    total += read;
    const double percent = static_cast<double>(total) / static_cast<double>(fileSize) * 100.0;
    if (dialog != nullptr) {
      dialog->SetProgressPos(kSelfUpdateProgressId, static_cast<int>(std::clamp(percent, 0.0, 100.0)));
    }
    if (read != 0) {
      // More than announced, or no room left: stopped, the file removed.
      if (const int rc = file.Append(buffer.data(), static_cast<std::size_t>(read)); rc != 0) {
        writeError = rc;
        break;
      }
      std::memset(buffer.data(), 0, static_cast<std::size_t>(read));
      continue;
    }
    if (total == fileSize || retries == kEmptyReadRetries) {
      break;
    }
    ++retries;
  }
  file.Close();

  if (readError != 0) {
    ReportError(kPrefix, "Error WinHttpReadData. GetLastError() : %d", readError);
    return {};
  }
  if (writeError != 0) {
    ReportError(kPrefix, "Error WriteFile. GetLastError() : %d", writeError);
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

void SelfUpdateWorkers::DownloadJsonFileThreadProc(DialogPort* dialog, const QString& model,
                                                   const FirewallStep& addFirewallRules) {
  LogRoutineIn(kPrefix, "DownloadJsonFileThreadProc");
  addFirewallRules(kPrefix);
  const QString objectName = BuildCatalogueObjectName(model);
  const QString jsonPath = BuildCatalogueCachePath(model);
  LogF("%sstrObjName = %s", kPrefix, MaskQueryKey(objectName));
  LogF("%sstrJsonPath = %s", kPrefix, jsonPath);
  // No reuse of an earlier file: the check always asks the service.
  LogF("%sdownload json", kPrefix);
  const bool fetched = HttpGetToFile(QString::fromUtf8(settings::CatalogueHost), objectName, jsonPath, kPrefix);
  LogRoutineOut(kPrefix, "DownloadJsonFileThreadProc");
  if (fetched) {
    dialog->PostAppMessage(kJsonFileDownloadDoneMessage, jsonPath);
  } else {
    dialog->PostAppMessage(kJsonFileDownloadFailMessage, {});
  }
}

void SelfUpdateWorkers::DownloadInstallerThreadProc(DialogPort* dialog, const QString& url) {
  LogRoutineIn(kPrefix, "DownloadInstallerThreadProc");
  LogF("%sdownload installer", kPrefix);
  const QString target = DownloadInstaller(dialog, url);
  LogRoutineOut(kPrefix, "DownloadInstallerThreadProc");
  if (!target.isEmpty()) {
    dialog->PostAppMessage(kInstallerDownloadDoneMessage, target);
  } else {
    dialog->PostAppMessage(kInstallerDownloadFailMessage, {});
  }
}

SelfUpdateWorkers::FirewallStep SelfUpdateWorkers::DefaultFirewallStep() { return &AddFirewallRules; }

}  // namespace ridor
