#include "download/DownloadEngine.h"

#include "download/UrlComponents.h"
#include "platform/HttpClient.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "shell/SystemHelpers.h"
#include "transfer/BodyReader.h"
#include "transfer/TransferFile.h"
#include "transfer/VendorSession.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazDlg - ";
constexpr int kMaxAttempts = 30;
constexpr int kMaxEmptyReads = 60;
// The most one read of a package's body asks for.
constexpr int kEngineReadBufferSize = kHttpReadBufferSize;
constexpr std::chrono::milliseconds kSettleWait{250};
constexpr std::chrono::milliseconds kPausePoll{1000};

constexpr int kTextDownloading = 108;
constexpr int kTextDownloaded = 111;
constexpr int kTextPaused = 129;
constexpr int kTextFailed = 141;

// How one item's work ended.
enum class ItemEnd {
  Succeeded,  // queued for the install worker
  Failed,     // this item failed; the next one is tried
  EndRun,     // a failure before the transfer, or a cancel there: no further item
};

// One attempt's reading of the body into the local file.
struct AttemptResult {
  std::uint64_t received = 0;  // ulCurrentDLSize
  bool readError = false;
  int readErrorCode = 0;
  bool fileError = false;  // the local file could not be created or written
  QString fileFailure;     // what was logged for fileError
  int limitError = 0;      // EFBIG or ENOSPC: stopped by a limit, file removed
};

class DownloadEngine {
 public:
  DownloadEngine(DownloadRun& run, HttpTransport& transport, const Sleeper& sleep)
      : m_run(run), m_transport(transport), m_sleep(sleep) {}

  void Run() {
    m_textDownloading = LoadText(kTextDownloading);
    m_textPaused = LoadText(kTextPaused);
    m_textFailed = LoadText(kTextFailed);
    const auto count = static_cast<int>(m_run.selection.size());
    for (int i = 0; i < count; ++i) {
      const ItemInfo item = m_run.selection[static_cast<std::size_t>(i)];
      m_index = static_cast<std::size_t>(i);
      Note([](ItemOutcome& outcome) { outcome.result = ItemResult::Downloading; });
      const auto started = std::chrono::steady_clock::now();
      QString localPath;
      const ItemEnd end = DownloadItem(item, &localPath);
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
      Note([&spent](ItemOutcome& outcome) { outcome.seconds = spent.count(); });
      if (end == ItemEnd::EndRun) {
        break;
      }
      // Item end.
      m_run.downloadedBytes = 0;
      CloseAll();
      if (end == ItemEnd::Succeeded) {
        Show(item, LoadText(kTextDownloaded));
        m_sleep(kSettleWait);
        // Before the hand-over: the install worker's outcome comes after it.
        Note([&localPath](ItemOutcome& outcome) {
          outcome.result = ItemResult::Downloaded;
          outcome.localPath = localPath;
        });
        m_run.downloadedFiles.Append({i, localPath});
      } else {
        MarkFailed(item);
      }
    }
    CloseAll();
    if (Cancelled()) {
      return;
    }
    if (m_run.mainDialog != nullptr) {
      m_run.mainDialog->PostAppMessage(kDownloadDoneMessage, m_status);
    }
  }

 private:
  [[nodiscard]] bool Cancelled() const { return m_run.cancelDownload.load() != 0; }

  [[nodiscard]] QString ProgressText(double percent) const {
    return Format("%s．．． %.2lf %%", m_textDownloading, percent);
  }

  static double Percent(std::uint64_t received, std::uint64_t fileSize) {
    return static_cast<double>(received) / static_cast<double>(fileSize) * 100.0;
  }

  // A row text shown at once and kept as the refresher's text.
  void Show(const ItemInfo& item, const QString& text) {
    m_run.downloadStatus.Show(item.Owner, item.StatusLabel, text);
  }

  void MarkFailed(const ItemInfo& item) {
    Show(item, m_textFailed);
    m_status = 0;
  }

  // The current item's entry of the run's report.
  void Note(const std::function<void(ItemOutcome&)>& change) { m_run.report.Update(m_index, change); }

