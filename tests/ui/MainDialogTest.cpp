// The main update dialog, driven through its controls, with its catalogues
// served by the stand-in vendor service over TLS.
#include "GuiTestApp.h"
#include "MainDialogFixture.h"
#include "shell/BuildSettings.h"
#include "shell/StringTable.h"
#include "support/QtPrinters.h"
#include "ui/CRidorirOzorazDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace ridor {
namespace {

using test::Application;
using test::Device;
using test::Driver;
using test::MainDialogFixture;
using test::ScriptedRun;

class MainDialog : public MainDialogFixture {};

// The expected total: the text of string 128, then the sum with two decimals, so 9.75 gives ":
// 9.75 MB" after the label.
QString Total(double mb) { return QStringLiteral("%1: %2 MB").arg(LoadText(128)).arg(mb, 0, 'f', 2); }

TEST_F(MainDialog, OneItemIsCheckedAtTheFirstRowTopAndItsSizeIsTheTotal) {
  // Each scale gets a fresh dialog; the expected pixels are template numbers times the scale,
  // truncated, so 81 at 1.25 gives 101.
  for (double s : {1.0, 1.25, 1.5}) {
    SCOPED_TRACE(s);
    Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
    auto dialog = Open(s);
    ASSERT_EQ(dialog->RowCount(), 1);
    CButtonST* row = dialog->RowCheck(0);
    EXPECT_EQ(row->geometry(), QRect(static_cast<int>(81 * s), static_cast<int>(175 * s), static_cast<int>(436 * s),
                                     static_cast<int>(26 * s)));
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->GetCheck(), 1);
    // The row text takes its version from the file name Driver_V1.05.zip, while the tooltip shows
    // lang_version, which CatalogueEntry sets to 1.0.
    EXPECT_EQ(row->text(), QStringLiteral("Scanner Driver (V1.05)"));
    EXPECT_EQ(row->TooltipText(), QStringLiteral("Scanner Driver\nVer: 1.0"));
    // Before a run the status cell shows the package size as the catalogue gives it.
    EXPECT_EQ(dialog->RowStatus(0)->text(), QStringLiteral("7.25MB"));
    EXPECT_EQ(dialog->RowStatus(0)->geometry().left(), static_cast<int>(518 * s));
    EXPECT_EQ(dialog->RowStatus(0)->geometry().width(), static_cast<int>(296 * s));
    EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(7.25));
    EXPECT_TRUE(dialog->Item<CButtonST>(1014)->isEnabled());
    EXPECT_EQ(dialog->Item<CButtonST>(1014)->text(), LoadText(125));
    EXPECT_EQ(dialog->Item<QLabel>(1010)->text(), QStringLiteral("Durorir V100"));
    EXPECT_EQ(dialog->Item<QLabel>(1012)->text(), LoadText(123));
    // The final-view text is hidden while the rows are shown.
    EXPECT_FALSE(dialog->Item<QLabel>(1016)->isVisible());
    EXPECT_FALSE(dialog->Item<QLabel>(1008)->isVisible());
    EXPECT_EQ(dialog->Item<QLabel>(1063)->text(), QString());
  }
  // The log collects all three dialogs of the loop.
  EXPECT_TRUE(LogContent().contains(QStringLiteral("CRidorirOzorazDlg - SwitchUIMode(1)\r\n")));
}

TEST_F(MainDialog, ItsLogOpensWithTheCountryReadFirstAndLoggedBetweenTheLanguageFlagAndTheScale) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
  auto dialog = Open(1.25);
  // Each entry: "[YYYY-MM-DD, HH:MM:SS] text" and CR LF; the reader logs the
  // country it read, then the dialog's opening lines follow at once.
  const QString entry = QStringLiteral(R"(\[[^\]]+\] %1\r\n)");
  // \1 refers back to the country captured in the first line, so after the language flag the
  // dialog must log the same country, which may be empty; the pattern is unanchored, so earlier
  // log text may come before it.
  const QRegularExpression opening(entry.arg(QStringLiteral(R"(CRidorirOzorazDlg - strCountry: (\w*))")) +
                                   entry.arg(QStringLiteral(R"(CRidorirOzorazDlg - OnInitDialog\(\))")) +
                                   entry.arg(QStringLiteral("CRidorirOzorazDlg - bIsLangDE: 0")) +
                                   entry.arg(QStringLiteral(R"(CRidorirOzorazDlg - strCountry: \1)")) +
                                   entry.arg(QStringLiteral("CRidorirOzorazDlg - m_dpiZoomInRatio: 1.250000")));
  EXPECT_TRUE(opening.match(LogContent()).hasMatch()) << LogContent().toStdString();
}

