// The subcommands that need no device search, against the vendor's stand-in
// (a real TLS server on loopback) and a real install record in a folder of
// the test's own.

#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "record/InstallRecord.h"
#include "shell/MessageBoxService.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"
#include "support/VendorStandIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace ridor {
namespace {

using test::VendorStandIn;

QByteArray Entry(const char* name, const char* size, const char* version, const char* file) {
  return QByteArray(R"({"os_support":"Windows","display_name":")") + name + R"(","package_size":")" + size +
         R"(","download_url":"https://downloads.durorir.example/)" + file + R"(","lang_version":")" + version +
         R"(","file_name":")" + file + "\"}";
}

// A success answer with one driver item and then one software item. The tests depend on that
// order: item row 0 is the driver and row 1 the tool, and the mirror's files 2 and 3 are the
// driver package and then the tool package.
const QByteArray kCatalogue = R"({"status":"Success","result":{"Driver":[)" +
                              Entry("V100 Driver", "7.25MB", "1.05", "V100_Driver_V1.05.zip") + R"(],"Software":[)" +
                              Entry("Scan Tool", "1MB", "2.0", "ScanTool_2.0.zip") + "]}}";

// Entry pastes its arguments unescaped into one catalogue item, so none of them may hold a quote
// or backslash. The download URL ends with the file name, which is why the packages served at
// "/V100_Driver_V1.05.zip" and "/ScanTool_2.0.zip" answer these items.
class CliSessionTest : public ::testing::Test {
 protected:
  // TMPDIR is pointed into the test's own folder before any session runs, so files placed in the
  // temporary area stay inside this test; the catalogue cache kept between runs is what the
  // unreachable-vendor test depends on.
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    ASSERT_TRUE(QDir().mkpath(RecordFolder()));
    m_vendor.SetCatalogue(QStringLiteral("V100"), kCatalogue);
    ASSERT_TRUE(m_vendor.Start());
    // The message box service is set globally and points at a member of this fixture.
    SetMessageBoxService(&m_boxes);
  }
  void TearDown() override {
    // The service is reset here because m_boxes is destroyed with the fixture, and a later test
    // must not reach it.
    SetMessageBoxService(nullptr);
    ::unsetenv("TMPDIR");
  }

  [[nodiscard]] QString RecordFolder() const { return m_temp.filePath(QStringLiteral("state")); }

  // Appends one successful install (exit status 0, result "installed") of an item at a version, as
  // a previous run would have left it. An ASSERT failing here ends only this helper, not the
  // calling test.
  void RecordInstalled(const char* item, const char* version) {
    InstallRecordEntry entry;
    entry.model = QStringLiteral("V100");
    entry.item = QString::fromLatin1(item);
    entry.version = QString::fromLatin1(version);
    entry.exitStatus = 0;
    entry.time = QStringLiteral("2026-12-17T04:05:06Z");
    entry.result = QStringLiteral("installed");
    ASSERT_TRUE(InstallRecord(RecordFolder()).Append(entry));
  }

  CliDocument Run(const QStringList& arguments, std::shared_ptr<HttpTransport> transport = {}) {
    const CliParse parse = ParseCliArguments(arguments);
    EXPECT_EQ(parse.error, QString());
    CliEnvironment environment;
    environment.transport = transport ? std::move(transport) : m_vendor.Transport();
    environment.output = &m_output;
    environment.boxes = &m_boxes;
    environment.recordFolder = RecordFolder();
    environment.openFirewall = [this] { m_firewallOpened = true; };
    environment.stopRequested = [] { return false; };
    CliSession session(parse.arguments, environment);
    return session.Run();
  }

  QTemporaryDir m_temp;
  VendorStandIn m_vendor;
  QByteArray m_out;
  QByteArray m_err;
  // The two writers append stdout and stderr bytes to m_out and m_err, which are declared above so
  // they exist before any output is written.
  CliOutput m_output{true, false, [this](const QByteArray& b) { m_out += b; },
                     [this](const QByteArray& b) { m_err += b; }};
  // m_boxes is built from m_output, so it must stay declared after m_output to be constructed
  // after it and destroyed before it.
  TerminalMessageBoxes m_boxes{m_output};
  bool m_firewallOpened = false;
};