  // The current item failed; error says why, as the box or the log said it.
  void NoteFailed(const QString& error) {
    Note([&error](ItemOutcome& outcome) {
      outcome.result = ItemResult::DownloadFailed;
      outcome.error = error;
    });
  }

  void NoteCancelled() {
    Note([](ItemOutcome& outcome) { outcome.result = ItemResult::Cancelled; });
  }

  // ReportError, and the reported text as the item's failure.
  void Report(FormatString<int> errorFormat, int code) {
    NoteFailed(Format(errorFormat, code));
    ReportError(kPrefix, errorFormat, code);
  }

  // Handles close in reverse order of opening: request, connection, session.
  void CloseRequest() { m_request.reset(); }
  void CloseConnection() {
    m_request.reset();
    m_connection.reset();
  }
  void CloseAll() {
    CloseConnection();
    m_session.reset();
  }

  void LogCancelled() { LogF("%sm_bCancelDLThread is TRUE", kPrefix); }

  // A failed step before the transfer: reported and the run ends, unless the
  // failure is the cancel flag cutting a blocking call short.
  ItemEnd ProbeFailed(const ItemInfo& item, FormatString<int> errorFormat, int code) {
    if (Cancelled()) {
      return ProbeCancelled();
    }
    MarkFailed(item);
    Report(errorFormat, code);
    CloseAll();
    return ItemEnd::EndRun;
  }

  ItemEnd ProbeCancelled() {
    NoteCancelled();
    if (m_connection) {
      LogF("%sWinHttpCloseHandle()", kPrefix);
    }
    LogCancelled();
    CloseAll();
    return ItemEnd::EndRun;
  }

  // A failed step of a transfer attempt: reported, and the item fails.
  ItemEnd AttemptFailed(FormatString<int> errorFormat, int code) {
    if (Cancelled()) {
      return AttemptCancelled();
    }
    Report(errorFormat, code);
    CloseRequest();
    return ItemEnd::Failed;
  }

  ItemEnd AttemptCancelled() {
    NoteCancelled();
    CloseRequest();
    LogF("%sWinHttpCloseHandle()", kPrefix);
    LogCancelled();
    return ItemEnd::Failed;
  }

  void StartRefresher(const ItemInfo& item) {
    if (item.Owner == nullptr || item.StatusLabel == nullptr || m_run.downloadRunningTextThread) {
      return;
    }
    m_run.downloadStatusStop = 0;
    DownloadRun& run = m_run;
    m_run.downloadRunningTextThread =
        WorkerThread::Start([&run] { DownloadRunningTextThreadProc(run.downloadStatus, run.downloadStatusStop); });
  }

  void StartSpeedWorker(const ItemInfo& item) {
    if (m_run.calculateDownloadSpeedThread) {
      return;
    }
    m_run.speedStop = 0;
    DownloadRun& run = m_run;
    DialogPort* owner = item.Owner;
    m_run.calculateDownloadSpeedThread = WorkerThread::Start(
        [&run, owner] { CalculateDownloadSpeedThreadProc(owner, run.downloadedBytes, run.speedStop); });
  }

  ItemEnd DownloadItem(const ItemInfo& item, QString* localPath) {
    Show(item, ProgressText(0.0));
    StartRefresher(item);

    LogF("%sWinHttpOpen()", kPrefix);
    if (const int rc = m_transport.OpenSession(QString::fromLatin1(kVendorUserAgent), &m_session); rc != 0) {
      return ProbeFailed(item, "Error WinHttpOpen. GetLastError() : %d", rc);
    }
    if (Cancelled()) {
      return ProbeCancelled();
    }
    SetSessionOptions();

    QString objectName;
    if (const ItemEnd end = Probe(item, &objectName); end != ItemEnd::Succeeded) {
      return end;
    }
    std::uint64_t fileSize = 0;
    if (!ReadFileSize(item, &fileSize)) {
      return ItemEnd::EndRun;
    }

    const DownloadPlace place =
        m_run.place ? m_run.place(item)
                    : DownloadPlace{LocalDownloadPath(GetUpdateTempFolder(), item.DownLoadFileName.str()), {}};
    *localPath = place.path;
    const QString present = place.present.isEmpty() ? place.path : place.present;
    LogF("%sFileName: %s", kPrefix, *localPath);
    const QFileInfo info(present);
    const bool found = !present.isEmpty() && info.exists();
    LogF("%sFile found: %d", kPrefix, found ? 1 : 0);
    std::uint64_t localSize = 0;
    if (found) {
      localSize = info.isFile() ? static_cast<std::uint64_t>(info.size()) : 0;
      LogF("%sFile size: %llu", kPrefix, static_cast<unsigned long long>(localSize));
    }
    if (found && localSize == fileSize) {
      Show(item, ProgressText(100.0));
      m_sleep(kSettleWait);
      LogF("%sSAME FILE, no need to download", kPrefix);
      *localPath = present;
      return ItemEnd::Succeeded;
    }
    StartSpeedWorker(item);
    return Transfer(item, objectName, *localPath, fileSize);
  }