TEST_F(MainDialog, TenItemsFillTheRowsPanelWithAOnePixelGapAndMoreAreCutToTen) {
  // One driver plus count − 1 applications: 10 items fill the panel, and 11 must be cut to 10.
  for (int count : {10, 11}) {
    std::vector<QByteArray> software;
    for (int i = 1; i < count; ++i) {
      software.push_back(Application(QStringLiteral("App %1").arg(i), "1MB", QStringLiteral("App%1.zip").arg(i)));
    }
    Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")}, software);
    auto dialog = Open(1.0);
    ASSERT_EQ(dialog->RowCount(), 10) << count;
    for (int r = 0; r < 10; ++r) {
      // Rows are 26 high with a one pixel gap, so row r starts at 175 + 27 r and row 9 at 418.
      EXPECT_EQ(dialog->RowCheck(r)->geometry(), QRect(81, 175 + r * 27, 436, 26)) << r;
      EXPECT_EQ(dialog->RowStatus(r)->geometry(), QRect(518, 175 + r * 27, 296, 26)) << r;
      EXPECT_EQ(dialog->RowCheck(r)->GetCheck(), r == 0 ? 1 : 0);
    }
    // 418 + 26 = 444, the lower edge of the panel.
    EXPECT_EQ(dialog->RowCheck(9)->geometry().bottom() + 1, 444);
    // No eleventh row control exists at the id after the ten starting at 1017.
    EXPECT_EQ(dialog->GetDlgItem(1017 + 10), nullptr);
  }
}

TEST_F(MainDialog, CheckingRowsKeepsTheTotalAndTheInstallButtonInStep) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")},
        {Application(QStringLiteral("Capture"), "2.5MB", QStringLiteral("Capture_2.1.zip"))});
  auto dialog = Open(1.0);
  auto* install = dialog->Item<CButtonST>(1014);
  ASSERT_EQ(dialog->RowCount(), 2);
  // Checking row 1 adds 2.5 to 7.25, giving 9.75.
  QTest::mouseClick(dialog->RowCheck(1), Qt::LeftButton);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(9.75));
  QTest::mouseClick(dialog->RowCheck(0), Qt::LeftButton);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(2.5));
  EXPECT_TRUE(install->isEnabled());
  QTest::mouseClick(dialog->RowCheck(1), Qt::LeftButton);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(0));
  EXPECT_FALSE(install->isEnabled());
  // A stray notification for an unchecked row never takes the total below 0.
  dialog->OnItemCheck(1018);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(0));
  QTest::mouseClick(dialog->RowCheck(0), Qt::LeftButton);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(7.25));
  EXPECT_TRUE(install->isEnabled());
}

TEST_F(MainDialog, UncheckingTheOnlyRowLeavesNothingToInstall) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
  auto dialog = Open(1.0);
  QTest::mouseClick(dialog->RowCheck(0), Qt::LeftButton);
  EXPECT_EQ(dialog->RowCheck(0)->GetCheck(), 0);
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(0));
  EXPECT_FALSE(dialog->Item<CButtonST>(1014)->isEnabled());
}