TEST_F(CliSessionTest, UpdatesListsTheOfferAgainstTheRecord) {
  // Scan Tool is recorded at the offered 2.0 and the driver at 1.04, below the offered 1.05, so
  // exactly one update is pending and the run ends with kExitUpdates.
  RecordInstalled("Scan Tool", "2.0");
  RecordInstalled("V100 Driver", "1.04");
  const CliDocument document = Run({"updates", "--model", "V100", "--json"});
  EXPECT_EQ(document.exitCode, kExitUpdates) << document.error.toStdString();
  ASSERT_TRUE(document.items);
  ASSERT_EQ(document.items->size(), 2u);
  const CliItemRow& driver = document.items->at(0);
  EXPECT_EQ(driver.name, QStringLiteral("V100 Driver"));
  EXPECT_EQ(driver.recipe, QStringLiteral("driver"));
  EXPECT_EQ(driver.queue, QString());  // a model named by hand has no address: no queue
  EXPECT_TRUE(driver.isDefault);
  EXPECT_EQ(driver.installedVersion, QStringLiteral("1.04"));
  EXPECT_FALSE(driver.upToDate);
  const CliItemRow& tool = document.items->at(1);
  // Only the driver row is a default item; the tool row is up to date because its recorded version
  // equals the offer.
  EXPECT_FALSE(tool.isDefault);
  EXPECT_TRUE(tool.upToDate);
  EXPECT_FALSE(m_firewallOpened);  // no search, no firewall rules
}

TEST_F(CliSessionTest, EverythingUpToDateIsNothingToDo) {
  RecordInstalled("Scan Tool", "2.0");
  RecordInstalled("V100 Driver", "1.05");
  // With both items recorded at the offered versions, updates finds nothing pending and returns
  // kExitSuccess instead of kExitUpdates.
  EXPECT_EQ(Run({"updates", "--model", "V100"}).exitCode, kExitSuccess);
  // An unchanged item is never downloaded: the stand-in serves no package,
  // so a download would fail the run.
  const CliDocument document = Run({"install", "--model", "V100", "--all", "--accept-license"});
  EXPECT_EQ(document.exitCode, kExitSuccess) << document.error.toStdString();
  ASSERT_TRUE(document.results);
  ASSERT_EQ(document.results->size(), 2u);
  for (const CliResultRow& result : *document.results) {
    EXPECT_EQ(result.status, QStringLiteral("unchanged"));
    EXPECT_EQ(result.bytes, 0u);
  }
  // Still two entries: an unchanged item adds nothing to the record.
  EXPECT_EQ(InstallRecord(RecordFolder()).Load().entries.size(), 2u);
}

TEST_F(CliSessionTest, InstallRefusesBadRequestsBeforeAnythingRuns) {
  // Without --accept-license the install is refused with the usage code, and no result rows are
  // produced.
  CliDocument document = Run({"install", "--model", "V100"});
  EXPECT_EQ(document.exitCode, kExitUsage);
  EXPECT_TRUE(document.error.contains(QStringLiteral("--accept-license")));
  EXPECT_FALSE(document.results);

  document = Run({"install", "--model", "V100", "--items", "Scan Tool,Nope", "--accept-license"});
  EXPECT_EQ(document.exitCode, kExitUsage);
  // The message names the first unknown item and lists the offered names in catalogue order. The
  // empty record shows that the known item was not installed either.
  EXPECT_EQ(document.error, QStringLiteral("unknown item 'Nope' (offered: V100 Driver, Scan Tool)"));
  EXPECT_FALSE(document.results);
  EXPECT_TRUE(InstallRecord(RecordFolder()).Load().entries.empty());
}

TEST_F(CliSessionTest, AnUnreadableOrUnreachableCatalogueFailsWithItsReason) {
  // A catalogue fetched earlier lies in the cache; an unreachable vendor must
  // not let it answer for today's offer.
  ASSERT_EQ(Run({"updates", "--model", "V100"}).exitCode, kExitUpdates);
  // With the NotFound fault the vendor's answer cannot be read as JSON. The run fails with that
  // reason instead of falling back to the catalogue cached by the first run.
  m_vendor.SetFault(VendorStandIn::Fault::NotFound);
  CliDocument document = Run({"updates", "--model", "V100"});
  EXPECT_EQ(document.exitCode, kExitFailure);
  EXPECT_TRUE(document.error.contains(QStringLiteral("could not be read: Failed to read json file.")))
      << document.error.toStdString();

  // The vendor gone: the transfer fails before it touches the cache file,
  // which still holds a whole catalogue from a moment ago.
  auto gone = std::make_unique<VendorStandIn>();
  gone->SetCatalogue(QStringLiteral("V100"), kCatalogue);
  ASSERT_TRUE(gone->Start());
  const std::shared_ptr<HttpTransport> toGone = gone->Transport();
  ASSERT_EQ(Run({"updates", "--model", "V100"}, toGone).exitCode, kExitUpdates);
  gone.reset();
  document = Run({"updates", "--model", "V100"}, toGone);
  EXPECT_EQ(document.exitCode, kExitFailure);
  EXPECT_TRUE(document.error.startsWith(QStringLiteral("the catalogue of V100 could not be fetched: Error ")))
      << document.error.toStdString();

  m_vendor.SetFault(VendorStandIn::Fault::None);
  document = Run({"updates", "--model", "Unknown Model"});
  // An unknown model gets an empty offer, which is success rather than an update or a failure.
  EXPECT_EQ(document.exitCode, kExitSuccess);  // the vendor offers nothing for it
  ASSERT_TRUE(document.items);
  EXPECT_TRUE(document.items->empty());
}

