// The self-update's workers against a stand-in of the vendor's service: real
// TLS on loopback with certificates made for the run, signed and unsigned
// executables made with a code-signing PKI made for the run.
#include "catalogue/CatalogueRequest.h"
#include "selfupdate/InstallerCatalogue.h"
#include "selfupdate/InstallerVerification.h"
#include "selfupdate/SelfUpdateIds.h"
#include "selfupdate/SelfUpdateWorkers.h"
#include "shell/SystemHelpers.h"
#include "support/LogCapture.h"
#include "support/PrivateTmpfs.h"
#include "support/RecordingDialog.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedTransport.h"
#include "support/SelfUpdateWorld.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ridor {
namespace {

using test::RecordingDialog;
using test::VendorStandIn;

// Prefix the workers put on each log line, including the box texts they log.
const QString kPrefix = QStringLiteral("CSelfUpdateDlg - ");
// Base of every installer URL the tests download from.
const QString kCdn = QStringLiteral("https://cdn.durorir.example");

// Empty for a missing file, so a comparison with expected bytes fails instead of stopping the
// test.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole of bytes was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A message without a QString payload, such as a failure, reads as a marker text, so comparing it
// with a path fails visibly.
QString PayloadText(const test::PostedMessage& message) {
  const QString* text = std::any_cast<QString>(&message.payload);
  return text != nullptr ? *text : QStringLiteral("<no text>");
}

class SelfUpdateTransfer : public ::testing::Test {
 protected:
  // One set of keys for the whole suite, since every test uses the same PKI; SetUp fails each test
  // when it could not be made.
  static void SetUpTestSuite() { s_keys = new test::PublisherKeys(); }
  static void TearDownTestSuite() { delete s_keys; }

  void SetUp() override {
    ASSERT_TRUE(s_keys->Ok());
    ASSERT_TRUE(m_world.Ok());
    // The running executable is signed by the publisher key, which is what Trust later compares
    // each download's publisher with.
    m_runningExecutable = SignedProgram("running", s_keys->publisher);
  }

  // A small program, signed by key when one is given.
  QByteArray SignedProgram(const QString& name, const SigningKey& key, const QByteArray& text = "new version") {
    // An empty result marks a program the world could not write.
    const QByteArray bytes = m_world.WriteProgram(name, key, text);
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    return bytes;
  }

  QString RunningExecutablePath() const { return m_world.Path("running"); }
  // Pairs the running executable's path with the run's PKI; rewriting that file changes which
  // publisher, if any, passes.
  InstallerTrust Trust() const { return {RunningExecutablePath(), s_keys->pki.Trust()}; }

  // Runs the installer download of url to its end; the one posted message.
  test::PostedMessage DownloadInstaller(const QString& url) {
    RecordingDialog dialog;
    // Runs the worker on this thread to its end, so its posted message and progress are complete
    // on return.
    SelfUpdateWorkers::DownloadInstallerThreadProc(*m_world.Vendor().Transport(), &dialog, url);
    const auto posted = dialog.Posted();
    // Each download posts exactly one message, done or fail; the progress positions for the
    // self-update bar are kept for the tests to inspect.
    EXPECT_EQ(posted.size(), 1u);
    m_progress = dialog.Progress(kSelfUpdateProgressId);
    // A zero message with no payload when nothing was posted, so callers do not index an empty
    // list.
    return posted.empty() ? test::PostedMessage{0, {}} : posted.front();
  }

  QString TargetPath() const { return m_world.WorkingFile("RidorirOzoraz.exe"); }

  static inline test::PublisherKeys* s_keys = nullptr;