TEST_F(MainDialog, PauseAndResumeToggleTheButtonAndTheRunGoesOn) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")},
        {Application(QStringLiteral("Capture"), "2.5MB", QStringLiteral("Capture_2.1.zip"))});
  ScriptedRun run;  // outlives the dialog, which joins its workers
  auto dialog = Open(1.0);
  run.Attach(*dialog);
  QTest::mouseClick(dialog->RowCheck(1), Qt::LeftButton);
  auto* install = dialog->Item<CButtonST>(1014);
  // The first click starts the run and turns the button to text 135.
  QTest::mouseClick(install, Qt::LeftButton);
  EXPECT_EQ(install->text(), LoadText(135));
  ASSERT_TRUE(test::WaitUntil([&] { return run.Started() == 1; }));
  // The second click pauses: text 134 and the run switch off.
  QTest::mouseClick(install, Qt::LeftButton);
  EXPECT_EQ(install->text(), LoadText(134));
  EXPECT_EQ(dialog->Run().runSwitch.load(), 0u);
  // With the gate open while paused, only the run switch holds the worker, and it counts paused
  // turns.
  run.OpenGate();
  // Paused: the worker stays where it is.
  ASSERT_TRUE(test::WaitUntil([&] { return run.PausedTurns() > 3; }));
  EXPECT_EQ(run.Downloaded(), 0);
  // Resume turns the run switch back on instead of starting another download worker.
  QTest::mouseClick(install, Qt::LeftButton);
  EXPECT_EQ(install->text(), LoadText(135));
  EXPECT_EQ(run.Started(), 1) << "a resume starts no second run";
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }));
  // Both checked rows are downloaded, and the button then shows 137, the text the other tests
  // click as Exit.
  EXPECT_EQ(run.Downloaded(), 2);
  EXPECT_EQ(install->text(), LoadText(137));
  EXPECT_EQ(dialog->Item<QLabel>(1016)->text(), LoadText(126) + "\n\n" + LoadText(127));
  EXPECT_FALSE(dialog->AnyWorkerHeld());
}

TEST_F(MainDialog, ResetDuringARunJoinsEveryWorkerAndRestoresTheRows) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")},
        {Application(QStringLiteral("Capture"), "2.5MB", QStringLiteral("Capture_2.1.zip")),
         Application(QStringLiteral("Reader"), "1MB", QStringLiteral("Reader.zip"))});
  ScriptedRun run;  // outlives the dialog, which joins its workers
  auto dialog = Open(1.0);
  // Set before Install is clicked; the scripted workers read it only when they run.
  run.withDisplayWorkers = true;
  run.Attach(*dialog);
  // Row 2 is checked as well, so rows 0 and 2 run and row 1 stays unchecked.
  QTest::mouseClick(dialog->RowCheck(2), Qt::LeftButton);
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  // The unchecked row is hidden, the checked ones are disabled.
  EXPECT_FALSE(dialog->RowCheck(1)->isVisible());
  EXPECT_FALSE(dialog->RowStatus(1)->isVisible());
  EXPECT_FALSE(dialog->RowCheck(0)->isEnabled());
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->RowStatus(0)->text() == QStringLiteral("Downloading"); }));
  // Three display workers: two started by the download worker at the first item and one by the
  // install worker.
  ASSERT_TRUE(test::WaitUntil([&] { return run.DisplayWorkersRunning() == 3; }));

  // Reset with the gate still shut: the download worker is held in its wait loop and can end only
  // through the cancel flag.
  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);
  EXPECT_FALSE(dialog->AnyWorkerHeld());
  // Download, install and three display workers, each adding to m_ended when it ends.
  EXPECT_EQ(run.Ended(), 5) << "all five workers ended before Reset returned";
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(dialog->RowCheck(r)->isVisible()) << r;
    EXPECT_TRUE(dialog->RowCheck(r)->isEnabled()) << r;
    EXPECT_EQ(dialog->RowCheck(r)->GetCheck(), r == 0 ? 1 : 0) << r;
  }
  EXPECT_EQ(dialog->RowStatus(0)->text(), QStringLiteral("7.25MB"));
  EXPECT_EQ(dialog->RowStatus(2)->text(), QStringLiteral("1MB"));
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(7.25));
  EXPECT_EQ(dialog->Item<CButtonST>(1014)->text(), LoadText(125));
  EXPECT_EQ(dialog->Run().runSwitch.load(), 0u);
  EXPECT_EQ(dialog->SelectMode(), 1);
  const QString log = LogContent();
  int at = 0;
  // The dialog waits for its workers in this order; each search starts at the previous match, so a
  // wait that is missing or out of order fails.
  for (const char* worker : {"m_pDownloadThread", "m_pInstallThread", "m_pRunningTextThread",
                             "m_pCalculateDownloadSpeedThread", "m_pDownloadRunningTextThread"}) {
    const int next = log.indexOf(QStringLiteral("CRidorirOzorazDlg - wait for %1 done\r\n").arg(worker), at);
    EXPECT_GT(next, at) << worker << " waited for in order";
    at = next;
  }
  // No done message of the cancelled run switches the dialog afterwards.
  QTest::qWait(100);
  EXPECT_EQ(dialog->SelectMode(), 1);

  // A new run starts afresh.
  run.OpenGate();
  // The gate was opened this time, so the new run goes through to the final view.
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }));
  // Each Install click that starts a run starts a new download worker.
  EXPECT_EQ(run.Started(), 2);
}