  // Session options; a refused one is reported and passed over.
  void SetSessionOptions() {
    ApplyVendorSessionOptions(*m_session, kVendorReceiveTimeout, kPrefix, [](VendorSessionStep step) {
      if (step == VendorSessionStep::ReceiveTimeout) {
        LogF("%sWinHttpSetOption() WINHTTP_OPTION_RECEIVE_TIMEOUT", kPrefix);
        LogF("%sdwTimeout: %d", kPrefix, static_cast<int>(kVendorReceiveTimeout.count()));
      } else {
        LogF("%sWinHttpSetOption() WINHTTP_OPTION_SECURE_PROTOCOLS(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)", kPrefix);
      }
    });
    // The HTTP layer never follows redirects: the probe reads Location itself.
    LogF("%sWinHttpSetOption() WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER", kPrefix);
  }

  // HEAD requests along the redirect chain. Succeeded leaves the 200 answer
  // in m_request on m_connection, and its object name in *objectName.
  ItemEnd Probe(const ItemInfo& item, QString* objectName) {
    QString url = item.URL.str();
    for (int hops = 0;; ++hops) {
      LogF("%sWinHttpCrackUrl(), URL: %s", kPrefix, url);
      UrlComponents parts;
      if (!CrackUrl(url, &parts)) {
        return ProbeFailed(item, "Error WinHttpCrackUrl. GetLastError() : %d", HttpErrorMalformedUrl());
      }
      LogF("urlComp.lpszScheme: %s", parts.scheme);
      LogF("urlComp.lpszHostName: %s", parts.host);
      LogF("urlComp.lpszUrlPath: %s", parts.path);
      LogF("urlComp.dwSchemeLength: %d", static_cast<int>(parts.scheme.size()));
      LogF("urlComp.dwHostNameLength: %d", static_cast<int>(parts.host.size()));
      LogF("urlComp.dwUrlPathLength: %d", static_cast<int>(parts.path.size()));
      LogF("%sTempHostName: %s", kPrefix, parts.host);
      LogF("%sTempObjName: %s", kPrefix, parts.path);
      *objectName = EscapeObjectName(parts.path);

      LogF("%sWinHttpConnect()", kPrefix);
      if (const int rc = m_session->Connect(parts.host, 443, &m_run.cancelDownload, &m_connection); rc != 0) {
        return ProbeFailed(item, "Error WinHttpConnect. GetLastError() : %d", rc);
      }
      if (Cancelled()) {
        return ProbeCancelled();
      }
      LogF("%sWinHttpOpenRequest()", kPrefix);
      if (const int rc = m_connection->OpenRequest(QStringLiteral("HEAD"), *objectName, &m_request); rc != 0) {
        return ProbeFailed(item, "Error WinHttpOpenRequest. GetLastError() : %d", rc);
      }
      if (Cancelled()) {
        return ProbeCancelled();
      }
      LogF("%sWinHttpSendRequest()", kPrefix);
      if (const int rc = m_request->Send(); rc != 0) {
        return ProbeFailed(item, "Error WinHttpSendRequest. GetLastError() : %d", rc);
      }
      LogF("%sWinHttpReceiveResponse()", kPrefix);
      if (const int rc = m_request->ReceiveResponse(); rc != 0) {
        return ProbeFailed(item, "Error WinHttpReceiveResponse. GetLastError() : %d", rc);
      }
      if (Cancelled()) {
        return ProbeCancelled();
      }
      LogF("%sWinHttpQueryHeaders() WINHTTP_QUERY_STATUS_CODE", kPrefix);
      const int status = m_request->StatusCode();
      if (status == 0) {
        return ProbeFailed(item, "Error WinHttpQueryHeaders. GetLastError() : %d", HttpErrorHeaderMissing());
      }
      LogF("%sHTTP Status Code: %d", kPrefix, status);
      if (status == 200) {
        return ItemEnd::Succeeded;
      }
      if (status < 300 || status > 399) {
        // Logged only: the row shows the failure and the final view says so.
        MarkFailed(item);
        NoteFailed(Format("HTTP Status Code: %d", status));
        LogF("%sHTTP status not success", kPrefix);
        CloseAll();
        return ItemEnd::EndRun;
      }
      LogF("%sWinHttpQueryHeaders() WINHTTP_QUERY_LOCATION (get buffer size)", kPrefix);
      if (!m_request->HasHeader(QStringLiteral("Location"))) {
        return ProbeFailed(item, "Error WinHttpQueryHeaders. GetLastError() : %d", HttpErrorHeaderMissing());
      }
      url = m_request->Header(QStringLiteral("Location"));
      // The size a UTF-16 buffer with its terminator would need.
      LogF("%sdwUrlSize = %d", kPrefix, static_cast<int>((url.size() + 1) * 2));
      LogF("%sWinHttpQueryHeaders() WINHTTP_QUERY_LOCATION", kPrefix);
      LogF("%spszRedirectUrl: %s", kPrefix, url);
      if (hops == kMaxRedirects) {
        MarkFailed(item);
        NoteFailed(QStringLiteral("Too many redirects"));
        LogF("%sToo many redirects", kPrefix);
        CloseAll();
        return ItemEnd::EndRun;
      }
      // The session stays; the next hop gets a connection of its own.
      CloseConnection();
    }
  }

