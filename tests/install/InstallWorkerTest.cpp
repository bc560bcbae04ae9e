/*
 * Tests the install worker's choice of recipe by display name and its package base names. Most
 * tests run InstallThreadProc on whole runs built with InstallFixture. Each test queues items with
 * packages, runs the worker, then compares the installers' records, the items' Installed marks,
 * the recording dialog's row labels and posts, the report outcomes, the itemEnded calls and the
 * log. Queue pairs each package with the item's position in m_run.selection, so items must be
 * queued in order. The threaded subclass starts the worker itself and drives runSwitch,
 * downloadFinished and cancelInstall from the test thread while installers wait on gate files.
 */
#include "install/InstallFixture.h"
#include "install/InstallRecipe.h"
#include "install/InstallThreadProc.h"
#include "install/PackageExtraction.h"
#include "platform/DebugOutput.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace ridor {
namespace {

using test::InstallFixture;
using test::RecordingDialog;
using test::Signing;

// This is the row label text that the worker leaves on each item it finished with.
const QString kInstalled = QStringLiteral("Installed");

// Waits for a condition that another thread makes true.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  // WaitFor polls every 10 ms until the deadline. It checks the condition once more after the
  // deadline, so a condition that turns true at the last moment still counts.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

class InstallWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_fixture.Ok()); }

  // The selection and queue of one run: items[i] is queued with packages[i].
  void Queue(const ItemInfo& item, const QString& package) {
    // An empty path means the fixture could not build the package. The test stops here rather than
    // queueing an item with nothing to install.
    ASSERT_FALSE(package.isEmpty());
    m_run.selection.push_back(item);
    // The index is the item's position in the selection, not its RowIndex. In the refusal test,
    // the item on row 9 sits at index 6.
    m_run.downloadedFiles.Append({static_cast<std::int32_t>(m_run.selection.size() - 1), package});
  }

  void Run(bool wow64 = false) {
    // The worker writes row labels and posts its done message to mainDialog, so the recording
    // dialog must be set before the run.
    m_run.mainDialog = &m_dialog;
    InstallEnvironment env = m_fixture.Environment(wow64);
    ObserveItemEnds(env);
    test::RunInstallWorker(m_run, env);
  }

  // Keeps what the worker tells of each item it finished with (read once
  // the worker is joined).
  void ObserveItemEnds(InstallEnvironment& env) {
    // This callback runs on the worker's thread. m_ended is read only after the worker is joined,
    // so it needs no lock.
    env.itemEnded = [this](const ItemInfo& item, const ItemOutcome& outcome) {
      m_ended.emplace_back(item.RowIndex, outcome.result);
    };
  }

  QString Work(const QString& relative) const { return m_fixture.WorkingFolder() + u'/' + relative; }

  // What the working folder holds, top level only.
  QStringList WorkingFolderEntries() const {
    // Hidden entries are listed too, so a dot-file left by a run still shows up as something that
    // was not removed.
    return QDir(m_fixture.WorkingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  // Unpacks a package as the worker does, without running anything and
  // without the clean-up at the end of a run, to look at what it made.
  PackageExtraction Unpack(const QString& package) {
    // A StopFlag of 0 means no cancel, so the extraction runs to its end.
    const StopFlag noCancel{0};
    return ExtractPackage(package, m_fixture.WorkingFolder(), noCancel);
  }

  test::LogCapture m_log;
  InstallFixture m_fixture;
  RecordingDialog m_dialog;
  UpdateRun m_run;
  std::vector<std::pair<int, ItemResult>> m_ended;  // row, result
};

// Each name is upper-cased and tested for DRIVER, then PAPERPORT, then the card-reader words. A
// name matching none of them falls to Generic, including the empty name.
TEST(InstallRecipeChoice, FirstMatchingWordOfTheUpperCasedName) {
  const struct {
    const char* name;
    InstallRecipe recipe;
  } cases[] = {
      {"V100 Driver", InstallRecipe::Driver},
      {"PaperPort driver bundle", InstallRecipe::Driver},  // DRIVER is tested first
      {"paperPort 14", InstallRecipe::PaperPort},
      {"Nuance Paper Port", InstallRecipe::PaperPort},
      {"World Card Office", InstallRecipe::CardReader},
      {"vozedezor reader", InstallRecipe::CardReader},
      {"WorldCard", InstallRecipe::Generic},  // the words must match whole, blank included
      {"Scan Utility", InstallRecipe::Generic},
      {"", InstallRecipe::Generic},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseInstallRecipe(QString::fromUtf8(c.name)), c.recipe) << c.name;
  }
}

// The base name is cut at the last dot of the file name only. A file name without a dot gives an
// empty base even when a folder above has one, and ".zip" gives an empty base as well.
TEST(PackageBaseNameTest, CutBeforeTheLastDot) {
  EXPECT_EQ(PackageBaseName("/w/V100_Driver_1.2.zip"), "V100_Driver_1.2");
  EXPECT_EQ(PackageBaseName("/w/Package"), "");
  EXPECT_EQ(PackageBaseName("/w.d/Package"), "");
  EXPECT_EQ(PackageBaseName("/w/.zip"), "");
}