TEST_F(MainDialog, PreviousShowsTheLastRunsRowsAndResetBringsAllBack) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")},
        {Application(QStringLiteral("Capture"), "2.5MB", QStringLiteral("Capture_2.1.zip")),
         Application(QStringLiteral("Reader"), "1MB", QStringLiteral("Reader.zip"))});
  ScriptedRun run;  // outlives the dialog, which joins its workers
  auto dialog = Open(1.0);
  // The gate is open before the run, so it goes straight to the end.
  run.OpenGate();
  run.Attach(*dialog);
  QTest::mouseClick(dialog->RowCheck(2), Qt::LeftButton);
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }));
  // The final view shows 1008 and 1009, hides 1066 and gives button 1013 text 136.
  EXPECT_TRUE(dialog->Item<QLabel>(1008)->isVisible());
  EXPECT_TRUE(dialog->Item<CPictureButton>(1009)->isVisible());
  EXPECT_FALSE(dialog->Item<CButtonST>(1066)->isVisible());
  EXPECT_EQ(dialog->Item<CButtonST>(1013)->text(), LoadText(136));
  for (int r = 0; r < 3; ++r) {
    EXPECT_FALSE(dialog->RowCheck(r)->isVisible()) << r;
  }

  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Previous
  EXPECT_EQ(dialog->SelectMode(), 1);
  // The last run's rows come back disabled and unchecked with status 133, and the unselected row 1
  // stays hidden; with nothing checked, Install is off and the total is 0.
  for (int r : {0, 2}) {
    EXPECT_TRUE(dialog->RowCheck(r)->isVisible()) << r;
    EXPECT_FALSE(dialog->RowCheck(r)->isEnabled()) << r;
    EXPECT_EQ(dialog->RowCheck(r)->GetCheck(), 0) << r;
    EXPECT_EQ(dialog->RowStatus(r)->text(), LoadText(133)) << r;
  }
  EXPECT_FALSE(dialog->RowCheck(1)->isVisible());
  EXPECT_FALSE(dialog->Item<CButtonST>(1014)->isEnabled());
  EXPECT_EQ(dialog->Item<CButtonST>(1014)->text(), LoadText(125));
  EXPECT_EQ(dialog->Item<QLabel>(1015)->text(), Total(0));

  // Reset restores every row and the default check on the first one.
  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Reset
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(dialog->RowCheck(r)->isVisible()) << r;
    EXPECT_TRUE(dialog->RowCheck(r)->isEnabled()) << r;
  }
  EXPECT_EQ(dialog->RowCheck(0)->GetCheck(), 1);
  EXPECT_TRUE(dialog->Item<CButtonST>(1014)->isEnabled());
}

TEST_F(MainDialog, ClosingAfterAFailedRunOpensTheDownloadPageOnce) {
  struct Case {
    std::int32_t status;
    int control;  // 1014 (Exit), 1007 (close), 1066 (Manually Download, after Previous)
    int pages;
  };
  // After a failed run (status 0), Exit or close opens the download page; after a successful run
  // they do not; Manually Download opens it either way.
  const Case cases[] = {{0, 1014, 1}, {0, 1007, 1}, {1, 1014, 0}, {1, 1007, 0}, {0, 1066, 1}, {1, 1066, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.control);
    // m_opened is shared by the cases, so it is cleared for each one.
    m_opened.clear();
    Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
    ScriptedRun run;  // outlives the dialog, which joins its workers
    auto dialog = Open(1.0);
    run.status = c.status;
    run.OpenGate();
    run.Attach(*dialog);
    QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }));
    EXPECT_EQ(dialog->Item<QLabel>(1016)->text(),
              c.status != 0 ? LoadText(126) + "\n\n" + LoadText(127) : LoadText(141) + "\n\n" + LoadText(138));
    if (c.control == 1066) {
      // 1066 is hidden in the final view, as the previous test checks, so the Previous view is
      // opened first.
      QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Previous
    }
    dialog->Item<QAbstractButton>(c.control)->click();
    EXPECT_FALSE(dialog->isVisible());
    // Every one of these close paths ends with IDCANCEL.
    EXPECT_EQ(dialog->result(), IDCANCEL);
    ASSERT_EQ(static_cast<int>(m_opened.size()), c.pages);
    if (c.pages == 1) {
      EXPECT_EQ(m_opened.front(), QString::fromUtf8(settings::VendorDownloadPage));
    }
  }
  // Four cases open the page, yet the shared log holds the line twice, so not every opening writes
  // it.
  EXPECT_EQ(LogContent().count(QStringLiteral("CRidorirOzorazDlg - Open official website.\r\n")), 2);
}

