// The default routines of a run writing the machine's install record (here
// a record in a temporary folder): the engine's routine for the packages
// that never arrived, the install routine for every item its worker
// finished with.
#include "update/UpdateRunWorkers.h"

#include "install/InstallFixture.h"
#include "support/LogCapture.h"
#include "support/RecordingDialog.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace ridor {
namespace {

using test::InstallFixture;
using test::Signing;

// Anchored at both ends: only YYYY-MM-DDTHH:MM:SSZ, with no fractional seconds or numeric offset.
const QRegularExpression kUtcTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));

// The digest as the system's own tool computes it.
QString Sha256Sum(const QString& path) {
  QProcess tool;
  tool.start(QStringLiteral("sha256sum"), {path});
  // A timeout of 60 s or a nonzero exit yields a marker text that can never equal a digest, so the
  // comparison fails visibly.
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
    return QStringLiteral("<sha256sum failed>");
  }
  // sha256sum prints 64 hex digits, then a separator and the path; left(64) keeps only the digest.
  return QString::fromLatin1(tool.readAllStandardOutput().left(64));
}

// Takes the item by value and returns the copy with the model, version and URL the record entries
// are later checked against.
ItemInfo CatalogueItem(ItemInfo item, const QString& model, const QString& version, const QString& url) {
  item.DeviceCopy.Model = model;
  item.Version = version;
  item.URL = url;
  return item;
}

TEST(DownloadRoutine, RecordsEachPackageThatDidNotArrive) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  ::setenv("TMPDIR", temp.filePath("tmp").toLocal8Bit().constData(), 1);
  test::LogCapture log;
  test::RecordingMessageBoxes boxes;
  test::VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  const QString host = test::VendorStandIn::HostNames()[1];
  // Only good.zip is served (5000 bytes of 'g'); missing.zip is never set, so its download fails.
  vendor.SetPackage("/files/good.zip", {QByteArray(5000, 'g')});
  const auto record = std::make_shared<InstallRecord>(temp.filePath("state"));

  test::RecordingDialog dialog;
  UpdateRun run;
  run.mainDialog = &dialog;
  for (const char* name : {"good", "missing"}) {
    ItemInfo item;
    item.DisplayName = QString::fromLatin1(name);
    item.DownLoadFileName = QString::fromLatin1(name) + ".zip";
    item.SizeInMB = QStringLiteral("1.00");
    item.SizeValue = 1.0;
    run.selection.push_back(CatalogueItem(item, "V100", "1.05", "https://" + host + "/files/" + name + ".zip"));
  }
  // One report entry per selected item (two here), set before the routine starts.
  run.report.Reset(run.selection.size());
  run.runSwitch = 1;
  const std::shared_ptr<WorkerThread> worker =
      WorkerThread::Start([&run, routine = DefaultDownloadRoutine(vendor.Transport(), record)] { routine(run); });
  worker->Join();
  run.speedStop = 1;
  run.downloadStatusStop = 1;
  // The routine may have started these display workers; after their stop flags are set, each
  // handle that is set is joined, so nothing still touches run when the record is read.
  for (auto* handle : {&run.calculateDownloadSpeedThread, &run.downloadRunningTextThread}) {
    if (*handle) {
      (*handle)->Join();
    }
  }
  ::unsetenv("TMPDIR");

  // The downloaded package is the install worker's to record.
  const InstallRecord::Contents contents = record->Load();
  EXPECT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
  // Exactly one entry, for missing: a download-failed result with no digest, no commands and an
  // exitStatus of -1, since nothing ran.
  ASSERT_EQ(contents.entries.size(), 1u);
  const InstallRecordEntry& entry = contents.entries[0];
  EXPECT_EQ(entry.model, "V100");
  EXPECT_EQ(entry.item, "missing");
  EXPECT_EQ(entry.version, "1.05");
  EXPECT_EQ(entry.url, "https://" + host + "/files/missing.zip");
  EXPECT_EQ(entry.result, "download-failed");
  EXPECT_TRUE(entry.sha256.isEmpty());
  EXPECT_TRUE(entry.ran.isEmpty());
  EXPECT_EQ(entry.exitStatus, -1);
  EXPECT_TRUE(kUtcTime.match(entry.time).hasMatch()) << entry.time.toStdString();
}

class InstallRoutine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here stops the test before any item is queued.
    ASSERT_TRUE(m_fixture.Ok());
    ASSERT_TRUE(m_temp.isValid());
    m_run.mainDialog = &m_dialog;
  }

  // Queues package for an item, with the report entry the engine leaves.
  void Queue(const ItemInfo& item, const QString& package) {
    // selection and m_packages grow together, so index i names the same item in both, which Run
    // relies on.
    ASSERT_FALSE(package.isEmpty());
    m_run.selection.push_back(item);
    m_packages << package;
  }

  void Run(const std::shared_ptr<const InstallRecord>& record) {
    // Sized to the selection first, so Update(i) is in range for each queued package.
    m_run.report.Reset(m_run.selection.size());
    for (qsizetype i = 0; i < m_packages.size(); ++i) {
      // Marks item i as downloaded with its local path and appends (i, path) to downloadedFiles,
      // the state a finished download leaves behind.
      m_run.report.Update(static_cast<std::size_t>(i), [&](ItemOutcome& outcome) {
        outcome.result = ItemResult::Downloaded;
        outcome.localPath = m_packages[i];
      });
      m_run.downloadedFiles.Append({static_cast<std::int32_t>(i), m_packages[i]});
    }
    m_run.runSwitch = 1;
    // Both flags are already set when the install routine starts, so it finds the download phase
    // over.
    m_run.downloadFinished = 1;
    const std::shared_ptr<WorkerThread> worker =
        WorkerThread::Start([this, record] { InstallAndRecord(m_run, m_fixture.Environment(), record); });
    worker->Join();
    test::StopAnimation(m_run);
  }

  test::LogCapture m_log;
  InstallFixture m_fixture;
  QTemporaryDir m_temp;
  test::RecordingDialog m_dialog;
  UpdateRun m_run;
  QStringList m_packages;
};