// One package holds the files of every recipe; the display name decides what
// runs from it.
TEST_F(InstallWorkerTest, DisplayNameChoosesWhatRuns) {
  const QString setup = m_fixture.Installer("setup");
  const QString autorun = m_fixture.Installer("autorun");
  const QString msi = m_fixture.SignedData("paperport");
  const QString plain = m_fixture.PlainFile("answers\n");
  const QStringList entries{"Pkg/",
                            "Pkg/setup.exe=" + setup,
                            "Pkg/AUTORUN.exe=" + autorun,
                            "Pkg/setup.iss=" + plain,
                            "Pkg/PaperPort/",
                            "Pkg/PaperPort/Nuance PaperPort 14.msi=" + msi};
  const QString package = m_fixture.Package("Bundle.zip", entries);
  // Bundle.zip unpacks into WorkingFolder/Bundle, so the archive's Pkg folder lies at Bundle/Pkg.
  // The recorded answer-file paths are built from this.
  const QString pkg = Work("Bundle/Pkg");
  // Driver runs setup.exe with -s -f1 and setup.iss. PaperPort hands the .msi to msiexec with /i
  // and /quiet. The card-reader recipe passes install.iss even though the package has none.
  // Generic runs setup.exe with /s and leaves AUTORUN.exe alone.
  const struct {
    const char* name;
    QStringList records;
  } cases[] = {
      {"V100 PaperPort Driver", {"setup|-s|-f1" + pkg + "/setup.iss"}},
      {"paperPort 14", {"msiexec|/i|" + pkg + "/PaperPort/Nuance PaperPort 14.msi|/quiet"}},
      {"World Card", {"setup|-s|-f1" + pkg + "/install.iss"}},
      {"VozedeZor", {"setup|-s|-f1" + pkg + "/install.iss"}},
      {"Scan Utility", {"setup|/s"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // All five items share one package, and each item unpacks it again. The records follow queue
    // order because the worker takes one item after another.
    Queue(InstallFixture::Item(cases[i].name, m_dialog, static_cast<int>(i)), package);
  }
  Run();
  QStringList expected;
  for (const auto& c : cases) {
    expected += c.records;
  }
  EXPECT_EQ(m_fixture.Records(), expected);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m_run.selection[i].Installed, 1) << cases[i].name;
    EXPECT_EQ(m_dialog.Label(InstallFixture::RowLabelId(static_cast<int>(i))).Last(), kInstalled);
  }
  // A run that finishes posts kInstallDoneMessage to the dialog exactly once.
  ASSERT_EQ(m_dialog.Posted().size(), 1u);
  EXPECT_EQ(m_dialog.Posted()[0].n, kInstallDoneMessage);
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - DisplayName: V100 PaperPort Driver"));
}

// Without a setup.exe, the Generic recipe runs AUTORUN.exe with the same /s argument.
TEST_F(InstallWorkerTest, GenericRecipeFallsBackToAutorun) {
  const QString package =
      m_fixture.Package("Tool.zip", {"Tool/", "Tool/AUTORUN.exe=" + m_fixture.Installer("autorun")});
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), package);
  Run();
  EXPECT_EQ(m_fixture.Records(), QStringList{"autorun|/s"});
  EXPECT_EQ(m_run.selection[0].Installed, 1);
}

TEST_F(InstallWorkerTest, DriverRecipeRunsTheAnswerFilesThereAre) {
  const struct {
    bool uninstallIss;
    bool setupIss;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  const QString setup = m_fixture.Installer("setup");
  const QString plain = m_fixture.PlainFile("answers\n");
  QStringList expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Driver0 to Driver3 each unpack into a working folder of the same name, which is where the
    // expected -f1 paths point.
    const QString base = QStringLiteral("Driver%1").arg(i);
    QStringList entries{"Drv/", "Drv/setup.exe=" + setup};
    const QString pkg = Work(base + "/Drv");
    if (cases[i].uninstallIss) {
      entries << "Drv/uninstall.iss=" + plain;
      expected << "setup|-s|-f1" + pkg + "/uninstall.iss";
    }
    if (cases[i].setupIss) {
      entries << "Drv/setup.iss=" + plain;
      expected << "setup|-s|-f1" + pkg + "/setup.iss";
    }
    Queue(InstallFixture::Item("V100 Driver", m_dialog, static_cast<int>(i)),
          m_fixture.Package(base + ".zip", entries));
  }
  Run();
  EXPECT_EQ(m_fixture.Records(), expected);
  for (const ItemInfo& item : m_run.selection) {
    EXPECT_EQ(item.Installed, 1);
  }
  // The worker logs the answer-file path it looked for even when that file is absent, as in
  // Driver3.
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - iss file: " + Work("Driver3/Drv/uninstall.iss")));
}

// The driver recipe runs only setup.exe. other.exe is never started, and the recipe stops before
// the printer check.
TEST_F(InstallWorkerTest, DriverPackageWithoutSetupRunsNothingButIsInstalled) {
  const QString package = m_fixture.Package("NoSetup.zip", {"Drv/", "Drv/setup.iss=" + m_fixture.PlainFile("x"),
                                                            "Drv/other.exe=" + m_fixture.Installer("other")});
  Queue(InstallFixture::Item("V100 Driver", m_dialog, 0), package);
  Run();
  EXPECT_TRUE(m_fixture.Records().isEmpty());
  EXPECT_EQ(m_run.selection[0].Installed, 1);
  EXPECT_EQ(m_dialog.Label(InstallFixture::RowLabelId(0)).Last(), kInstalled);
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - installer: " + Work("NoSetup/Drv/setup.exe")));
  EXPECT_FALSE(m_log.Whole().contains("check whether it is a printer"));
}