  test::RecordingMessageBoxes m_boxes;
  test::LogCapture m_log;
  test::SelfUpdateWorld m_world;
  QByteArray m_runningExecutable;
  std::vector<int> m_progress;
};

TEST_F(SelfUpdateTransfer, CatalogueIsAlwaysFetchedForTheModelAndItsPathPosted) {
  const QByteArray catalogue =
      test::SelfUpdateWorld::CatalogueOffering(R"([{"title":"Windows","version":"1.0.0.17"}])");
  m_world.Vendor().SetCatalogue(QStringLiteral("ABC123456"), catalogue);
  // An earlier file of that name is not reused.
  const QString cachePath = BuildCatalogueCachePath(QStringLiteral("ABC123456"));
  ASSERT_FALSE(cachePath.isEmpty());
  ASSERT_TRUE(WriteAll(cachePath, "stale"));

  RecordingDialog dialog;
  QStringList firewall;
  // The firewall callback is called once, with the class prefix.
  SelfUpdateWorkers::DownloadJsonFileThreadProc(*m_world.Vendor().Transport(), &dialog, QStringLiteral("ABC123456"),
                                                [&](const char* prefix) { firewall << QString::fromLatin1(prefix); });
  EXPECT_EQ(firewall, QStringList{kPrefix});
  const auto posted = dialog.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].n, kJsonFileDownloadDoneMessage);
  EXPECT_EQ(PayloadText(posted[0]), cachePath);
  EXPECT_EQ(ReadAll(cachePath), catalogue);
  EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join('|').toStdString();

  const auto requests = m_world.Vendor().Server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The key travels in the query string to the server.
  EXPECT_EQ(requests[0].target, "/en/wp-json/rerudu/wpdm/installer/ABC123456?api_key=" +
                                    VendorStandIn::ExpectedKey(QStringLiteral("ABC123456")).toStdString());
  EXPECT_EQ(requests[0].host, "support.durorir.example");

  const QStringList log = m_log.Entries();
  const qsizetype first =
      log.indexOf(kPrefix + "strObjName = /en/wp-json/rerudu/wpdm/installer/ABC123456?api_key=********");
  ASSERT_GE(first, 0) << log.join('\n').toStdString();
  EXPECT_EQ(log.mid(first, 3),
            (QStringList{log[first], kPrefix + "strJsonPath = " + cachePath, kPrefix + "download json"}));
  EXPECT_FALSE(m_log.Whole().contains(VendorStandIn::ExpectedKey(QStringLiteral("ABC123456"))));
}

TEST_F(SelfUpdateTransfer, FailedFetchPostsFailureAndAnErrorPageFailsTheReading) {
  RecordingDialog dialog;
  const auto noFirewall = [](const char*) {};
  m_world.Offer(QStringLiteral("V100"), "[]");
  // The connection closing in the middle of the body makes the read fail: a failure message
  // without payload and one box naming the read call.
  m_world.Vendor().SetFault(VendorStandIn::Fault::CloseMidBody);
  SelfUpdateWorkers::DownloadJsonFileThreadProc(*m_world.Vendor().Transport(), &dialog, QStringLiteral("V100"),
                                                noFirewall);
  ASSERT_EQ(dialog.Posted().size(), 1u);
  EXPECT_EQ(dialog.Posted()[0].n, kJsonFileDownloadFailMessage);
  EXPECT_FALSE(dialog.Posted()[0].payload.has_value());
  ASSERT_EQ(m_boxes.Texts().size(), 1);
  EXPECT_TRUE(m_boxes.Texts()[0].startsWith("Error WinHttpReadData. GetLastError() : "))
      << m_boxes.Texts()[0].toStdString();

  // A 404 page is stored like any body; the reading then refuses it.
  m_world.Vendor().SetFault(VendorStandIn::Fault::NotFound);
  SelfUpdateWorkers::DownloadJsonFileThreadProc(*m_world.Vendor().Transport(), &dialog, QStringLiteral("V100"),
                                                noFirewall);
  ASSERT_EQ(dialog.Posted().size(), 2u);
  EXPECT_EQ(dialog.Posted()[1].n, kJsonFileDownloadDoneMessage);
  // The stored error page is handed to the reading, which refuses it as not a catalogue.
  const InstallerCheck check = ReadInstallerCatalogue(PayloadText(dialog.Posted()[1]), {1, 0, 0, 17});
  EXPECT_EQ(check.outcome, InstallerCheck::Outcome::FailedRead);
  EXPECT_EQ(check.boxText, "Failed to read json file.");
}

