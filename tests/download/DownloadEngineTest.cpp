// The download engine against the vendor's stand-in: real TLS on loopback,
// the engine on its own worker thread with its display workers, a headless
// owner dialog recording every label text and posted message. What a real
// server shows only by timing (a pause between reads, a cancel while a read
// waits, stalls, bodies that end short) runs on the scripted transport
// instead, where every read happens exactly where the script puts it.
#include "download/DownloadEngine.h"

#include "catalogue/CatalogueReader.h"
#include "platform/PackageFolder.h"
#include "shell/Format.h"
#include "shell/SystemHelpers.h"
#include "support/LogCapture.h"
#include "support/PrivateTmpfs.h"
#include "support/RecordingDialog.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedTransport.h"
#include "support/VendorStandIn.h"
#include "transfer/TransferFile.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace ridor {
namespace {

using test::RecordingDialog;
using test::RecordingLabel;
using test::VendorStandIn;
using Delivery = VendorStandIn::Delivery;
using namespace std::chrono_literals;

const QString kSupport = VendorStandIn::HostNames()[0];
const QString kDownloads = VendorStandIn::HostNames()[1];
const QString kCdn = VendorStandIn::HostNames()[2];

const QString kStarting = QString::fromUtf8("Downloading．．． 0.00 %");
const QString kComplete = QString::fromUtf8("Downloading．．． 100.00 %");
const QString kDownloaded = "Downloaded";
const QString kFailed = "Download Failed";

// Distinct bytes for every package, so a file from the wrong one shows.
QByteArray PackageBody(int size, char seed) {
  QByteArray body(size, '\0');
  for (int i = 0; i < size; ++i) {
    body[i] = static_cast<char>(seed + (i % 251) + i / 65536);
  }
  return body;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Waits for a condition with a deadline generous enough for a loaded machine.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds deadline = 120s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class DownloadEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    m_folder = GetUpdateTempFolder();
    ASSERT_FALSE(m_folder.isEmpty());
    ASSERT_TRUE(m_vendor.Start());
    m_transport = m_vendor.Transport();
    m_run.mainDialog = &m_dialog;
    m_run.runSwitch = 1;
  }

  void TearDown() override {
    if (m_run.downloadThread) {
      m_run.cancelDownload = 1;
      m_vendor.ReleaseGates();
      WaitForEngine();
      StopAndJoinAll();
    }
    ::unsetenv("TMPDIR");
  }

  // sizeInMB is the catalogue's "package_size"; every package of these tests
  // is within the limit of 1 MB unless a test says otherwise.
  void AddItem(const QString& url, const QString& fileName, const char* sizeInMB = "1.00") {
    ItemInfo item;
    item.RowIndex = static_cast<std::uint8_t>(m_run.selection.size());
    item.URL = url;
    item.DownLoadFileName = fileName;
    item.SizeInMB = QString::fromLatin1(sizeInMB);
    item.SizeValue = SizeValueOf(item.SizeInMB.str());
    item.Owner = &m_dialog;
    item.StatusLabel = &m_rows.at(m_run.selection.size());
    m_run.selection.push_back(item);
  }

  // The sleeper the engine gets: records what it was asked to wait and waits
  // a little, so thirty attempts do not take thirty quarter seconds.
  Sleeper RecordingSleeper() {
    return [this](std::chrono::milliseconds duration) {
      {
        std::lock_guard lock(m_sleepsLock);
        m_sleeps.push_back(duration);
      }
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(duration, 10ms));
    };
  }

  // Starts the engine over the selection, with its report made as the
  // runner makes it.
  void Start(Sleeper sleeper = {}) {
    m_run.report.Reset(m_run.selection.size());
    m_sleeper = sleeper ? std::move(sleeper) : RecordingSleeper();
    m_run.downloadThread = WorkerThread::Start([this] { DownloadThreadProc(m_run, *m_transport, m_sleeper); });
  }

  bool WaitForEngine() {
    return WaitFor([this] { return m_run.downloadThread->Finished(); }, 300s);
  }

  // The run to its end as the main dialog sees it: the done message, then
  // its handler joining everything.
  void Finish() {
    ASSERT_TRUE(WaitForEngine());
    const auto posted = m_dialog.Posted();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].n, kDownloadDoneMessage);
    DownloadThreadExit(m_run, posted[0].payload, [](WorkerThread& worker) { worker.Join(); });
  }

  // What Reset does after a cancel: no done message comes.
  void StopAndJoinAll() {
    m_run.downloadStatusStop = 1;
    m_run.speedStop = 1;
    for (auto* handle :
         {&m_run.downloadThread, &m_run.downloadRunningTextThread, &m_run.calculateDownloadSpeedThread}) {
      if (*handle) {
        (*handle)->Join();
        handle->reset();
      }
    }
  }

  QString LocalPath(const QString& name) const { return m_folder + u'/' + name; }

  std::vector<DownloadedFileInfo> Queued() {
    std::vector<DownloadedFileInfo> entries;
    while (auto entry = m_run.downloadedFiles.TakeFront()) {
      entries.push_back(*entry);
    }
    return entries;
  }

  std::vector<test::SeenRequest> RequestsFor(const std::string& target) {
    std::vector<test::SeenRequest> found;
    for (const auto& request : m_vendor.Server().Requests()) {
      if (request.target == target) {
        found.push_back(request);
      }
    }
    return found;
  }

  [[nodiscard]] int LogCount(const QString& entry) const { return m_log.Entries().count(entry); }

  QTemporaryDir m_temp;
  QString m_folder;
  test::LogCapture m_log;
  test::RecordingMessageBoxes m_boxes;
  VendorStandIn m_vendor;
  // What the engine opens its sessions from: the stand-in's by default.
  std::shared_ptr<HttpTransport> m_transport;
  RecordingDialog m_dialog;
  std::array<RecordingLabel, 4> m_rows;
  DownloadRun m_run;
  Sleeper m_sleeper;
  std::mutex m_sleepsLock;
  std::vector<std::chrono::milliseconds> m_sleeps;
};