// Every row of the PaperPort table in its order, for both kinds of system.
TEST_F(InstallWorkerTest, PaperPortRowsInOrder) {
  // The package holds dotNetFx40 and all six vcredist installers. dotNetFx40 is in no expected
  // list; the log checks below show its row was reached without the ".NET missing" path.
  const char* exeFiles[] = {"Prerequisite/dotNetFx40_Full_x86_x64.exe",   "Prerequisite/vcredist2005_x86.exe",
                            "Prerequisite/System64/vcredist2005_x64.exe", "Prerequisite/vcredist2008_x86.exe",
                            "Prerequisite/System64/vcredist2008_x64.exe", "Prerequisite/vcredist2010_x86.exe",
                            "Prerequisite/System64/vcredist2010_x64.exe"};
  const char* msiFiles[] = {"Prerequisite/msxml6_x86.msi", "PaperPort/Nuance PaperPort 14.msi",
                            "PDFViewer/Nuance PDF Viewer SE.msi", "PPImgPrinter/System32/PaperPort Image Printer.msi",
                            "PPImgPrinter/System64/PaperPort Image Printer 64-bit.msi"};
  QStringList entries{"PP/"};
  for (const char* file : exeFiles) {
    // Each installer is tagged with its file name, so a record such as "vcredist2005_x86.exe|/q"
    // tells which row ran and with which argument.
    entries << QStringLiteral("PP/%1=").arg(file) + m_fixture.Installer(QFileInfo(file).fileName());
  }
  for (const char* file : msiFiles) {
    entries << QStringLiteral("PP/%1=").arg(file) + m_fixture.SignedData(file);
  }
  const QString package = m_fixture.Package("PaperPort.zip", entries);
  const QString pkg = Work("PaperPort/PP");
  const auto msiexec = [&pkg](const char* file) { return "msiexec|/i|" + pkg + "/" + file + "|/quiet"; };
  // On a 32-bit system, only the x86 vcredist rows and the System32 image printer run. The 64-bit
  // list runs each x86 row followed by its x64 row and uses the System64 printer.
  const QStringList expected32{msiexec("Prerequisite/msxml6_x86.msi"),
                               "vcredist2005_x86.exe|/q",
                               "vcredist2008_x86.exe|/q",
                               "vcredist2010_x86.exe|/q",
                               msiexec("PaperPort/Nuance PaperPort 14.msi"),
                               msiexec("PDFViewer/Nuance PDF Viewer SE.msi"),
                               msiexec("PPImgPrinter/System32/PaperPort Image Printer.msi")};
  const QStringList expected64{msiexec("Prerequisite/msxml6_x86.msi"),
                               "vcredist2005_x86.exe|/q",
                               "vcredist2005_x64.exe|/q",
                               "vcredist2008_x86.exe|/q",
                               "vcredist2008_x64.exe|/q",
                               "vcredist2010_x86.exe|/q",
                               "vcredist2010_x64.exe|/q",
                               msiexec("PaperPort/Nuance PaperPort 14.msi"),
                               msiexec("PDFViewer/Nuance PDF Viewer SE.msi"),
                               msiexec("PPImgPrinter/System64/PaperPort Image Printer 64-bit.msi")};
  // The same package is installed twice. Slicing the records from the count taken before each pass
  // keeps the first pass's calls out of the second pass's check.
  for (const bool wow64 : {false, true}) {
    SCOPED_TRACE(wow64 ? "IsWow64" : "32-bit system");
    // Each pass gets a fresh run, so the second pass does not reuse the first pass's selection or
    // report.
    UpdateRun run;
    run.mainDialog = &m_dialog;
    run.selection.push_back(InstallFixture::Item("Nuance PaperPort", m_dialog, 0));
    run.downloadedFiles.Append({0, package});
    InstallEnvironment env = m_fixture.Environment(wow64);
    const qsizetype before = m_fixture.Records().size();
    test::RunInstallWorker(run, env);
    EXPECT_EQ(m_fixture.Records().mid(before), wow64 ? expected64 : expected32);
    EXPECT_EQ(run.selection[0].Installed, 1);
  }
  const QString log = m_log.Whole();
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - install Prerequisite\\dotNetFx40_Full_x86_x64.exe"));
  EXPECT_FALSE(log.contains("there is no .NET installed"));
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - install Prerequisite\\msxml6_x86.msi"));
  // The log names a row with backslashes, as the table spells it, but gives the file path with
  // forward slashes.
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - InsallerFilePath: " + pkg + "/Prerequisite/msxml6_x86.msi"));
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - Params: /i \"" + pkg + "/PaperPort/Nuance PaperPort 14.msi\" /quiet"));
}

// On a system older than 6.0 the .NET prerequisite runs first when the
// registry does not report it (which it never does here); without msiexec
// the .msi rows count as installers that cannot be started.
TEST_F(InstallWorkerTest, PaperPortOnAnOldSystemWithoutMsiexec) {
  const QString package = m_fixture.Package(
      "PP.zip", {"PP/", "PP/Prerequisite/dotNetFx40_Full_x86_x64.exe=" + m_fixture.Installer("dotnet"),
                 "PP/Prerequisite/msxml6_x86.msi=" + m_fixture.SignedData("msxml"),
                 "PP/Prerequisite/vcredist2005_x86.exe=" + m_fixture.Installer("vc2005")});
  Queue(InstallFixture::Item("PaperPort", m_dialog, 0), package);
  m_run.mainDialog = &m_dialog;
  InstallEnvironment env = m_fixture.Environment();
  // Reporting a system older than 6.0 sends the worker into the .NET registry check. An empty
  // msiexec lookup leaves no program to hand the .msi rows to.
  env.isWinVistaOrLater = [] { return false; };
  env.findMsiexec = [] { return QString(); };
  test::RunInstallWorker(m_run, env);
  // dotnet runs first, msxml is skipped and vc2005 still runs. A missing msiexec skips only the
  // .msi rows, not the rest of the table.
  EXPECT_EQ(m_fixture.Records(), (QStringList{"dotnet|/q", "vc2005|/q"}));
  const QString log = m_log.Whole();
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - there is no .NET installed"));
  EXPECT_TRUE(log.contains("no msiexec on this system, not started: " + Work("PP/PP/Prerequisite/msxml6_x86.msi")));
  EXPECT_EQ(m_run.selection[0].Installed, 1);
}