TEST_F(SelfUpdateTransfer, ANewerSignedBuildIsDownloadedInOneReadAndVerified) {
  const QByteArray build = SignedProgram("build", s_keys->publisher);
  // Below 65536 bytes, so the whole body arrives in one read, which the progress and log checks
  // below rely on.
  ASSERT_LT(build.size(), 65536);
  m_world.Shelf().Put("RidorirOzoraz.exe", build);

  const test::PostedMessage message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe");
  EXPECT_EQ(message.n, kInstallerDownloadDoneMessage);
  EXPECT_EQ(PayloadText(message), TargetPath());
  EXPECT_EQ(ReadAll(TargetPath()), build);
  EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join('|').toStdString();
  // Executable for its owner only, before anyone starts it.
  struct stat st {};
  ASSERT_EQ(::stat(TargetPath().toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The bar jumps from 0 to 100 with the one read.
  ASSERT_GE(m_progress.size(), 2u);
  EXPECT_EQ(m_progress[0], 0);
  EXPECT_EQ(m_progress[1], 100);

  const auto requests = m_world.Vendor().Server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  // A HEAD first for the size, then the GET for the body.
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/files/RidorirOzoraz.exe");
  EXPECT_EQ(requests[1].host, "cdn.durorir.example");
  EXPECT_EQ(requests[1].userAgent, "RidorirOzoraz");

  const QStringList log = m_log.Entries();
  // The exact log: the size from the HEAD, one read of all bytes, an empty read that ends the
  // body, then the handles closed.
  const QStringList expected = {
      kPrefix + "DownloadInstallerThreadProc In",
      kPrefix + "download installer",
      kPrefix + kCdn + "/files/RidorirOzoraz.exe",
      kPrefix + QStringLiteral("CONTENT_LENGTH = %1").arg(build.size()),
      kPrefix + QStringLiteral("dwDataBufferRead = %1").arg(build.size()),
      kPrefix + "dwDataBufferRead = 0",
      kPrefix + "WinHttpCloseHandle()",
      kPrefix + "DownloadInstallerThreadProc Out",
  };
  EXPECT_EQ(log, expected) << log.join(u'\n').toStdString();

  EXPECT_TRUE(VerifyDownloadedInstaller(TargetPath(), Trust()));
}

TEST_F(SelfUpdateTransfer, LargerDownloadsMoveTheBarAndASecondUpdateOverwritesTheTarget) {
  // About 200000 bytes, so the body takes several 65536-byte reads.
  QByteArray big = SignedProgram("big", s_keys->publisher, QByteArray(200000, 'b'));
  m_world.Shelf().Put("big.exe", big);
  const test::PostedMessage first = DownloadInstaller(kCdn + "/files/big.exe");
  EXPECT_EQ(first.n, kInstallerDownloadDoneMessage);
  EXPECT_EQ(ReadAll(TargetPath()), big);
  // 0 at the start, then one position per read: rising, never past 100.
  ASSERT_GE(m_progress.size(), 5u);
  EXPECT_EQ(m_progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));
  EXPECT_EQ(m_progress.back(), 100);
  // The first read moves the bar to 65536 divided by the size times 100, truncated: about 32 for a
  // file just above 200000 bytes.
  EXPECT_EQ(m_progress[1], static_cast<int>(65536.0 / big.size() * 100.0));

  const QByteArray small = SignedProgram("small", s_keys->publisher);
  m_world.Shelf().Put("small.exe", small);
  const test::PostedMessage second = DownloadInstaller(kCdn + "/files/small.exe");
  EXPECT_EQ(second.n, kInstallerDownloadDoneMessage);
  EXPECT_EQ(PayloadText(second), TargetPath());
  EXPECT_EQ(ReadAll(TargetPath()), small);  // truncated, not overlaid
  EXPECT_TRUE(VerifyDownloadedInstaller(TargetPath(), Trust()));
}

TEST_F(SelfUpdateTransfer, DownloadFailuresReportTheirTextAndPostFailure) {
  m_world.Shelf().Put("RidorirOzoraz.exe", SignedProgram("build", s_keys->publisher));
  const struct {
    const char* name;
    QString url;
    QStringList boxPrefixes;  // any one of them
  } cases[] = {
      {"HEAD without Content-Length", kCdn + "/files/RidorirOzoraz.exe?nolength=1", {"ERROR: FileSize == 0"}},
      {"port in the URL",
       QStringLiteral("https://cdn.durorir.example:8443/files/RidorirOzoraz.exe"),
       {"Error WinHttpConnect. GetLastError() : ", "Error WinHttpOpenRequest. GetLastError() : ",
        "Error WinHttpSendRequest. GetLastError() : ", "Error WinHttpReceiveResponse. GetLastError() : "}},
      {"no path after the host", kCdn, {"Error WinHttpConnect. GetLastError() : "}},
  };
  // The two reasons are told apart by the box text, not by the posted message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype boxesBefore = m_boxes.Texts().size();
    const test::PostedMessage message = DownloadInstaller(c.url);
    EXPECT_EQ(message.n, kInstallerDownloadFailMessage);
    EXPECT_FALSE(message.payload.has_value());
    const QStringList boxes = m_boxes.Texts().mid(boxesBefore);
    // Each failure shows exactly one box.
    ASSERT_EQ(boxes.size(), 1);
    bool matched = false;
    for (const QString& prefix : c.boxPrefixes) {
      matched = matched || boxes[0].startsWith(prefix);
    }
    EXPECT_TRUE(matched) << boxes[0].toStdString();
    // Logged with the class prefix as well.
    EXPECT_TRUE(m_log.Entries().contains(kPrefix + boxes[0]));
  }
  // The case without Content-Length logs a size of 0 from the HEAD.
  EXPECT_TRUE(m_log.Entries().contains(kPrefix + "CONTENT_LENGTH = 0"));
  // No failure leaves a target file behind.
  EXPECT_FALSE(QFileInfo::exists(TargetPath()));
}