TEST_F(DownloadEngine, FollowsRedirectsAcrossHostsOneConnectionPerHopAndDownloadsOnTheLast) {
  const QByteArray body = PackageBody(300000, 'a');
  m_vendor.SetAnswer("/start/V100.zip", 302, "https://" + kDownloads.toStdString() + "/moved/V100.zip");
  m_vendor.SetAnswer("/moved/V100.zip", 301, "https://" + kCdn.toStdString() + "/files/V100.zip?sig=x1");
  m_vendor.SetPackage("/files/V100.zip", {body});
  AddItem("https://" + kSupport + "/start/V100.zip", "drivers\\V100_Driver_1.2.zip");

  Start();
  Finish();

  const auto requests = m_vendor.Server().Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::pair<const char*, QString> expected[] = {
      {"HEAD", kSupport}, {"HEAD", kDownloads}, {"HEAD", kCdn}, {"GET", kCdn}};
  const char* const targets[] = {"/start/V100.zip", "/moved/V100.zip", "/files/V100.zip?sig=x1",
                                 "/files/V100.zip?sig=x1"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].method, expected[i].first) << i;
    EXPECT_EQ(QString::fromStdString(requests[i].host), expected[i].second) << i;
    EXPECT_EQ(requests[i].target, targets[i]) << i;
    EXPECT_EQ(requests[i].userAgent, "RidorirOzoraz") << i;
  }
  EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
  EXPECT_NE(requests[1].remotePort, requests[2].remotePort);
  EXPECT_NE(requests[0].remotePort, requests[2].remotePort);
  EXPECT_EQ(requests[3].remotePort, requests[2].remotePort) << "the GET goes on the last HEAD's connection";

  const QString path = LocalPath("V100_Driver_1.2.zip");
  EXPECT_EQ(ReadFile(path), body);
  const auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].index, 0);
  EXPECT_EQ(queued[0].path, path);

  // The done handler stored the status and joined the engine and both
  // display workers; the speed label was emptied on the way out.
  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(m_run.downloadFinished.load(), 1u);
  EXPECT_FALSE(m_run.downloadThread);
  EXPECT_FALSE(m_run.downloadRunningTextThread);
  EXPECT_FALSE(m_run.calculateDownloadSpeedThread);
  EXPECT_EQ(m_dialog.Label(kSpeedLabelId).Last(), "");
  EXPECT_EQ(m_run.downloadedBytes.load(), 0u);

  const QStringList texts = m_rows[0].Texts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.front(), kStarting);
  EXPECT_EQ(texts.back(), kDownloaded);
  EXPECT_TRUE(m_boxes.Texts().isEmpty());

  const ItemOutcome outcome = m_run.report.At(0);
  EXPECT_EQ(outcome.result, ItemResult::Downloaded);
  EXPECT_EQ(outcome.expectedBytes, 300000u);
  EXPECT_EQ(outcome.bytes, 300000u);
  EXPECT_EQ(outcome.localPath, path);
  EXPECT_TRUE(outcome.error.isEmpty());
  EXPECT_GT(outcome.seconds, 0.0);

  const QString log = m_log.Whole();
  for (const QString& line : {
           QStringLiteral("CRidorirOzorazDlg - DownloadThreadProc In"),
           "CRidorirOzorazDlg - pszRedirectUrl: https://" + kDownloads + "/moved/V100.zip",
           "CRidorirOzorazDlg - TempHostName: " + kCdn,
           QStringLiteral("CRidorirOzorazDlg - TempObjName: /files/V100.zip?sig=x1"),
           QStringLiteral("CRidorirOzorazDlg - HTTP Status Code: 301"),
           QStringLiteral("CRidorirOzorazDlg - CONTENT_LENGTH = 300000"),
           QStringLiteral("CRidorirOzorazDlg - get new file data (The 1 times)"),
           QStringLiteral("CRidorirOzorazDlg - ulCurrentDLSize / ulFileSize : 300000 / 300000"),
           QStringLiteral("CRidorirOzorazDlg - Download Success"),
           QStringLiteral("CRidorirOzorazDlg - DownloadThreadProc Out"),
           QStringLiteral("CRidorirOzorazDlg - m_bFinallyDownloadStatus = 1"),
           QStringLiteral("CRidorirOzorazDlg - DownloadThreadExit Out"),
       }) {
    EXPECT_TRUE(log.contains(line)) << line.toStdString();
  }
  // Reads gather whole 64 KiB blocks: 4 full ones and the rest.
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : 65536 / 262144"), 1);
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : 37856 / 300000"), 1);
}