TEST_F(InstallWorkerTest, InstallerThatDoesNotVerifyIsNotRun) {
  const struct {
    Signing signing;
    const char* name;
  } cases[] = {{Signing::Unsigned, "unsigned"},
               {Signing::Altered, "altered after signing"},
               {Signing::UnknownCa, "unknown CA"},
               {Signing::NoCodeSigningUsage, "no code-signing usage"},
               {Signing::Expired, "expired certificate"},
               // Last: a valid code-signing certificate from the trusted CA,
               // but not the running program's publisher.
               {Signing::OtherPublisher, "another publisher"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QString installer = m_fixture.Installer(cases[i].name, cases[i].signing);
    ASSERT_FALSE(installer.isEmpty()) << cases[i].name;
    Queue(InstallFixture::Item("Scan Utility", m_dialog, static_cast<int>(i)),
          m_fixture.Package(QStringLiteral("Bad%1.zip").arg(i), {"Bad/", "Bad/setup.exe=" + installer}));
  }
  // A good one after them still runs.
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 9),
        m_fixture.Package("Good.zip", {"Good/", "Good/setup.exe=" + m_fixture.Installer("good")}));
  Run();
  EXPECT_EQ(m_fixture.Records(), QStringList{"good|/s"});
  for (std::size_t i = 0; i < m_run.selection.size(); ++i) {
    EXPECT_EQ(m_run.selection[i].Installed, 1) << i;
    // RowIndex + 1100 is the same id that RowLabelId gives. Refused items still end with
    // "Installed" on their row and are marked 1.
    EXPECT_EQ(m_dialog.Label(m_run.selection[i].RowIndex + 1100).Last(), kInstalled) << i;
  }
  const QString log = m_log.Whole();
  // Five of the six bad installers log "signature does not verify". The other-publisher case
  // verifies but logs its own message, checked next.
  EXPECT_EQ(log.count("signature does not verify, not started"), static_cast<int>(std::size(cases)) - 1);
  // That message names the signer's subject and the start of its issuer, so a log reader can tell
  // whose certificate was refused.
  EXPECT_TRUE(log.contains("signed by another publisher, not started: " + Work("Bad5/Bad/setup.exe") +
                           ", CN=Another Publisher,O=Another Vendor (issuer CN=Durorir Test Code Signing CA"))
      << log.toStdString();

  // The outcomes tell the refusals apart from what ran.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Report entries follow selection order, so entry i belongs to case i. The good item sits at
    // index 6.
    const ItemOutcome outcome = m_run.report.At(i);
    EXPECT_EQ(outcome.result, ItemResult::Refused) << cases[i].name;
    ASSERT_EQ(outcome.installers.size(), 1u) << cases[i].name;
    EXPECT_TRUE(outcome.installers[0].refused) << cases[i].name;
    // A refused installer was never started, so its exit status is -1 rather than a status
    // returned by the program.
    EXPECT_EQ(outcome.installers[0].exitStatus, -1) << cases[i].name;
    EXPECT_EQ(outcome.installers[0].program, Work(QStringLiteral("Bad%1/Bad/setup.exe").arg(i))) << cases[i].name;
  }
  const ItemOutcome good = m_run.report.At(std::size(cases));
  EXPECT_EQ(good.result, ItemResult::Installed);
  ASSERT_EQ(good.installers.size(), 1u);
  EXPECT_FALSE(good.installers[0].refused);
  EXPECT_EQ(good.installers[0].exitStatus, 0);
  EXPECT_EQ(good.installers[0].arguments, QStringList{"/s"});
  // itemEnded is called for every item, the six refused ones included, so seven calls are
  // expected.
  EXPECT_EQ(m_ended.size(), std::size(cases) + 1);
}

// The exit status decides the item's outcome, never what the dialog shows:
// the row still reads "Installed" and the next package still runs.
TEST_F(InstallWorkerTest, AnInstallerThatFailsFailsItsItemOnly) {
  // The installers are built inside the case table. An empty path from the fixture is caught by
  // the assert in the loop below.
  const struct {
    const char* name;
    QString installer;
    ItemResult result;
    int exitStatus;
    const char* error;
  } cases[] = {
      {"ends with 0", m_fixture.Installer("zero"), ItemResult::Installed, 0, ""},
      {"ends with 3", m_fixture.Installer("three", Signing::Valid, {}, 3), ItemResult::InstallFailed, 3,
       "ended with status 3"},
      // Signed, but no program the system can start.
      {"cannot start", m_fixture.SignedData("not a program"), ItemResult::InstallFailed, -1, "did not start"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(cases[i].installer.isEmpty()) << cases[i].name;
    Queue(InstallFixture::Item("Scan Utility", m_dialog, static_cast<int>(i)),
          m_fixture.Package(QStringLiteral("Tool%1.zip").arg(i), {"T/", "T/setup.exe=" + cases[i].installer}));
  }
  Run();
  // The signed data file cannot be started, so nothing records for it. The run still goes on, and
  // "three" records before its status 3 is seen.
  EXPECT_EQ(m_fixture.Records(), (QStringList{"zero|/s", "three|/s"}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ItemOutcome outcome = m_run.report.At(i);
    EXPECT_EQ(outcome.result, cases[i].result) << cases[i].name;
    ASSERT_EQ(outcome.installers.size(), 1u) << cases[i].name;
    EXPECT_EQ(outcome.installers[0].exitStatus, cases[i].exitStatus) << cases[i].name;
    EXPECT_EQ(outcome.installers[0].program, Work(QStringLiteral("Tool%1/T/setup.exe").arg(i))) << cases[i].name;
    EXPECT_TRUE(outcome.error.contains(QString::fromLatin1(cases[i].error))) << outcome.error.toStdString();
    // The error is empty exactly when the item is Installed. Both failures carry text and the
    // success carries none.
    EXPECT_EQ(outcome.error.isEmpty(), cases[i].result == ItemResult::Installed) << cases[i].name;
    EXPECT_EQ(m_run.selection[i].Installed, 1) << cases[i].name;
    EXPECT_EQ(m_dialog.Label(InstallFixture::RowLabelId(static_cast<int>(i))).Last(), kInstalled) << cases[i].name;
  }
  EXPECT_EQ(m_ended.size(), std::size(cases));
}

// A build that carries no valid signature names no publisher: none of the
// installers runs, however well they are signed.
TEST_F(InstallWorkerTest, UnsignedRunningProgramRunsNoInstaller) {
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0),
        m_fixture.Package("Good.zip", {"Good/", "Good/setup.exe=" + m_fixture.Installer("good")}));
  m_run.mainDialog = &m_dialog;
  InstallEnvironment env = m_fixture.Environment();
  // The running program is replaced by an unsigned plain file, so the worker has no publisher to
  // compare any installer's signer with.
  env.publisherExecutable = m_fixture.PlainFile("an unsigned build\n");
  test::RunInstallWorker(m_run, env);
  EXPECT_TRUE(m_fixture.Records().isEmpty());
  EXPECT_EQ(m_run.selection[0].Installed, 1);
  EXPECT_TRUE(m_log.Whole().contains("running executable not verified, no publisher to compare, not started: " +
                                     Work("Good/Good/setup.exe")));
}