TEST_F(SelfUpdateTransfer, AShortBodyIsRetriedSixTimesThenHandedToTheSignatureCheck) {
  const QByteArray build = SignedProgram("build", s_keys->publisher);
  m_world.Shelf().Put("RidorirOzoraz.exe", build);
  // The query makes the HEAD announce 1000 bytes more than the body holds, so the reads run out
  // before the announced size.
  const test::PostedMessage message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe?short=1");
  EXPECT_EQ(message.n, kInstallerDownloadDoneMessage);
  EXPECT_EQ(ReadAll(TargetPath()), build);
  // One read with the bytes, then the first empty read and five retries.
  const QStringList log = m_log.Entries();
  EXPECT_EQ(log.count(kPrefix + QStringLiteral("dwDataBufferRead = %1").arg(build.size())), 1);
  // The first empty read is followed by five retries, and the body then ends as it stands.
  EXPECT_EQ(log.count(kPrefix + "dwDataBufferRead = 0"), 6);
  EXPECT_TRUE(log.contains(kPrefix + QStringLiteral("CONTENT_LENGTH = %1").arg(build.size() + 1000)));
  // The bar stays below 100 because fewer bytes arrived than were announced.
  EXPECT_LT(m_progress.back(), 100);
  // Here the body happens to be whole; a real short transfer leaves a file
  // whose signature no longer covers what was announced.
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SelfUpdateTransfer, OnlyABuildOfTheRunningProgramsPublisherPasses) {
  const QByteArray same = SignedProgram("same", s_keys->publisher);
  QByteArray altered = same;
  // Changes the case of one byte near the start of the signed file, so its signature no longer
  // matches its bytes.
  altered[12] = altered[12] == 'n' ? 'N' : 'n';
  const struct {
    const char* name;
    QByteArray served;
    bool passes;
  } cases[] = {
      {"same publisher", same, true},
      {"unsigned", SignedProgram("plain", {}), false},
      {"another publisher", SignedProgram("other", s_keys->otherPublisher), false},
      {"altered", altered, false},
      {"truncated", same.left(same.size() - 100), false},
  };
  // Every case downloads to the same target; only the verification tells them apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_world.Shelf().Put("RidorirOzoraz.exe", c.served);
    const test::PostedMessage message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe");
    ASSERT_EQ(message.n, kInstallerDownloadDoneMessage);
    EXPECT_EQ(VerifyDownloadedInstaller(PayloadText(message), Trust()), c.passes);
  }
  // The other publisher and the broken signatures are logged with different texts.
  EXPECT_TRUE(m_log.Whole().contains(kPrefix + "downloaded file from another publisher"));
  EXPECT_TRUE(m_log.Whole().contains(kPrefix + "downloaded file not verified"));

  // The status is not examined: an error page is stored like a build and
  // stopped by its missing signature.
  const test::PostedMessage page = DownloadInstaller(kCdn + "/files/missing.exe");
  // The missing file's error page is still reported as a done download.
  ASSERT_EQ(page.n, kInstallerDownloadDoneMessage);
  EXPECT_TRUE(ReadAll(TargetPath()).startsWith("<html>"));
  EXPECT_FALSE(VerifyDownloadedInstaller(TargetPath(), Trust()));

  // A running build without a signature names no publisher: nothing passes.
  ASSERT_TRUE(WriteAll(RunningExecutablePath(), "#!/bin/sh\nexit 0\n"));
  m_world.Shelf().Put("RidorirOzoraz.exe", same);
  const test::PostedMessage message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe");
  // Even the build signed by the expected key fails once the running file names no publisher.
  EXPECT_FALSE(VerifyDownloadedInstaller(PayloadText(message), Trust()));
  EXPECT_TRUE(m_log.Whole().contains(kPrefix + "running executable not verified"));
}