// URLs whose scheme or port say something else still go to port 443 over
// TLS (the stand-in only listens there for these names).
TEST_F(DownloadEngine, EveryTransferIsTlsOnPort443WhateverTheUrlSays) {
  const QByteArray body = PackageBody(70000, 'k');
  m_vendor.SetPackage("/files/a.zip", {body});
  const QString urls[] = {
      "http://" + kDownloads + "/files/a.zip",
      "https://" + kDownloads + ":8443/files/a.zip",
      "HTTP://user@" + kCdn + ":80/files/a.zip",
  };
  for (const QString& url : urls) {
    AddItem(url, "a.zip");
  }
  // The same file name: the first item downloads, the others find it there.
  Start();
  Finish();
  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(ReadFile(LocalPath("a.zip")), body);
  EXPECT_EQ(Queued().size(), 3u);
  EXPECT_EQ(RequestsFor("/files/a.zip").size(), 4u);  // three HEADs, one GET
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// A failure before the transfer ends the run: the second item is never
// asked for and its row never changes.
struct ProbeCase {
  const char* name;
  std::function<void(VendorStandIn&)> serve;
  QString url;
  QString label;
  QString box;  // empty: none
  QString logLine;
  std::size_t requests;  // the server saw, in all
};

const QString kCrackError = "Error WinHttpCrackUrl. GetLastError() : 3";

const ProbeCase kProbeCases[] = {
    {"RelativeLocation", [](VendorStandIn& v) { v.SetAnswer("/first.zip", 302, "/files/first.zip"); },
     "https://" + kDownloads + "/first.zip", kFailed, kCrackError,
     "CRidorirOzorazDlg - pszRedirectUrl: /files/first.zip", 1},
    {"AnotherScheme", [](VendorStandIn&) {}, "ftp://" + kDownloads + "/first.zip", kFailed, kCrackError,
     "CRidorirOzorazDlg - WinHttpCrackUrl(), URL: ftp://" + kDownloads + "/first.zip", 0},
    {"NotFound", [](VendorStandIn&) {}, "https://" + kDownloads + "/nothing.zip", kFailed, "",
     "CRidorirOzorazDlg - HTTP status not success", 1},
    {"ServerError", [](VendorStandIn& v) { v.SetAnswer("/first.zip", 500); }, "https://" + kDownloads + "/first.zip",
     kFailed, "", "CRidorirOzorazDlg - HTTP Status Code: 500", 1},
    {"RedirectWithoutLocation", [](VendorStandIn& v) { v.SetAnswer("/first.zip", 303); },
     "https://" + kDownloads + "/first.zip", kFailed, "Error WinHttpQueryHeaders. GetLastError() : 8",
     "CRidorirOzorazDlg - WinHttpQueryHeaders() WINHTTP_QUERY_LOCATION (get buffer size)", 1},
    {"RedirectLoop",
     [](VendorStandIn& v) { v.SetAnswer("/loop.zip", 302, "https://" + kCdn.toStdString() + "/loop.zip"); },
     "https://" + kCdn + "/loop.zip", kFailed, "", "CRidorirOzorazDlg - Too many redirects", kMaxRedirects + 1},
    {"NoContentLength",
     [](VendorStandIn& v) {
       v.SetPackage("/first.zip", {PackageBody(1000, 'n'), Delivery::NoContentLength});
     },
     "https://" + kDownloads + "/first.zip", "ERROR: FileSize == 0", "", "CRidorirOzorazDlg - Get file size", 1},
    {"EmptyPackage", [](VendorStandIn& v) { v.SetPackage("/first.zip", {QByteArray()}); },
     "https://" + kDownloads + "/first.zip", "ERROR: FileSize == 0", "", "CRidorirOzorazDlg - CONTENT_LENGTH = 0", 1},
    // One byte more than the catalogue's 1.00 MB allows: refused before any
    // GET, nothing written.
    {"ContentLengthAboveTheCatalogueSize",
     [](VendorStandIn& v) {
       v.SetPackage("/first.zip", {QByteArray(), Delivery::Announced, 0, PackageSizeLimit(1.0) + 1});
     },
     "https://" + kDownloads + "/first.zip", kFailed, "",
     "CRidorirOzorazDlg - CONTENT_LENGTH above the catalogue's package size allows (2359296)", 1},
    {"ContentLengthOfAGigabyte",
     [](VendorStandIn& v) {
       v.SetPackage("/first.zip", {QByteArray(), Delivery::Announced, 0, 1ull << 30});
     },
     "https://" + kDownloads + "/first.zip", kFailed, "", "CRidorirOzorazDlg - CONTENT_LENGTH = 1073741824", 1},
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbeFailure : public DownloadEngine, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeFailure, EndsTheRunBeforeTheNextItem) {
  const ProbeCase& c = GetParam();
  c.serve(m_vendor);
  m_vendor.SetPackage("/files/second.zip", {PackageBody(5000, 's')});
  AddItem(c.url, "first.zip");
  AddItem("https://" + kCdn + "/files/second.zip", "second.zip");

  Start();
  Finish();

  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_rows[0].Last(), c.label);
  EXPECT_TRUE(m_rows[1].Texts().isEmpty()) << "the second item was started";
  EXPECT_TRUE(RequestsFor("/files/second.zip").empty());
  EXPECT_EQ(m_vendor.Server().Requests().size(), c.requests);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(m_boxes.Texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
  if (!c.logLine.isEmpty()) {
    EXPECT_GE(LogCount(c.logLine), 1) << c.logLine.toStdString();
  }
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - get new file data (The 1 times)"), 0);
  EXPECT_FALSE(QFile::exists(LocalPath("first.zip")));
  // The failed item says why (the box's text where there is one); the
  // item never started stays pending.
  const ItemOutcome failed = m_run.report.At(0);
  EXPECT_EQ(failed.result, ItemResult::DownloadFailed);
  if (!c.box.isEmpty()) {
    EXPECT_EQ(failed.error, c.box);
  }
  EXPECT_FALSE(failed.error.isEmpty());
  EXPECT_EQ(failed.bytes, 0u);
  EXPECT_TRUE(failed.localPath.isEmpty());
  EXPECT_EQ(m_run.report.At(1).result, ItemResult::Pending);
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeFailure, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What is already in the working folder: only the size decides.
struct LocalFileCase {
  const char* name;
  std::function<QByteArray(const QByteArray& body)> present;
  bool downloads;
};

const LocalFileCase kLocalFileCases[] = {
    {"SameSizeOtherContent", [](const QByteArray& body) { return QByteArray(body.size(), 'z'); }, false},
    {"OneByteShort", [](const QByteArray& body) { return body.left(body.size() - 1); }, true},
    {"OneByteLonger", [](const QByteArray& body) { return body + 'x'; }, true},
    {"Empty", [](const QByteArray&) { return QByteArray(); }, true},
};

void PrintTo(const LocalFileCase& c, std::ostream* out) { *out << c.name; }

class LocalFile : public DownloadEngine, public ::testing::WithParamInterface<LocalFileCase> {};

TEST_P(LocalFile, OnlyAFileOfTheAnnouncedSizeCountsAsDownloaded) {
  const LocalFileCase& c = GetParam();
  const QByteArray body = PackageBody(200000, 'p');
  m_vendor.SetPackage("/files/p.zip", {body});
  const QByteArray present = c.present(body);
  {
    QFile file(LocalPath("p.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(present), present.size());
  }
  AddItem("https://" + kDownloads + "/files/p.zip", "p.zip");

  Start();
  ASSERT_TRUE(WaitForEngine());
  // The speed display starts only for a transfer.
  EXPECT_EQ(static_cast<bool>(m_run.calculateDownloadSpeedThread), c.downloads);
  Finish();

  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(ReadFile(LocalPath("p.zip")), c.downloads ? body : present);
  std::size_t gets = 0;
  for (const auto& request : RequestsFor("/files/p.zip")) {
    gets += request.method == "GET" ? 1 : 0;
  }
  EXPECT_EQ(gets, c.downloads ? 1u : 0u);
  const auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].path, LocalPath("p.zip"));
  EXPECT_EQ(m_log.Whole().contains("CRidorirOzorazDlg - SAME FILE, no need to download"), !c.downloads);
  const ItemOutcome outcome = m_run.report.At(0);
  EXPECT_EQ(outcome.result, ItemResult::Downloaded);
  EXPECT_EQ(outcome.expectedBytes, static_cast<std::uint64_t>(body.size()));
  EXPECT_EQ(outcome.bytes, c.downloads ? static_cast<std::uint64_t>(body.size()) : 0u);
  if (!c.downloads) {
    EXPECT_TRUE(m_rows[0].Texts().contains(kComplete));
  }
  EXPECT_EQ(m_rows[0].Last(), kDownloaded);
}

INSTANTIATE_TEST_SUITE_P(Present, LocalFile, ::testing::ValuesIn(kLocalFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures during the transfer fail only their item; the run goes on.
struct TransferCase {
  const char* name;
  Delivery first;
  Delivery second;
  int goodIndex;         // the item that is queued
  int attemptsOfFailed;  // GETs of the failing item
  QString boxPrefix;     // empty: no box
};

const TransferCase kTransferCases[] = {
    {"AlwaysShortFirst", Delivery::CloseHalfWay, Delivery::Whole, 1, 30, ""},
    {"AlwaysShortSecond", Delivery::Whole, Delivery::CloseHalfWay, 0, 30, ""},
    {"UnreadableAnswerSecond", Delivery::Whole, Delivery::UnreadableHead, 0, 1,
     "Error WinHttpReceiveResponse. GetLastError() : "},
};

void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.name; }

class TransferFailure : public DownloadEngine, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferFailure, FailsOnlyItsItem) {
  const TransferCase& c = GetParam();
  const std::array<QByteArray, 2> bodies = {PackageBody(150000, 'f'), PackageBody(90000, 'g')};
  m_vendor.SetPackage("/files/0.zip", {bodies[0], c.first});
  m_vendor.SetPackage("/files/1.zip", {bodies[1], c.second});
  AddItem("https://" + kDownloads + "/files/0.zip", "0.zip");
  AddItem("https://" + kCdn + "/files/1.zip", "1.zip");

  Start();
  Finish();

  const int failed = 1 - c.goodIndex;
  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_rows[static_cast<std::size_t>(failed)].Last(), kFailed);
  EXPECT_EQ(m_rows[static_cast<std::size_t>(c.goodIndex)].Last(), kDownloaded);
  const auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].index, c.goodIndex);
  EXPECT_EQ(ReadFile(queued[0].path), bodies[static_cast<std::size_t>(c.goodIndex)]);

  std::size_t gets = 0;
  for (const auto& request : RequestsFor("/files/" + std::to_string(failed) + ".zip")) {
    gets += request.method == "GET" ? 1 : 0;
  }
  EXPECT_EQ(gets, static_cast<std::size_t>(c.attemptsOfFailed));

  // Attempts are numbered 1..n for the failing item and 1 for the good one,
  // in the order of the items.
  std::vector<int> attempts;
  for (const QString& entry : m_log.Entries()) {
    int n = 0;
    if (std::sscanf(entry.toLatin1().constData(), "CRidorirOzorazDlg - get new file data (The %d times)", &n) == 1) {
      attempts.push_back(n);
    }
  }
  std::vector<int> expected;
  for (int n = 1; n <= c.attemptsOfFailed; ++n) {
    expected.push_back(n);
  }
  expected.insert(c.goodIndex == 0 ? expected.begin() : expected.end(), 1);
  EXPECT_EQ(attempts, expected);

  const ItemOutcome failedOutcome = m_run.report.At(static_cast<std::size_t>(failed));
  EXPECT_EQ(failedOutcome.result, ItemResult::DownloadFailed);
  EXPECT_EQ(m_run.report.At(static_cast<std::size_t>(c.goodIndex)).result, ItemResult::Downloaded);
  const QStringList boxes = m_boxes.Texts();
  if (c.boxPrefix.isEmpty()) {
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    // Every attempt's bytes count; the last short one is the reason.
    const auto half = static_cast<std::uint64_t>(bodies[static_cast<std::size_t>(failed)].size() / 2);
    EXPECT_EQ(failedOutcome.bytes, half * static_cast<std::uint64_t>(c.attemptsOfFailed));
    EXPECT_EQ(failedOutcome.error,
              Format("ulCurrentDLSize / ulFileSize : %llu / %llu", static_cast<unsigned long long>(half),
                     static_cast<unsigned long long>(half * 2)));
    // A short attempt is followed by the quarter-second wait; so is the
    // good item's hand-over.
    std::lock_guard lock(m_sleepsLock);
    EXPECT_EQ(std::count(m_sleeps.begin(), m_sleeps.end(), 250ms), c.attemptsOfFailed + 1);
    const auto size = static_cast<int>(bodies[static_cast<std::size_t>(failed)].size());
    EXPECT_EQ(LogCount(Format("CRidorirOzorazDlg - ulCurrentDLSize / ulFileSize : %d / %d", size / 2, size)),
              c.attemptsOfFailed);
  } else {
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(c.boxPrefix)) << boxes[0].toStdString();
    EXPECT_EQ(failedOutcome.error, boxes[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Transfer, TransferFailure, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit a catalogue size sets: a quarter more and 1 MiB, so 1.00 MB
// allows 2,359,296 bytes; a package of exactly that size is taken.
TEST_F(DownloadEngine, APackageUpToTheCatalogueLimitIsTaken) {
  EXPECT_EQ(PackageSizeLimit(1.0), 2359296u);
  EXPECT_EQ(PackageSizeLimit(0.0), 1048576u);
  EXPECT_EQ(PackageSizeLimit(-5.0), 1048576u);
  m_vendor.SetPackage("/files/limit.zip", {PackageBody(1000, 'l'), Delivery::Announced, 0, PackageSizeLimit(1.0)});
  AddItem("https://" + kDownloads + "/files/limit.zip", "limit.zip");
  Start();
  Finish();
  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(QFileInfo(LocalPath("limit.zip")).size(), 2359296);
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// A server that goes on sending after the size it announced: the body is
// stopped at that size, its file removed, the item fails at once (no second
// attempt), and the next item is fetched.
TEST_F(DownloadEngine, ABodyLongerThanAnnouncedIsStoppedAndItsFileRemoved) {
  const QByteArray endless = PackageBody(300000, 'e');
  const QByteArray good = PackageBody(90000, 'g');
  m_vendor.SetPackage("/files/endless.zip", {endless, Delivery::Endless});
  m_vendor.SetPackage("/files/good.zip", {good});
  AddItem("https://" + kDownloads + "/files/endless.zip", "endless.zip");
  AddItem("https://" + kCdn + "/files/good.zip", "good.zip");

  Start();
  Finish();

  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_rows[0].Last(), kFailed);
  EXPECT_FALSE(QFile::exists(LocalPath("endless.zip")));
  EXPECT_EQ(m_boxes.Texts(), QStringList{"Error WriteFile. GetLastError() : 27"});
  EXPECT_EQ(RequestsFor("/files/endless.zip").size(), 2u);  // HEAD and one GET
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - Body larger than 300000 bytes, stopped"), 1);
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - get new file data (The 2 times)"), 0);
  // Nothing past the announced size was asked for beyond one read.
  for (const QString& entry : m_log.Entries()) {
    unsigned read = 0;
    unsigned long long total = 0;
    if (std::sscanf(entry.toLatin1().constData(), "CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : %u / %llu",
                    &read, &total) == 2) {
      EXPECT_LE(total, 300000u + 65536u) << entry.toStdString();
    }
  }
  const auto queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].index, 1);
  EXPECT_EQ(ReadFile(queued[0].path), good);
}