// The worker runs as root: an msiexec in a folder on PATH (one a local user
// can write, say) is never the one started.
TEST_F(InstallWorkerTest, MsiexecIsNotTakenFromPath) {
  // PATH is saved first. RestorePath puts it back in its destructor, so even an ASSERT that leaves
  // the test early restores it.
  const QByteArray path = qgetenv("PATH");
  struct RestorePath {
    QByteArray value;
    ~RestorePath() { qputenv("PATH", value); }
  } restore{path};
  qputenv("PATH", QFileInfo(m_fixture.MsiexecPath()).path().toLocal8Bit() + ':' + path);
  ASSERT_EQ(QStandardPaths::findExecutable("msiexec"), m_fixture.MsiexecPath());

  const QString found = FindMsiexec();
  EXPECT_NE(found, m_fixture.MsiexecPath());
  // When the machine has an msiexec in a system folder, the test ends here and never runs it.
  if (!found.isEmpty()) {
    // A real msiexec of the machine: it is not run by a test.
    EXPECT_TRUE(found.startsWith("/usr/sbin/") || found.startsWith("/usr/bin/") || found.startsWith("/sbin/") ||
                found.startsWith("/bin/"))
        << found.toStdString();
    return;
  }
  const QString package =
      m_fixture.Package("PP.zip", {"PP/", "PP/Prerequisite/msxml6_x86.msi=" + m_fixture.SignedData("msxml")});
  Queue(InstallFixture::Item("PaperPort", m_dialog, 0), package);
  m_run.mainDialog = &m_dialog;
  InstallEnvironment env = m_fixture.Environment();
  env.findMsiexec = &FindMsiexec;
  test::RunInstallWorker(m_run, env);
  EXPECT_TRUE(m_fixture.Records().isEmpty());
  EXPECT_TRUE(
      m_log.Whole().contains("no msiexec on this system, not started: " + Work("PP/PP/Prerequisite/msxml6_x86.msi")));
}

TEST_F(InstallWorkerTest, EntriesThatClimbOutAreSkipped) {
  const QString payload = m_fixture.PlainFile("payload\n");
  const QString setup = m_fixture.Installer("setup");
  // This absolute path lies under the fixture root, outside the working folder. An entry that
  // names it must not be written there.
  const QString outside = m_fixture.Root() + "/escaped";
  const QStringList unsafe{"../escaped", "Slip/../../escaped", "Slip/../../../escaped",
                           outside,      "\\escaped",          "C:/escaped",
                           "c:escaped",  "..\\escaped",        "Slip\\..\\..\\escaped"};
  QStringList entries{"Slip/"};
  for (const QString& name : unsafe) {
    entries << name + "=" + payload;
  }
  // The kept.txt entry would resolve to a path inside Slip. It is still refused because its name
  // holds a ".." component.
  entries << "Slip/setup.exe=" + setup << "Slip/inner/../kept.txt=" + payload;
  const QString package = m_fixture.Package("Slip.zip", entries);
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), package);
  Run();
  EXPECT_FALSE(QFileInfo::exists(outside));
  EXPECT_FALSE(QFileInfo::exists(m_fixture.WorkingFolder() + "/escaped"));
  EXPECT_FALSE(QFileInfo::exists(m_fixture.Root() + "/files/escaped"));
  // The run removed the Slip folder it unpacked, so unpacking again below shows what was written.
  EXPECT_EQ(WorkingFolderEntries(), QStringList{});  // the end of the run took the package away
  // Everything that was written lies inside the extraction folder.
  ASSERT_EQ(Unpack(package).outcome, PackageExtraction::Outcome::Extracted);
  EXPECT_FALSE(QFileInfo::exists(outside));
  // Nine unsafe names plus kept.txt are skipped in the run and again in Unpack, so 2 × (9 + 1) =
  // 20 skip lines are logged.
  EXPECT_EQ(WorkingFolderEntries(), QStringList{"Slip"});
  EXPECT_TRUE(QFileInfo::exists(Work("Slip/Slip/setup.exe")));
  EXPECT_FALSE(QFileInfo::exists(Work("Slip/Slip/kept.txt")));  // a ".." component anywhere is refused
  EXPECT_EQ(m_fixture.Records(), QStringList{"setup|/s"});
  EXPECT_EQ(m_log.Whole().count("entry outside the extraction folder skipped"), 2 * (unsafe.size() + 1));
  EXPECT_EQ(m_run.selection[0].Installed, 1);
}

// A link left in the working folder is never followed: neither as a folder
// on the way to an entry nor as the file an entry would overwrite.
TEST_F(InstallWorkerTest, LinksInTheExtractionFolderAreNotFollowed) {
  // The target folder lies outside the working folder. Its file.txt must keep "original\n"
  // whatever the packages hold.
  const QString target = m_fixture.Root() + "/target";
  ASSERT_TRUE(QDir().mkpath(target));
  ASSERT_TRUE(QFile::copy(m_fixture.PlainFile("original\n"), target + "/file.txt"));
  const QString payload = m_fixture.PlainFile("payload\n");
  const struct {
    const char* linkName;  // below the extraction folder
    QString linkTarget;
    const char* entry;
  } cases[] = {
      {"Pkg/sub", target, "Pkg/sub/file.txt"},
      {"Pkg/file.txt", target + "/file.txt", "Pkg/file.txt"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const QString base = QStringLiteral("Link%1").arg(i++);
    ASSERT_TRUE(QDir().mkpath(Work(base + "/Pkg")));
    // Each link is made in the working folder before the run. The first stands in for the folder
    // Pkg/sub, the second for the file Pkg/file.txt.
    ASSERT_EQ(::symlink(QFile::encodeName(c.linkTarget).constData(),
                        QFile::encodeName(Work(base + "/" + c.linkName)).constData()),
              0);
    Queue(InstallFixture::Item("Scan Utility", m_dialog, i),
          m_fixture.Package(base + ".zip", {"Pkg/", QString::fromLatin1(c.entry) + "=" + payload,
                                            "Pkg/setup.exe=" + m_fixture.Installer(base)}));
  }
  Run();
  QFile original(target + "/file.txt");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The original file is unchanged, and no new file appeared in the target folder. Neither link
  // was written through.
  EXPECT_EQ(original.readAll(), "original\n");
  EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"file.txt"});
  // A package that did not unpack whole runs nothing and is not marked.
  EXPECT_TRUE(m_fixture.Records().isEmpty());
  for (const ItemInfo& item : m_run.selection) {
    // Both packages stopped unpacking at the link, so neither item is marked. The run still ends
    // with its one done post.
    EXPECT_EQ(item.Installed, 0);
  }
  EXPECT_EQ(m_dialog.Posted().size(), 1u);
}