TEST_F(InstallRoutine, RecordsEveryItemTheWorkerFinishedWith) {
  // One plain file serves as both answer files of the driver.
  const QString plain = m_fixture.PlainFile("answers\n");
  // Three items: a driver whose installer exits 0 and carries both answer files, a tool whose
  // installer exits 7, and a viewer whose installer is unsigned.
  Queue(CatalogueItem(InstallFixture::Item("V100 Driver", m_dialog, 0), "V100", "1.05", "https://d.example/drv.zip"),
        m_fixture.Package("Drv.zip", {"D/", "D/setup.exe=" + m_fixture.Installer("setup", Signing::Valid, {}, 0),
                                      "D/uninstall.iss=" + plain, "D/setup.iss=" + plain}));
  Queue(CatalogueItem(InstallFixture::Item("Scan Utility", m_dialog, 1), "V100", "2.0", "https://d.example/tool.zip"),
        m_fixture.Package("Tool.zip", {"T/", "T/setup.exe=" + m_fixture.Installer("tool", Signing::Valid, {}, 7)}));
  Queue(CatalogueItem(InstallFixture::Item("Scan Viewer", m_dialog, 2), "V100", "3.1", "https://d.example/view.zip"),
        m_fixture.Package("View.zip", {"V/", "V/setup.exe=" + m_fixture.Installer("viewer", Signing::Unsigned)}));
  const auto record = std::make_shared<InstallRecord>(m_temp.filePath("state"));
  Run(record);

  const InstallRecord::Contents contents = record->Load();
  EXPECT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
  ASSERT_EQ(contents.entries.size(), 3u);
  // The driver package unpacks under the working folder into Drv, named after Drv.zip without
  // .zip, then its D folder.
  const QString drv = m_fixture.WorkingFolder() + "/Drv/D";
  // The driver runs twice, first with uninstall.iss and then with setup.iss, each path joined
  // straight onto -f1; the tool's 7 comes back as its exitStatus; the viewer's command is recorded
  // though refused.
  const struct {
    const char* item;
    const char* version;
    const char* result;
    QStringList ran;
    int exitStatus;
  } expected[] = {
      {"V100 Driver",
       "1.05",
       "installed",
       {drv + "/setup.exe -s -f1" + drv + "/uninstall.iss", drv + "/setup.exe -s -f1" + drv + "/setup.iss"},
       0},
      {"Scan Utility", "2.0", "install-failed", {m_fixture.WorkingFolder() + "/Tool/T/setup.exe /s"}, 7},
      // Never started: no status.
      {"Scan Viewer", "3.1", "refused", {m_fixture.WorkingFolder() + "/View/V/setup.exe /s"}, -1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const InstallRecordEntry& entry = contents.entries[i];
    EXPECT_EQ(entry.model, "V100") << i;
    EXPECT_EQ(entry.item, expected[i].item) << i;
    EXPECT_EQ(entry.version, expected[i].version) << i;
    // URLs come from the queued selection, and digests from the system tool run on each queued
    // package file.
    EXPECT_EQ(entry.url, m_run.selection[i].URL.str()) << i;
    EXPECT_EQ(entry.result, expected[i].result) << i;
    EXPECT_EQ(entry.ran, expected[i].ran) << i;
    EXPECT_EQ(entry.exitStatus, expected[i].exitStatus) << i;
    EXPECT_EQ(entry.sha256, Sha256Sum(m_packages[static_cast<qsizetype>(i)])) << i;
    EXPECT_TRUE(kUtcTime.match(entry.time).hasMatch()) << entry.time.toStdString();
  }
  // The viewer's installer never appears here, so its refusal came before it started; the fields
  // are split on '|', and -f1 with its path forms one argument.
  EXPECT_EQ(m_fixture.Records(),
            (QStringList{"setup|-s|-f1" + drv + "/uninstall.iss", "setup|-s|-f1" + drv + "/setup.iss", "tool|/s"}));
}

// A record that cannot be written costs the record its entry, never the
// run: the item is installed and the run ends as always.
TEST_F(InstallRoutine, ARecordThatCannotBeWrittenLeavesTheRunAlone) {
  // A plain file with this name means no folder can be made beneath it, so the record below cannot
  // be written.
  QFile blocker(m_temp.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0),
        m_fixture.Package("Tool.zip", {"T/", "T/setup.exe=" + m_fixture.Installer("tool")}));
  Run(std::make_shared<InstallRecord>(m_temp.filePath("not-a-folder/state")));

  EXPECT_EQ(m_fixture.Records(), QStringList{"tool|/s"});
  // The install still counts as done: the item is marked installed, the report says Installed, one
  // done message is posted, and the record's failure shows only in the log.
  EXPECT_EQ(m_run.selection[0].Installed, 1);
  EXPECT_EQ(m_run.report.At(0).result, ItemResult::Installed);
  ASSERT_EQ(m_dialog.Posted().size(), 1u);
  EXPECT_EQ(m_dialog.Posted()[0].n, kInstallDoneMessage);
  EXPECT_TRUE(m_log.Whole().contains("InstallRecord - ")) << m_log.Whole().toStdString();
}

}  // namespace
}  // namespace ridor