// Free space, on a small tmpfs in a mount namespace of the test's own: a
// download always leaves kDownloadFreeSpaceReserve available.
class DownloadFreeSpace : public DownloadEngine {
 protected:
  void SetUp() override {
    DownloadEngine::SetUp();
    if (::geteuid() != 0) {
      GTEST_SKIP() << "mounting a tmpfs needs root";
    }
  }

  static std::uint64_t Available(const QString& folder) {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    EXPECT_TRUE(FreeSpaceOf(folder, &bytes, &files));
    return bytes;
  }
};

// 20 MiB leave 4 MiB beside the reserve: a package of 6 MiB is not asked for,
// a small one after it still is.
TEST_F(DownloadFreeSpace, APackageThatDoesNotFitIsNotFetched) {
  const QByteArray small = PackageBody(100000, 's');
  m_vendor.SetPackage("/files/big.zip", {PackageBody(6 << 20, 'b')});
  m_vendor.SetPackage("/files/small.zip", {small});
  AddItem("https://" + kDownloads + "/files/big.zip", "big.zip", "6.00");
  AddItem("https://" + kDownloads + "/files/small.zip", "small.zip", "0.10");
  ASSERT_TRUE(test::OnPrivateTmpfs(m_folder, "20m", [&] {
    Start();
    Finish();
    EXPECT_FALSE(QFile::exists(LocalPath("big.zip")));
    EXPECT_EQ(ReadFile(LocalPath("small.zip")), small);
  }));
  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_rows[0].Last(), kFailed);
  EXPECT_EQ(m_rows[1].Last(), kDownloaded);
  EXPECT_EQ(m_boxes.Texts(), QStringList{"Error WriteFile. GetLastError() : 28"});
  const auto big = RequestsFor("/files/big.zip");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].method, "HEAD");
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - No room for 6291456 bytes beside the free space kept"), 1);
  EXPECT_EQ(Queued().size(), 1u);
}