TEST_F(InstallWorkerTest, PackageNameWithoutDotUnpacksIntoTheWorkingFolder) {
  // "Package" has no dot, so its base name is empty. It unpacks straight into the working folder,
  // where Tool/ sits at the top.
  const QString package = m_fixture.Package("Package", {"Tool/", "Tool/setup.exe=" + m_fixture.Installer("setup")});
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), package);
  Run();
  EXPECT_EQ(m_fixture.Records(), QStringList{"setup|/s"});
  // Even without a folder of its own, the run removes what it unpacked and leaves the working
  // folder empty.
  EXPECT_EQ(WorkingFolderEntries(), QStringList{});
  ASSERT_EQ(Unpack(package).outcome, PackageExtraction::Outcome::Extracted);
  EXPECT_TRUE(QFileInfo(Work("Tool/setup.exe")).isFile());
}

// Not covered by the folder rule: an archive without folder entries keeps
// its files at the top and needs the folders of deeper files made.
TEST_F(InstallWorkerTest, ArchiveWithoutFolderEntries) {
  const QString payload = m_fixture.PlainFile("payload\n");
  const QString package =
      m_fixture.Package("Flat.zip", {"setup.exe=" + m_fixture.Installer("setup"), "data/deep/file.txt=" + payload});
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), package);
  Run();
  EXPECT_EQ(m_fixture.Records(), QStringList{"setup|/s"});
  ASSERT_EQ(Unpack(package).outcome, PackageExtraction::Outcome::Extracted);
  // The folders data and deep had no entries of their own, yet they were made so the deep file
  // could be written.
  EXPECT_TRUE(QFileInfo(Work("Flat/data/deep/file.txt")).isFile());
}

// An empty file entry is a folder; a later package over the same folder
// overwrites what the earlier one left.
TEST_F(InstallWorkerTest, EmptyEntriesAreFoldersAndFilesAreOverwritten) {
  // Same.v1 and Same.v2 both have the base name "Same", so they unpack into one folder. Unpack
  // skips the end-of-run clean-up, so the first package's files are still there for the second.
  ASSERT_EQ(
      Unpack(m_fixture.Package("Same.v1", {"Pkg/", "Pkg/empty.txt=", "Pkg/note.txt=" + m_fixture.PlainFile("first\n")}))
          .outcome,
      PackageExtraction::Outcome::Extracted);
  ASSERT_EQ(Unpack(m_fixture.Package("Same.v2", {"Pkg/", "Pkg/note.txt=" + m_fixture.PlainFile("2\n")})).outcome,
            PackageExtraction::Outcome::Extracted);
  // The "Pkg/empty.txt=" entry of the first package came out as a folder, not as an empty file.
  EXPECT_TRUE(QFileInfo(Work("Same/Pkg/empty.txt")).isDir());
  QFile note(Work("Same/Pkg/note.txt"));
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  EXPECT_EQ(note.readAll(), "2\n");
}

TEST_F(InstallWorkerTest, PackageThatIsNoArchiveIsSkipped) {
  // A text file with a .zip name is placed in the downloads folder by hand, so the worker fails to
  // open it as an archive.
  const QString notZip = m_fixture.Root() + "/downloads/Broken.zip";
  QFile file(notZip);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is not an archive\n");
  file.close();
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), notZip);
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 1),
        m_fixture.Package("Next.zip", {"N/", "N/setup.exe=" + m_fixture.Installer("next")}));
  Run();
  // The broken item is not marked and its row never reads "Installed". The next item is still
  // installed.
  EXPECT_EQ(m_run.selection[0].Installed, 0);
  EXPECT_NE(m_dialog.Label(InstallFixture::RowLabelId(0)).Last(), kInstalled);
  EXPECT_EQ(m_run.selection[1].Installed, 1);
  EXPECT_EQ(m_fixture.Records(), QStringList{"next|/s"});
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - cannot open zip file: " + notZip));
  EXPECT_EQ(m_dialog.Posted().size(), 1u);
  // The outcome says what the log says.
  const ItemOutcome broken = m_run.report.At(0);
  EXPECT_EQ(broken.result, ItemResult::InstallFailed);
  EXPECT_EQ(broken.error, "cannot open zip file: " + notZip);
  EXPECT_TRUE(broken.installers.empty());
  EXPECT_EQ(m_run.report.At(1).result, ItemResult::Installed);
  // itemEnded reports both items, in queue order, each with the same result the report holds.
  EXPECT_EQ(m_ended,
            (std::vector<std::pair<int, ItemResult>>{{0, ItemResult::InstallFailed}, {1, ItemResult::Installed}}));
}

// Packages that would write more than they may are reported like damaged
// ones: logged, nothing of theirs is run or left behind, the next package
// goes on. Limits are small here; the defaults are the same rule scaled up.
TEST_F(InstallWorkerTest, BombsAreReportedLikeDamagedPackages) {
  const struct {
    const char* package;
    const char* entry;  // 8 MiB of zeros, deflated to a few KiB
    const char* logged;
  } bombs[] = {
      {"Stated.zip", "B/zeros.bin*8388608", "CRidorirOzorazDlg - package expands beyond its limit ("},
      {"Lying.zip", "B/zeros.bin*8388608:1000", "CRidorirOzorazDlg - cannot read zip entry: B/zeros.bin"},
  };
  int row = 0;
  for (const auto& bomb : bombs) {
    Queue(InstallFixture::Item("Scan Utility", m_dialog, row++),
          m_fixture.Package(bomb.package, {"B/", "B/setup.exe=" + m_fixture.Installer(bomb.package),
                                           QString::fromLatin1(bomb.entry)}));
  }
  Queue(InstallFixture::Item("Scan Utility", m_dialog, row),
        m_fixture.Package("Next.zip", {"N/", "N/setup.exe=" + m_fixture.Installer("next")}));
  m_run.mainDialog = &m_dialog;
  InstallEnvironment env = m_fixture.Environment();
  // The limits are lowered so the 8 MiB entry exceeds them. Stated.zip is caught by the limit
  // check and Lying.zip by a read error, as the logged texts show.
  env.extractionLimits.outputFloor = 1024 * 1024;
  env.extractionLimits.outputRatio = 4;
  test::RunInstallWorker(m_run, env);
  EXPECT_EQ(m_fixture.Records(), QStringList{"next|/s"});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_run.selection[static_cast<std::size_t>(i)].Installed, 0);
    EXPECT_TRUE(m_log.Whole().contains(bombs[i].logged)) << bombs[i].package;
    EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - package not installed: " + m_fixture.Root() +
                                       "/downloads/" + bombs[i].package));
  }
  EXPECT_EQ(m_run.selection[2].Installed, 1);
  // Nothing of the two bombs or of Next stays in the working folder after the run.
  EXPECT_EQ(WorkingFolderEntries(), QStringList{});
  EXPECT_EQ(m_dialog.Posted().size(), 1u);
}