TEST_F(MainDialog, ManuallyDownloadDuringARunStopsTheWorkersOpensThePageAndCloses) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
  ScriptedRun run;  // outlives the dialog, which joins its workers
  auto dialog = Open(1.0);
  run.Attach(*dialog);
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  // The gate is never opened, so the download worker is still waiting when Manually Download is
  // pressed.
  ASSERT_TRUE(test::WaitUntil([&] { return run.Started() == 1; }));
  QTest::mouseClick(dialog->Item<CButtonST>(1066), Qt::LeftButton);
  EXPECT_FALSE(dialog->AnyWorkerHeld());
  // Only download and install: this run starts no display workers.
  EXPECT_EQ(run.Ended(), 2);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(m_opened, std::vector<QString>{QString::fromUtf8(settings::VendorDownloadPage)});
}

TEST_F(MainDialog, EscapeDoesNothingWhileEveryCloseRequestStopsTheRunFirst) {
  for (const char* how : {"alt+f4", "enter"}) {
    SCOPED_TRACE(how);
    Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
    ScriptedRun run;  // outlives the dialog, which joins its workers
    auto dialog = Open(1.0);
    run.Attach(*dialog);
    QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return run.Started() == 1; }));
    // Escape is ignored while the run holds its workers.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->AnyWorkerHeld());
    if (std::string(how) == "alt+f4") {
      dialog->close();
      EXPECT_EQ(dialog->result(), IDCANCEL);
    } else {
      // Focus goes to the dialog itself, so Return reaches the OK action rather than a focused
      // button.
      dialog->setFocus();
      QTest::keyClick(dialog.get(), Qt::Key_Return);
      EXPECT_EQ(dialog->result(), IDOK);
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->AnyWorkerHeld());
    EXPECT_EQ(run.Ended(), 2);
    // Neither path opens the download page, unlike a close after a failed run.
    EXPECT_TRUE(m_opened.empty());
  }
}

TEST_F(MainDialog, ACatalogueThatCannotBeFetchedEndsInTheFailedFinalView) {
  // The service answers the catalogue request with not found; the dialog reports it in a message
  // box and goes straight to the failed final view, with no rows and no Previous button.
  s_stand->SetFault(test::VendorStandIn::Fault::NotFound);
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
  auto dialog = Open(1.0);
  EXPECT_FALSE(m_boxes.Texts().isEmpty());
  EXPECT_EQ(dialog->SelectMode(), 0);
  EXPECT_EQ(dialog->RowCount(), 0);
  EXPECT_FALSE(dialog->Item<CButtonST>(1013)->isVisible());
  EXPECT_EQ(dialog->Item<QLabel>(1016)->text(), LoadText(141) + "\n\n" + LoadText(138));
  EXPECT_EQ(dialog->Item<CButtonST>(1014)->text(), LoadText(137));
  // The button now reads 137 and exits, opening the download page.
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(m_opened, std::vector<QString>{QString::fromUtf8(settings::VendorDownloadPage)});
}

TEST_F(MainDialog, NoUpdatesShowsTheLinkDialogAndEndsWithCancel) {
  // A Failed status without a result means there are no updates for the model.
  s_stand->SetCatalogue(QStringLiteral("V100"), R"({"status":"Failed","message":"Unknown model"})");
  CRidorirOzorazDlg dialog(s_stand->Transport(), Device(), QString(), 1.0);
  QString linkText;
  // The link dialog runs modally inside the main dialog's start: press its OK.
  QTimer poll;
  // Polls every 20 ms because the link dialog appears only inside DoModal, which does not return
  // until it closes; id 1 is its OK.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* link = qobject_cast<CShowLinkDlg*>(widget); link != nullptr && link->isVisible()) {
        linkText = link->Item<QLabel>(1062)->text();
        link->Item<QAbstractButton>(1)->click();
      }
    }
  });
  poll.start(20);
  // With nothing to update, DoModal ends with IDCANCEL.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(linkText, LoadText(109) + "\n\n" + LoadText(138));
  EXPECT_TRUE(LogContent().contains(QStringLiteral("CRidorirOzorazDlg - No updates available\r\n")));
}