// The disk fills while a package comes in (another writer): the transfer
// stops before it would pass the reserve and removes its file.
TEST_F(DownloadFreeSpace, ADiskThatFillsDuringTheTransferStopsIt) {
  const int size = 6 << 20;
  const int gate = 1 << 20;
  m_vendor.SetPackage("/files/q.zip", {PackageBody(size, 'q'), Delivery::Gated, gate});
  AddItem("https://" + kDownloads + "/files/q.zip", "q.zip", "6.00");
  std::uint64_t availableAfter = 0;
  ASSERT_TRUE(test::OnPrivateTmpfs(m_folder, "24m", [&] {
    Start();
    ASSERT_TRUE(WaitFor(
        [this] { return LogCount("CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : 65536 / 1048576") == 1; }));
    // Leave 256 KiB beside the reserve.
    const std::uint64_t fill = Available(m_folder) - kDownloadFreeSpaceReserve - 256 * 1024;
    QFile filler(m_folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_EQ(filler.write(QByteArray(static_cast<qsizetype>(fill), 'f')), static_cast<qint64>(fill));
    filler.close();
    m_vendor.ReleaseGates();
    Finish();
    EXPECT_FALSE(QFile::exists(LocalPath("q.zip")));
    availableAfter = Available(m_folder);
  }));
  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_rows[0].Last(), kFailed);
  EXPECT_EQ(m_boxes.Texts(), QStringList{"Error WriteFile. GetLastError() : 28"});
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - Free space below 16777216 bytes, stopped"), 1);
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - get new file data (The 2 times)"), 0);
  EXPECT_GE(availableAfter, kDownloadFreeSpaceReserve + gate);
  EXPECT_TRUE(Queued().empty());
}