// At the end of a run what the run unpacked is taken away; the downloads and
// anything else in the working folder stay.
TEST_F(InstallWorkerTest, RunEndRemovesWhatItUnpacked) {
  // other.bin is an empty file made before the run. It must survive the clean-up because the run
  // did not unpack it.
  QFile other(Work("other.bin"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  const QString first = m_fixture.Package("First.zip", {"F/", "F/setup.exe=" + m_fixture.Installer("first")});
  // "Second" has no dot, so it unpacks into the working folder itself. Its S folder is still
  // removed while other.bin stays.
  const QString second = m_fixture.Package("Second", {"S/", "S/setup.exe=" + m_fixture.Installer("second")});
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0), first);
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 1), second);
  Run();
  EXPECT_EQ(m_fixture.Records(), (QStringList{"first|/s", "second|/s"}));
  EXPECT_EQ(WorkingFolderEntries(), QStringList{"other.bin"});
  // The downloaded package files themselves are kept.
  EXPECT_TRUE(QFileInfo(first).isFile());
  EXPECT_TRUE(QFileInfo(second).isFile());
}

TEST_F(InstallWorkerTest, AllDownloadsDoneWithEmptyQueuePostsAtOnce) {
  // The item is selected, but no package is queued for it.
  m_run.selection.push_back(InstallFixture::Item("V100 Driver", m_dialog, 0));
  Run();
  ASSERT_EQ(m_dialog.Posted().size(), 1u);
  EXPECT_EQ(m_dialog.Posted()[0].n, kInstallDoneMessage);
  EXPECT_EQ(m_run.selection[0].Installed, 0);
  // With no item to install, the status animation thread was never started.
  EXPECT_FALSE(m_run.runningTextThread);  // no item: no animation either
  // The whole log is exactly these three lines, so no extraction or install step ran.
  const QStringList entries = m_log.Entries();
  const QStringList expected{"CRidorirOzorazDlg - InstallThreadProc In",
                             "CRidorirOzorazDlg - m_DownloadedFileInfoPool is empty",
                             "CRidorirOzorazDlg - InstallThreadProc Out"};
  EXPECT_EQ(entries, expected);
}

// The concurrent cases run the worker on its own thread, as the dialog does.
class InstallWorkerThreadTest : public InstallWorkerTest {
 protected:
  // Start runs InstallThreadProc directly, so it first resets the report as RunInstallWorker
  // would. The test must set runSwitch and downloadFinished itself. m_env is a member so it
  // outlives the worker thread.
  void Start() {
    m_run.mainDialog = &m_dialog;
    m_run.report.Reset(m_run.selection.size());
    m_env = m_fixture.Environment();
    ObserveItemEnds(m_env);
    m_worker = WorkerThread::Start([this] { InstallThreadProc(m_run, m_env); });
  }
  void Join() {
    // Join waits up to 60 s for the worker to finish before joining it, then stops the status
    // animation as the dialog's done handler does.
    ASSERT_TRUE(WaitFor([this] { return m_worker->Finished(); }));
    m_worker->Join();
    test::StopAnimation(m_run);
  }
  void Gate(const QString& path) {
    // Creating the gate file is what releases a gated installer waiting for it.
    QFile gate(path);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
  }

  InstallEnvironment m_env;
  std::shared_ptr<WorkerThread> m_worker;
};

TEST_F(InstallWorkerThreadTest, WaitsForDownloadsUntilTheEngineHasFinished) {
  const QString package = m_fixture.Package("Late.zip", {"T/", "T/setup.exe=" + m_fixture.Installer("late")});
  const ItemInfo item = InstallFixture::Item("Tool", m_dialog, 0);
  // Reserving one slot keeps the push_back on the engine thread from reallocating the selection
  // vector.
  m_run.selection.reserve(1);
  // runSwitch 1 lets the worker run. downloadFinished stays 0, so the worker keeps waiting for
  // more packages.
  m_run.runSwitch.store(1);
  Start();
  // The item and package are handed over only after the worker has entered its loop, so they
  // arrive while it waits.
  ASSERT_TRUE(WaitFor([this] { return m_log.Whole().contains("InstallThreadProc In"); }));
  // The download engine's side, from a thread of its own: the item is
  // there before its package is handed over.
  std::thread engine([this, package, item] {
    m_run.selection.push_back(item);
    m_run.downloadedFiles.Append({0, package});
  });
  engine.join();
  // The late package was installed while downloadFinished was still 0.
  ASSERT_TRUE(m_fixture.WaitForRecord("late|/s"));
  // The engine has not finished yet: the worker goes on waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(m_log.Whole().contains("InstallThreadProc Out"));
  // Only once downloadFinished is set does the worker leave and post its done message.
  m_run.downloadFinished.store(1);
  Join();
  EXPECT_EQ(m_dialog.Posted().size(), 1u);
}