  // Content-Length of the HEAD answer in m_request. False (the run ends) when
  // it is missing, not a number, 0, or above what the catalogue's size
  // allows.
  bool ReadFileSize(const ItemInfo& item, std::uint64_t* fileSize) {
    LogF("%sGet file size", kPrefix);
    std::int64_t value = 0;
    if (m_request->HasHeader(QStringLiteral("Content-Length"))) {
      const QString text = m_request->Header(QStringLiteral("Content-Length"));
      LogF("%spContentLengthBuffer: %s", kPrefix, text);
      bool ok = false;
      value = text.trimmed().toLongLong(&ok);
      if (!ok || value < 0) {
        value = 0;
      }
      LogF("%sCONTENT_LENGTH = %llu", kPrefix, static_cast<unsigned long long>(value));
    }
    if (value == 0) {
      Show(item, QStringLiteral("ERROR: FileSize == 0"));
      NoteFailed(QStringLiteral("ERROR: FileSize == 0"));
      CloseAll();
      m_status = 0;
      return false;
    }
    // The server's size is held to the catalogue's before anything is
    // written: a package far larger than listed is not what the user chose.
    if (const std::uint64_t limit = PackageSizeLimit(item.SizeValue); static_cast<std::uint64_t>(value) > limit) {
      const QString failure = Format("CONTENT_LENGTH above the catalogue's package size allows (%llu)",
                                     static_cast<unsigned long long>(limit));
      LogF("%s%s", kPrefix, failure);
      MarkFailed(item);
      NoteFailed(failure);
      CloseAll();
      return false;
    }
    LogF("%sWinHttpCloseHandle()", kPrefix);
    CloseRequest();
    *fileSize = static_cast<std::uint64_t>(value);
    Note([fileSize](ItemOutcome& outcome) { outcome.expectedBytes = *fileSize; });
    return true;
  }