using Step = test::ScriptedTransport::Step;

// The engine on the scripted transport: a package of eight blocks of 64 KiB.
class ScriptedDownload : public DownloadEngine {
 protected:
  static constexpr int kBlock = 65536;
  static constexpr int kSize = 8 * kBlock;

  void SetUp() override {
    DownloadEngine::SetUp();
    m_script = std::make_shared<test::ScriptedTransport>();
    m_transport = m_script;
    m_body = PackageBody(kSize, 'q');
  }

  // Blocks [from, to) of the body, one Data step each.
  std::vector<Step> Blocks(int from, int to) const {
    std::vector<Step> steps;
    for (int i = from; i < to; ++i) {
      steps.push_back(Step::Data(m_body.mid(i * kBlock, kBlock)));
    }
    return steps;
  }

  // The package served in 64 KiB blocks, with step right after the third.
  void ServeWithAfterTheThirdBlock(Step step) {
    std::vector<Step> steps = Blocks(0, 3);
    steps.push_back(std::move(step));
    const std::vector<Step> rest = Blocks(3, 8);
    steps.insert(steps.end(), rest.begin(), rest.end());
    Serve({steps});
  }

  // The package's GETs answered in turn by these bodies (the last one for
  // every further GET), each announcing the whole size.
  void Serve(const std::vector<std::vector<Step>>& bodies) {
    std::vector<test::ScriptedTransport::Answer> answers;
    for (const auto& steps : bodies) {
      answers.push_back(test::ScriptedTransport::Announcing(kSize, steps));
    }
    m_script->Serve(QStringLiteral("/files/q.zip"), answers);
    AddItem("https://" + kDownloads + "/files/q.zip", "q.zip", "1.00");
  }