// The download keeps to what the HEAD announced and to kMaxInstallerBytes: a
// Content-Length above the maximum is refused before the GET; a body that
// goes on after the announced size is stopped there and its file removed.
TEST_F(SelfUpdateTransfer, AnOversizedBuildIsRefusedOrStopped) {
  const QByteArray build = SignedProgram("build", s_keys->publisher);
  m_world.Shelf().Put("RidorirOzoraz.exe", build);
  // One byte over the allowed maximum, announced by the HEAD.
  const std::uint64_t above = SelfUpdateWorkers::kMaxInstallerBytes + 1;
  const struct {
    const char* name;
    QString query;
    std::vector<std::string> methods;
    QString logLine;
  } cases[] = {
      {"announced above the maximum",
       QStringLiteral("?announce=%1").arg(above),
       {"HEAD"},
       kPrefix + QStringLiteral("Announced size %1 is above the largest allowed, %2")
                     .arg(above)
                     .arg(SelfUpdateWorkers::kMaxInstallerBytes)},
      {"longer than announced",
       QStringLiteral("?endless=1"),
       {"HEAD", "GET"},
       kPrefix + QStringLiteral("Body larger than %1 bytes, stopped").arg(build.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t requestsBefore = m_world.Vendor().Server().Requests().size();
    const qsizetype boxesBefore = m_boxes.Texts().size();
    const test::PostedMessage message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe" + c.query);
    EXPECT_EQ(message.n, kInstallerDownloadFailMessage);
    // Both refusals report the same box text, whatever stopped them.
    EXPECT_EQ(m_boxes.Texts().mid(boxesBefore), QStringList{"Error WriteFile. GetLastError() : 27"});
    // The body that ran past its announced size was written and is then removed.
    EXPECT_FALSE(QFileInfo::exists(TargetPath()));
    std::vector<std::string> methods;
    const auto requests = m_world.Vendor().Server().Requests();
    // Only this case's requests: the refused announcement never reaches a GET.
    for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
      methods.push_back(requests[i].method);
    }
    EXPECT_EQ(methods, c.methods);
    EXPECT_TRUE(m_log.Entries().contains(c.logLine)) << c.logLine.toStdString();
  }
}

// Free space, on a small tmpfs over the working folder in a mount namespace
// of the test's own: 17 MiB leave 1 MiB beside the reserve a download keeps,
// so a build of 2 MiB is refused before the GET.
TEST_F(SelfUpdateTransfer, ABuildThatDoesNotFitIsRefusedBeforeTheGet) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  // 2 << 20 is 2 MiB, more than the 1 MiB left beside the kept reserve.
  const QByteArray build = SignedProgram("build", s_keys->publisher, QByteArray(2 << 20, 'b'));
  m_world.Shelf().Put("RidorirOzoraz.exe", build);
  const QString folder = GetUpdateTempFolder();
  ASSERT_FALSE(folder.isEmpty());
  test::PostedMessage message{0, {}};
  // The download and the check for the target both run inside the private tmpfs, before it is
  // unmounted.
  ASSERT_TRUE(test::OnPrivateTmpfs(folder, "17m", [&] {
    message = DownloadInstaller(kCdn + "/files/RidorirOzoraz.exe");
    EXPECT_FALSE(QFileInfo::exists(TargetPath()));
  }));
  EXPECT_EQ(message.n, kInstallerDownloadFailMessage);
  EXPECT_EQ(m_boxes.Texts(), QStringList{"Error WriteFile. GetLastError() : 28"});
  const auto requests = m_world.Vendor().Server().Requests();
  // The size from the HEAD is enough to refuse, so no GET is sent.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_TRUE(m_log.Entries().contains(
      kPrefix + QStringLiteral("No room for %1 bytes beside the free space kept").arg(build.size())));
}