  // Up to kMaxAttempts GETs of the whole file on the probe's connection.
  ItemEnd Transfer(const ItemInfo& item, const QString& objectName, const QString& localPath, std::uint64_t fileSize) {
    // Never more than the HEAD announced, which the catalogue's size bounds;
    // a file that does not fit is not asked for.
    TransferFile file(localPath, fileSize, kPrefix);
    if (const int rc = file.CheckAnnounced(fileSize); rc != 0) {
      Report("Error WriteFile. GetLastError() : %d", rc);
      return ItemEnd::Failed;
    }
    QString lastShortAttempt;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
      LogF("%sget new file data (The %d times)", kPrefix, attempt);
      LogF("%sWinHttpOpenRequest()", kPrefix);
      if (const int rc = m_connection->OpenRequest(QStringLiteral("GET"), objectName, &m_request); rc != 0) {
        return AttemptFailed("Error WinHttpOpenRequest. GetLastError() : %d", rc);
      }
      if (Cancelled()) {
        return AttemptCancelled();
      }
      // No Range header: every attempt asks for the whole file.
      LogF("%sWinHttpSendRequest()", kPrefix);
      if (const int rc = m_request->Send(); rc != 0) {
        return AttemptFailed("Error WinHttpSendRequest. GetLastError() : %d", rc);
      }
      LogF("%sWinHttpReceiveResponse()", kPrefix);
      if (const int rc = m_request->ReceiveResponse(); rc != 0) {
        return AttemptFailed("Error WinHttpReceiveResponse. GetLastError() : %d", rc);
      }
      if (Cancelled()) {
        return AttemptCancelled();
      }
      const AttemptResult result = ReceiveBody(item, file, fileSize);
      const QString sizes =
          Format("ulCurrentDLSize / ulFileSize : %llu / %llu", static_cast<unsigned long long>(result.received),
                 static_cast<unsigned long long>(fileSize));
      LogF("%s%s", kPrefix, sizes);
      if (result.limitError != 0) {
        // Another attempt would meet the same limit: the item fails now.
        return AttemptFailed("Error WriteFile. GetLastError() : %d", result.limitError);
      }
      if (result.received != fileSize || result.fileError) {
        lastShortAttempt = result.fileError ? result.fileFailure : sizes;
        m_sleep(kSettleWait);
        CloseRequest();
        continue;
      }
      if (Cancelled()) {
        return AttemptCancelled();
      }
      if (result.readError) {
        Report("Error WinHttpReadData. GetLastError() : %d", result.readErrorCode);
        CloseRequest();
        return ItemEnd::Failed;
      }
      CloseRequest();
      LogF("%sDownload Success", kPrefix);
      return ItemEnd::Succeeded;
    }
    // Every attempt ended short: the last one says by how much.
    NoteFailed(lastShortAttempt);
    return ItemEnd::Failed;
  }

  // The read loop of one attempt: the body in reads of up to
  // kEngineReadBufferSize straight into the local file, pausing while the run
  // switch is 0.
  AttemptResult ReceiveBody(const ItemInfo& item, TransferFile& file, std::uint64_t fileSize) {
    AttemptResult result;
    m_run.downloadedBytes = 0;
    if (const int rc = file.Open(fileSize); rc != 0) {
      if (TransferFile::IsLimit(rc)) {
        result.limitError = rc;
        return result;
      }
      // Fails the attempt like a short transfer; the next one tries again.
      result.fileFailure = Format("Error CreateFile. GetLastError() : %d", rc);
      LogF("%s%s", kPrefix, result.fileFailure);
      result.fileError = true;
      return result;
    }
    BodyReadPolicy policy;
    policy.bufferSize = kEngineReadBufferSize;
    policy.expectedBytes = fileSize;
    policy.emptyReadLimit = kMaxEmptyReads;
    policy.cancel = &m_run.cancelDownload;
    policy.pause = [this, &item, &result, fileSize] {
      if (m_run.runSwitch.load() != 0) {
        return false;
      }
      Show(item, Format("%s %.2lf %%", m_textPaused, Percent(result.received, fileSize)));
      LogF("%sPause download", kPrefix);
      m_sleep(kPausePoll);
      return true;
    };
    policy.beforeRead = [] { LogF("%sWinHttpReadData()", kPrefix); };
    policy.afterRead = [this, &result, fileSize](int read, std::uint64_t received) {
      result.received = received;
      Note([read](ItemOutcome& outcome) { outcome.bytes += static_cast<std::uint64_t>(read); });
      m_run.downloadStatus.SetText(ProgressText(Percent(received, fileSize)));
      LogF("%sdwDataBufferRead / ulCurrentDLSize : %u / %llu", kPrefix, static_cast<unsigned>(read),
           static_cast<unsigned long long>(received));
      m_run.downloadedBytes += static_cast<std::uint64_t>(read);
    };
    const BodyReadResult body = ReadBodyToFile(*m_request, file, policy);
    result.received = body.received;
    if (body.readError != 0) {
      result.readError = true;
      result.readErrorCode = body.readError;
    } else if (TransferFile::IsLimit(body.writeError)) {
      // More than announced, or no room left: stopped, the file removed.
      result.limitError = body.writeError;
    } else if (body.writeError != 0) {
      result.fileFailure = Format("Error WriteFile. GetLastError() : %d", body.writeError);
      LogF("%s%s", kPrefix, result.fileFailure);
      result.fileError = true;
    }
    if (Cancelled()) {
      LogCancelled();
    }
    file.Close();
    return result;
  }

  DownloadRun& m_run;
  HttpTransport& m_transport;
  const Sleeper& m_sleep;
  std::size_t m_index = 0;  // the item under way, in run.selection and run.report
  std::int32_t m_status = 1;
  QString m_textDownloading;
  QString m_textPaused;
  QString m_textFailed;
  // Declared in opening order, so they are released request first.
  std::unique_ptr<TransportSession> m_session;
  std::unique_ptr<TransportConnection> m_connection;
  std::unique_ptr<TransportRequest> m_request;
};