struct FontCase {
  int id;
  int german;
  int other;
};

TEST_F(MainDialog, FontsAndTheManualDownloadWidthFollowTheInterfaceLanguage) {
  // Heights per control id at scale 1, the German one when IsLangDE holds; the applied height is
  // that times the scale, truncated, so 1010 at 1.5 gives 60 or 67.
  const std::vector<FontCase> fonts{{1008, 16, 17}, {1010, 40, 45}, {1012, 22, 25}, {1013, 13, 20},
                                    {1014, 13, 20}, {1066, 13, 20}, {1016, 26, 32}, {1063, 13, 20},
                                    {1015, 16, 22}, {1017, 16, 25}, {1037, 14, 22}};
  struct Language {
    std::uint16_t id;
    int width;
  };
  // The Manually Download button's width per language, the same at both scales.
  for (const Language& language : {Language{1033, 180}, Language{1031, 220}, Language{1036, 220}, Language{1028, 120},
                                   Language{2052, 120}, Language{3076, 180}}) {
    SCOPED_TRACE(language.id);
    SetInterfaceLanguage(language.id);
    for (double s : {1.0, 1.5}) {
      Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")});
      auto dialog = Open(s);
      for (const FontCase& f : fonts) {
        const int expected = static_cast<int>((IsLangDE() ? f.german : f.other) * s);
        EXPECT_EQ(AppliedFontHeight(dialog->GetDlgItem(f.id)), expected) << f.id << " at " << s;
        EXPECT_EQ(dialog->GetDlgItem(f.id)->font().family(), QStringLiteral("Verdana"));
      }
      for (int id : {1010, 1015}) {
        EXPECT_TRUE(dialog->GetDlgItem(id)->font().bold()) << id;
      }
      // Width and height are fixed pixels that do not follow the scale: 32 high at both 1.0 and
      // 1.5.
      EXPECT_EQ(dialog->GetDlgItem(1066)->width(), language.width);
      EXPECT_EQ(dialog->GetDlgItem(1066)->height(), 32);
      EXPECT_EQ(dialog->Item<CButtonST>(1066)->text(), LoadText(143));
    }
  }
  // Leaves the language German; the fixture's TearDown sets 1033 again.
  SetInterfaceLanguage(1031);
  EXPECT_TRUE(IsLangDE());
}

TEST_F(MainDialog, StaticsAreWhiteOnTheBackgroundAndTheButtonsAreSkinned) {
  Serve({Driver("Scanner Driver", "7.25MB", "Driver_V1.05.zip")},
        {Application(QStringLiteral("Capture"), "2.5MB", QStringLiteral("Capture_2.1.zip"))});
  auto dialog = Open(1.0);
  for (int id : {1008, 1010, 1012, 1015, 1016, 1063, 1037}) {
    auto* label = dialog->Item<QLabel>(id);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white)) << id;
    // The labels do not fill their background, so the dialog's picture shows through.
    EXPECT_FALSE(label->autoFillBackground()) << id;
  }
  for (int id : {1013, 1014, 1066, 1017}) {
    // 0xDEDEDE is the text color of each skinned button in its mouse-outside state.
    EXPECT_EQ(dialog->Item<CButtonST>(id)->GetColor(CButtonST::BTNST_COLOR_FG_OUT), QColor(0xDE, 0xDE, 0xDE)) << id;
  }
  // grab() paints each row first, so LastPaint describes a real paint; the checked row uses the In
  // icon and the unchecked one the Out icon.
  for (int r : {0, 1}) {
    (void)dialog->RowCheck(r)->grab();
    EXPECT_EQ(dialog->RowCheck(r)->LastPaint().icon, r == 0 ? CButtonST::IconSlot::In : CButtonST::IconSlot::Out);
    EXPECT_FALSE(dialog->RowCheck(r)->LastPaint().border);
    EXPECT_EQ(dialog->RowCheck(r)->LastPaint().text, QColor(0xDE, 0xDE, 0xDE));
  }
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Durorir Update"));
  EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
}  // namespace ridor