TEST_F(InstallWorkerThreadTest, CancelDuringExtractionRunsNoInstaller) {
  // The cancel arrives while the archive listing names the second entry, so
  // the walk stops before the third.
  SetDebugOutputSink([this](const QString& text) {
    if (text.startsWith("[o] -- Pkg/first.txt")) {
      m_run.cancelInstall.store(1);
    }
  });
  const QString payload = m_fixture.PlainFile("payload\n");
  Queue(InstallFixture::Item("Scan Utility", m_dialog, 0),
        m_fixture.Package("Cancel.zip",
                          {"Pkg/", "Pkg/first.txt=" + payload, "Pkg/setup.exe=" + m_fixture.Installer("setup")}));
  m_run.runSwitch.store(1);
  m_run.downloadFinished.store(1);
  Start();
  Join();
  // The sink is cleared after the join, so later debug output no longer reaches a lambda bound to
  // this test.
  SetDebugOutputSink({});
  // What the cancelled package had written is gone again.
  EXPECT_FALSE(QFileInfo::exists(Work("Cancel")));
  EXPECT_TRUE(m_log.Whole().contains("CRidorirOzorazDlg - remove extracted package: "));
  EXPECT_TRUE(m_fixture.Records().isEmpty());
  // A cancelled run posts no done message to the dialog.
  EXPECT_TRUE(m_dialog.Posted().empty());
  EXPECT_EQ(m_run.selection[0].Installed, 0);
  EXPECT_FALSE(m_dialog.Label(InstallFixture::RowLabelId(0)).Texts().contains(kInstalled));
  // The cancel flag is logged at least twice, which shows the worker noticed it at more than one
  // point.
  EXPECT_GE(m_log.Whole().count("CRidorirOzorazDlg - m_bCancelInstallThread is TRUE"), 2);
  EXPECT_EQ(m_run.report.At(0).result, ItemResult::Cancelled);
  // The cancelled item ends as Cancelled in the report but is not passed to itemEnded.
  EXPECT_TRUE(m_ended.empty());
}

TEST_F(InstallWorkerThreadTest, CancelWhileAnInstallerRunsWaitsForIt) {
  // The slow installer records "start" and then waits until this file exists.
  const QString gate = m_fixture.Root() + "/gate";
  Queue(InstallFixture::Item("V100 Driver", m_dialog, 0),
        m_fixture.Package("Slow.zip",
                          {"D/", "D/setup.exe=" + m_fixture.Installer("slow", Signing::Valid, gate),
                           "D/uninstall.iss=" + m_fixture.PlainFile("u"), "D/setup.iss=" + m_fixture.PlainFile("s")}));
  Queue(InstallFixture::Item("Tool", m_dialog, 1),
        m_fixture.Package("After.zip", {"A/", "A/setup.exe=" + m_fixture.Installer("after")}));
  m_run.runSwitch.store(1);
  m_run.downloadFinished.store(1);
  Start();
  // The first installer call has started and is blocked on the gate.
  ASSERT_TRUE(m_fixture.WaitForRecord("slow|start"));
  // While the installer runs, the row is animated with "Installing".
  ASSERT_TRUE(WaitFor([this] {
    const QStringList texts = m_dialog.Label(InstallFixture::RowLabelId(0)).Texts();
    return !texts.isEmpty() && texts.back().startsWith("Installing");
  }));
  // The cancel is set while the uninstall.iss call is still blocked.
  m_run.cancelInstall.store(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(m_worker->Finished());  // still waiting for the installer
  // Opening the gate releases the first call. The setup.iss call then records "start" again and
  // passes at once, since the gate file now exists.
  Gate(gate);
  Join();
  const QString pkg = Work("Slow/D");
  // The recipe runs to its end; the next package is never started.
  EXPECT_EQ(m_fixture.Records(), (QStringList{"slow|start", "slow|-s|-f1" + pkg + "/uninstall.iss", "slow|start",
                                              "slow|-s|-f1" + pkg + "/setup.iss"}));
  EXPECT_EQ(m_run.selection[0].Installed, 1);
  EXPECT_EQ(m_dialog.Label(InstallFixture::RowLabelId(0)).Last(), kInstalled);
  EXPECT_EQ(m_run.selection[1].Installed, 0);
  EXPECT_TRUE(m_dialog.Posted().empty());
  // The item whose installers ran to their end is finished; the next one
  // was never reached.
  const ItemOutcome slow = m_run.report.At(0);
  EXPECT_EQ(slow.result, ItemResult::Installed);
  ASSERT_EQ(slow.installers.size(), 2u);
  EXPECT_EQ(slow.installers[1].arguments, (QStringList{"-s", "-f1" + pkg + "/setup.iss"}));
  // The second item was never reached, so it is still Pending from the report reset.
  EXPECT_EQ(m_run.report.At(1).result, ItemResult::Pending);
  EXPECT_EQ(m_ended, (std::vector<std::pair<int, ItemResult>>{{0, ItemResult::Installed}}));
}

TEST_F(InstallWorkerThreadTest, PauseWhileAnInstallerRunsHoldsTheNextPackage) {
  const QString gate = m_fixture.Root() + "/gate";
  Queue(InstallFixture::Item("Tool", m_dialog, 0),
        m_fixture.Package("First.zip", {"F/", "F/setup.exe=" + m_fixture.Installer("first", Signing::Valid, gate)}));
  Queue(InstallFixture::Item("Tool", m_dialog, 1),
        m_fixture.Package("Second.zip", {"S/", "S/setup.exe=" + m_fixture.Installer("second")}));
  m_run.runSwitch.store(1);
  m_run.downloadFinished.store(1);
  Start();
  ASSERT_TRUE(m_fixture.WaitForRecord("first|start"));
  // The pause is set while the first installer is blocked, so that installer finishes but the next
  // package must wait.
  m_run.runSwitch.store(0);
  Gate(gate);
  // The pause is logged over and over while the worker is held. Three lines show that it is
  // looping in its pause and not still inside the first item.
  ASSERT_TRUE(WaitFor([this] { return m_log.Whole().count("CRidorirOzorazDlg - Pause install") >= 3; }));
  EXPECT_EQ(m_run.selection[0].Installed, 1);
  EXPECT_EQ(m_dialog.Label(InstallFixture::RowLabelId(0)).Last(), kInstalled);
  EXPECT_EQ(m_fixture.Records(), (QStringList{"first|start", "first|/s"}));
  // The second package is still in the queue, so the pause held it back.
  EXPECT_EQ(m_run.downloadedFiles.Count(), 1u);
  // Setting runSwitch back to 1 resumes the worker, which installs the second package and posts
  // its done message.
  m_run.runSwitch.store(1);
  Join();
  EXPECT_EQ(m_fixture.Records(), (QStringList{"first|start", "first|/s", "second|/s"}));
  EXPECT_EQ(m_dialog.Posted().size(), 1u);
}

}  // namespace
}  // namespace ridor