  // A sleeper that records every wait and calls onPausePoll(n) for the n-th
  // pause poll (1000 ms), without waiting.
  Sleeper PausePolls(std::function<void(int)> onPausePoll) {
    return [this, onPausePoll = std::move(onPausePoll), polls = 0](std::chrono::milliseconds duration) mutable {
      {
        std::lock_guard lock(m_sleepsLock);
        m_sleeps.push_back(duration);
      }
      if (duration == 1000ms) {
        onPausePoll(++polls);
      }
    };
  }

  [[nodiscard]] int Sleeps(std::chrono::milliseconds duration) {
    std::lock_guard lock(m_sleepsLock);
    return static_cast<int>(std::count(m_sleeps.begin(), m_sleeps.end(), duration));
  }

  // The attempts logged for the package.
  [[nodiscard]] int Attempts() const {
    int attempts = 0;
    while (LogCount(QStringLiteral("CRidorirOzorazDlg - get new file data (The %1 times)").arg(attempts + 1)) == 1) {
      ++attempts;
    }
    return attempts;
  }

  std::shared_ptr<test::ScriptedTransport> m_script;
  QByteArray m_body;
};

// The switch goes to 0 right after the third read: the row shows 37.50 %
// and stays there for three pause polls, no read happens meanwhile, and the
// transfer goes on with the fourth block on the same request.
TEST_F(ScriptedDownload, APauseFreezesThePercentageAndResumesOnTheSameRequest) {
  ServeWithAfterTheThirdBlock(Step::Call([this] { m_run.runSwitch = 0; }));
  Start(PausePolls([this](int poll) {
    if (poll == 3) {
      m_run.runSwitch = 1;
    }
  }));
  Finish();

  // Every pause text the row showed (each poll's, and the refresher's
  // repaints of it) is the frozen one.
  const QStringList texts = m_rows[0].Texts();
  const QStringList pausedTexts = texts.filter(QRegularExpression(QStringLiteral("^Pause download")));
  EXPECT_GE(pausedTexts.size(), 3) << texts.join(" | ").toStdString();
  EXPECT_EQ(pausedTexts, QStringList(pausedTexts.size(), QString::fromUtf8("Pause download．．． 37.50 %")));

  // The log between the third read and the fourth: three pause lines, no read.
  const QStringList log = m_log.Entries();
  const qsizetype third = log.indexOf("CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : 65536 / 196608");
  ASSERT_GE(third, 0);
  EXPECT_EQ(log.mid(third + 1, 5),
            (QStringList{"CRidorirOzorazDlg - Pause download", "CRidorirOzorazDlg - Pause download",
                         "CRidorirOzorazDlg - Pause download", "CRidorirOzorazDlg - WinHttpReadData()",
                         "CRidorirOzorazDlg - dwDataBufferRead / ulCurrentDLSize : 65536 / 262144"}));
  EXPECT_EQ(Sleeps(1000ms), 3);

  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(ReadFile(LocalPath("q.zip")), m_body);
  EXPECT_EQ(m_rows[0].Last(), kDownloaded);
  // HEAD and one GET on one connection: the transfer went on where it stopped.
  const auto requests = m_script->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].verb, "HEAD");
  EXPECT_EQ(requests[1].verb, "GET");
  EXPECT_EQ(requests[1].connection, requests[0].connection);
  EXPECT_EQ(Attempts(), 1);
}