TEST_F(CliSessionTest, HistoryReportsADamagedRecordAndKeepsItAside) {
  RecordInstalled("Scan Tool", "2.0");
  CliDocument document = Run({"history"});
  EXPECT_EQ(document.exitCode, kExitSuccess);
  ASSERT_TRUE(document.history);
  ASSERT_EQ(document.history->size(), 1u);
  EXPECT_EQ(document.history->front().item, QStringLiteral("Scan Tool"));
  EXPECT_TRUE(document.problem.isEmpty());

  // The record file is overwritten with truncated JSON.
  QFile damaged(InstallRecord(RecordFolder()).FilePath());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("{\"entries\": [ half");
  damaged.close();
  // m_err is cleared so the check below sees only this run's stderr.
  m_err.clear();
  document = Run({"history"});
  EXPECT_EQ(document.exitCode, kExitSuccess);
  EXPECT_TRUE(document.history && document.history->empty());
  // The damaged record reads as empty history with a problem text. The file is moved aside under a
  // damaged-* name, and exactly one such file must exist.
  EXPECT_TRUE(document.problem.contains(QStringLiteral("kept aside at"))) << document.problem.toStdString();
  EXPECT_TRUE(m_err.startsWith("ridorirozoraz-cli: ")) << m_err.toStdString();
  const QStringList aside =
      QDir(RecordFolder()).entryList({QStringLiteral("install-record.json.damaged-*")}, QDir::Files);
  EXPECT_EQ(aside.size(), 1);
}

TEST_F(CliSessionTest, MirrorAnswersWithItsFilesAndItsExitCode) {
  const QString folder = m_temp.filePath(QStringLiteral("mirror"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // 3000 and 2000 bytes are served at the paths the catalogue's download URLs end with, so the
  // byte counts identify each package.
  m_vendor.SetPackage("/V100_Driver_V1.05.zip", {QByteArray(3000, 'd')});
  m_vendor.SetPackage("/ScanTool_2.0.zip", {QByteArray(2000, 's')});
  CliDocument document = Run({"mirror", "--models", "V100", "--to", folder, "--json"});
  EXPECT_EQ(document.exitCode, kExitSuccess) << document.error.toStdString();
  ASSERT_TRUE(document.mirror);
  EXPECT_EQ(document.mirror->folder, folder);
  EXPECT_EQ(document.mirror->models, QStringList{QStringLiteral("V100")});
  // The model's catalogue, the program's own update entry, two packages.
  ASSERT_EQ(document.mirror->files.size(), 4u);
  // The mirrored path is the URL's host followed by its file name.
  EXPECT_EQ(document.mirror->files[2].path, QStringLiteral("downloads.durorir.example/V100_Driver_V1.05.zip"));
  EXPECT_EQ(document.mirror->files[2].status, MirrorFile::Status::Fetched);
  EXPECT_EQ(document.mirror->files[2].bytes, 3000u);
  EXPECT_FALSE(m_firewallOpened);

  // A package the vendor no longer serves: the others are kept, the run
  // ends with 4.
  m_vendor.SetAnswer("/ScanTool_2.0.zip", 404);
  document = Run({"mirror", "--models", "V100", "--to", folder});
  EXPECT_EQ(document.exitCode, kExitItemsFailed);
  ASSERT_TRUE(document.mirror);
  // The driver package fetched by the previous run is kept. Only the tool, now answered with 404,
  // fails, which gives kExitItemsFailed.
  EXPECT_EQ(document.mirror->files[2].status, MirrorFile::Status::Kept);
  EXPECT_EQ(document.mirror->files[3].status, MirrorFile::Status::Failed);

  // A target folder that does not exist fails the whole run with kExitFailure, rather than failing
  // file by file.
  document = Run({"mirror", "--models", "V100", "--to", m_temp.filePath(QStringLiteral("absent"))});
  EXPECT_EQ(document.exitCode, kExitFailure);
  EXPECT_TRUE(document.error.contains(QStringLiteral("does not exist"))) << document.error.toStdString();
}

}  // namespace
}  // namespace ridor