// Empty reads before the announced size, which only a scripted transport
// gives: the installer download waits out five in a row, and the sixth ends
// the body where it stands (the verification then refuses the short file).
TEST_F(SelfUpdateTransfer, TheSixthEmptyReadInARowEndsTheInstallerBody) {
  using Step = test::ScriptedTransport::Step;
  const QByteArray program = SignedProgram("new", s_keys->publisher);
  const qsizetype half = program.size() / 2;
  // With five empty reads the body goes on to its second half; with six it ends after the first.
  for (const int emptyReads : {5, 6}) {
    SCOPED_TRACE(emptyReads);
    std::vector<Step> steps{Step::Data(program.left(half))};
    steps.insert(steps.end(), static_cast<std::size_t>(emptyReads), Step::Empty());
    steps.push_back(Step::Data(program.mid(half)));
    test::ScriptedTransport transport;
    transport.Serve(QStringLiteral("/builds/RidorirOzoraz.exe"),
                    test::ScriptedTransport::Announcing(static_cast<std::uint64_t>(program.size()), steps));
    RecordingDialog dialog;
    const qsizetype logBefore = m_log.Entries().size();
    // A scripted transport, so empty reads can come before the announced size is reached.
    SelfUpdateWorkers::DownloadInstallerThreadProc(transport, &dialog, kCdn + "/builds/RidorirOzoraz.exe");

    const auto posted = dialog.Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].n, kInstallerDownloadDoneMessage);
    // The sixth empty read in a row is still reported as done, with only the first half written.
    EXPECT_EQ(ReadAll(TargetPath()), emptyReads == 5 ? program : program.left(half));
    // Five: the two halves and six empty reads, the last at the announced
    // size. Six: the first half and its six empty reads.
    const QStringList reads = m_log.Entries().mid(logBefore).filter(kPrefix + "dwDataBufferRead = ");
    EXPECT_EQ(reads.size(), emptyReads == 5 ? 8 : 7) << reads.join('\n').toStdString();
    EXPECT_EQ(reads.count(kPrefix + "dwDataBufferRead = 0"), 6);
    // No box in either case: the short file is handed on, and the signature check decides.
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
  }
}

}  // namespace
}  // namespace ridor