// A cancel while paused ends the run at the next poll without another read
// and posts nothing.
TEST_F(ScriptedDownload, ACancelWhilePausedEndsWithoutAnotherReadAndPostsNothing) {
  ServeWithAfterTheThirdBlock(Step::Call([this] { m_run.runSwitch = 0; }));
  Start(PausePolls([this](int poll) {
    if (poll == 2) {
      m_run.cancelDownload = 1;
    }
  }));
  ASSERT_TRUE(WaitForEngine());

  EXPECT_EQ(Sleeps(1000ms), 2);
  EXPECT_EQ(m_script->Reads(), 3);
  EXPECT_TRUE(m_dialog.Posted().empty());
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
  EXPECT_GE(LogCount("CRidorirOzorazDlg - m_bCancelDLThread is TRUE"), 1);
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - DownloadThreadProc Out"), 1);
  const ItemOutcome outcome = m_run.report.At(0);
  EXPECT_EQ(outcome.result, ItemResult::Cancelled);
  EXPECT_EQ(outcome.bytes, 3u * kBlock);
  EXPECT_TRUE(outcome.error.isEmpty());
  StopAndJoinAll();
}

// The cancel flag cuts short a read that waits for bytes that do not come:
// the transport gives up with its "aborted" code, which is no error to show.
TEST_F(ScriptedDownload, ACancelDuringAReadThatWaitsEndsTheRunAndPostsNothing) {
  ServeWithAfterTheThirdBlock(Step::WaitForAbort());
  Start();
  ASSERT_TRUE(m_script->WaitUntilAReadWaits());
  m_run.cancelDownload = 1;
  ASSERT_TRUE(WaitForEngine());

  EXPECT_EQ(m_script->Reads(), 4);
  EXPECT_TRUE(m_dialog.Posted().empty());
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
  EXPECT_EQ(LogCount("CRidorirOzorazDlg - Pause download"), 0);
  EXPECT_GE(LogCount("CRidorirOzorazDlg - m_bCancelDLThread is TRUE"), 1);
  EXPECT_EQ(m_run.report.At(0).result, ItemResult::Cancelled);
  StopAndJoinAll();
}

// Stalls and short bodies, as a read sees them: empty reads before the
// announced size, a body that ends short, a failed read.
struct StallCase {
  const char* name;
  std::vector<Step> (*firstGet)(const QByteArray& body);
  bool laterGetsWhole;  // the GETs after the first get the whole body
  int attempts;
  bool succeeds;
  QString box;  // empty: no box
};

std::vector<Step> HalfThenEmptyThenRest(const QByteArray& body, int emptyReads) {
  std::vector<Step> steps{Step::Data(body.left(body.size() / 2))};
  steps.insert(steps.end(), static_cast<std::size_t>(emptyReads), Step::Empty());
  steps.push_back(Step::Data(body.mid(body.size() / 2)));
  return steps;
}

const StallCase kStallCases[] = {
    {"FiftyNineEmptyReadsAreWaitedOut", [](const QByteArray& body) { return HalfThenEmptyThenRest(body, 59); }, false,
     1, true, ""},
    {"TheSixtiethEmptyReadEndsTheAttempt", [](const QByteArray& body) { return HalfThenEmptyThenRest(body, 60); }, true,
     2, true, ""},
    {"ABodyThatEndsShortIsTriedThirtyTimes",
     [](const QByteArray& body) { return std::vector<Step>{Step::Data(body.left(1000))}; }, false, 30, false, ""},
    {"AFailedReadEndsTheAttempt",
     [](const QByteArray& body) {
       return std::vector<Step>{Step::Data(body.left(100000)), Step::Fail(56)};
     },
     true, 2, true, ""},
    {"AReadFailingAfterTheWholeBodyFailsTheItem",
     [](const QByteArray& body) {
       return std::vector<Step>{Step::Data(body), Step::Fail(56)};
     },
     false, 1, false, "Error WinHttpReadData. GetLastError() : 56"},
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class ScriptedStall : public ScriptedDownload, public ::testing::WithParamInterface<StallCase> {};

TEST_P(ScriptedStall, EndsTheAttemptOnlyWhereTheEngineSays) {
  const StallCase& c = GetParam();
  std::vector<std::vector<Step>> bodies{c.firstGet(m_body)};
  if (c.laterGetsWhole) {
    bodies.push_back({Step::Data(m_body)});
  }
  Serve(bodies);
  Start();
  Finish();

  EXPECT_EQ(Attempts(), c.attempts);
  EXPECT_EQ(m_run.finallyDownloadStatus, c.succeeds ? 1 : 0);
  EXPECT_EQ(m_rows[0].Last(), c.succeeds ? kDownloaded : kFailed);
  EXPECT_EQ(Queued().size(), c.succeeds ? 1u : 0u);
  if (c.succeeds) {
    EXPECT_EQ(ReadFile(LocalPath("q.zip")), m_body);
  }
  EXPECT_EQ(m_boxes.Texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
  // A quarter-second wait after each attempt that came up short, and one
  // after the item is done.
  const int shortAttempts = c.box.isEmpty() ? c.attempts - (c.succeeds ? 1 : 0) : 0;
  EXPECT_EQ(Sleeps(250ms), shortAttempts + (c.succeeds ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Reads, ScriptedStall, ::testing::ValuesIn(kStallCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ridor