bool IsOnlyDots(const QString& text) {
  for (const QChar c : text) {
    if (c != u'.') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint64_t PackageSizeLimit(double sizeInMB) {
  constexpr double kMiB = 1024.0 * 1024.0;
  // Far beyond any package, and still exact in a double.
  constexpr double kCeiling = 1099511627776.0;  // 1 TiB
  const double listed = std::isfinite(sizeInMB) && sizeInMB > 0.0 ? sizeInMB : 0.0;
  const double limit = std::ceil(listed * kPackageSizeMargin * kMiB) + kPackageSizeSlack;
  return static_cast<std::uint64_t>(std::min(limit, kCeiling));
}

QString LocalDownloadPath(const QString& workingFolder, const QString& downLoadFileName) {
  if (workingFolder.isEmpty()) {
    return {};
  }
  const qsizetype cut = std::max(downLoadFileName.lastIndexOf(u'/'), downLoadFileName.lastIndexOf(u'\\'));
  QString name = downLoadFileName.mid(cut + 1);
  if (IsOnlyDots(name)) {  // also the empty name
    name = QStringLiteral("_");
  }
  return workingFolder + u'/' + name;
}

void DownloadThreadProc(DownloadRun& run, HttpTransport& transport, const Sleeper& sleep) {
  LogRoutineIn(kPrefix, "DownloadThreadProc");
  DownloadEngine(run, transport, sleep).Run();
  LogRoutineOut(kPrefix, "DownloadThreadProc");
}

void DownloadThreadExit(DownloadRun& run, const std::any& payload, const JoinWorker& join) {
  LogRoutineIn(kPrefix, "DownloadThreadExit");
  if (const auto* status = std::any_cast<std::int32_t>(&payload)) {
    run.finallyDownloadStatus = *status;
  }
  LogF("%sm_bFinallyDownloadStatus = %d", kPrefix, run.finallyDownloadStatus);
  if (run.downloadThread) {
    LogF("%swait for m_pDownloadThread done", kPrefix);
    join(*run.downloadThread);
    run.downloadThread.reset();
  }
  run.downloadStatusStop = 1;
  if (run.downloadRunningTextThread) {
    LogF("%swait for m_pDownloadRunningTextThread done", kPrefix);
    join(*run.downloadRunningTextThread);
    run.downloadRunningTextThread.reset();
  }
  run.speedStop = 1;
  if (run.calculateDownloadSpeedThread) {
    LogF("%swait for m_pCalculateDownloadSpeedThread done", kPrefix);
    join(*run.calculateDownloadSpeedThread);
    run.calculateDownloadSpeedThread.reset();
  }
  run.downloadFinished = 1;
  LogRoutineOut(kPrefix, "DownloadThreadExit");
}

}  // namespace ridor
