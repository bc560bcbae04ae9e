// Whole updates on the main dialog: the real download engine against the
// stand-in vendor service over TLS, the real install worker with signed
// recording installers.
#include "GuiTestApp.h"
#include "MainDialogFixture.h"
#include "install/InstallEnvironment.h"
#include "install/InstallFixture.h"
#include "install/InstallThreadProc.h"
#include "shell/StringTable.h"
#include "support/QtPrinters.h"
#include "ui/kit/CButtonST.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace ridor {
namespace {

using test::Application;

// Real downloads and the real install worker; m_installers supplies the recording installers, the
// package builder and the install environment.
class MainDialogRun : public test::MainDialogFixture {
 protected:
  // The driver package: one top folder with setup.exe and both answer files.
  QByteArray DriverPackage() {
    // Both answer files get the same plain text; the test checks only which files the installer
    // was given.
    const QString plain = m_installers.PlainFile("[InstallShield Silent]\n");
    // "Drv/" is a folder entry, so the package has one top folder holding setup.exe and both .iss
    // files.
    const QString path =
        m_installers.Package(QStringLiteral("V100_Driver_V1.05.zip"),
                             {QStringLiteral("Drv/"), "Drv/setup.exe=" + m_installers.Installer("setup"),
                              "Drv/uninstall.iss=" + plain, "Drv/setup.iss=" + plain});
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The dialog for the device with the real engine (the dialog's default)
  // and the real install worker in the fixture's environment.
  std::unique_ptr<CRidorirOzorazDlg> OpenForRun() {
    auto dialog = Open(1.0);
    // Only the workers are replaced after Open; the download routine is the dialog's default one,
    // using the same transport.
    dialog->SetRunWorkers(DefaultDownloadRoutine(s_stand->Transport(), nullptr),
                          [this](UpdateRun& run) { InstallThreadProc(run, m_environment); });
    return dialog;
  }

  test::InstallFixture m_installers;
  // Initialized after m_installers, which is declared first, so Environment() reads a constructed
  // fixture.
  InstallEnvironment m_environment = m_installers.Environment();
};

TEST_F(MainDialogRun, TheCheckedDriverIsDownloadedInstalledAndTheFinalViewSaysSo) {
  ASSERT_TRUE(m_installers.Ok());
  // The catalogue's URL answers with a redirect to the package path, so the download must follow
  // it; the log checks below expect both the 302 and the target.
  s_stand->SetAnswer("/get/driver", 302, "https://downloads.durorir.example/pkg/V100_Driver_V1.05.zip");
  s_stand->SetPackage("/pkg/V100_Driver_V1.05.zip", {DriverPackage()});
  // Written out rather than built with Driver(), because that helper points the URL straight at
  // the package and fixes lang_version at 1.0.
  const QByteArray driver =
      QByteArray(R"({"os_support":"Windows 11","display_name":"V100 Scanner Driver","package_size":"1MB",)"
                 R"("download_url":"https://downloads.durorir.example/get/driver","lang_version":"1.05",)"
                 R"("file_name":"V100_Driver_V1.05.zip"})");
  Serve({driver}, {Application(QStringLiteral("Capture"), "2MB", QStringLiteral("Capture_2.1.zip")),
                   Application(QStringLiteral("Reader"), "3MB", QStringLiteral("Reader_3.0.zip"))});
  auto dialog = OpenForRun();
  ASSERT_EQ(dialog->RowCount(), 3);
  // Only the first row, the driver, starts checked, so neither application is downloaded.
  EXPECT_EQ(dialog->RowCheck(0)->GetCheck(), 1);
  EXPECT_EQ(dialog->RowCheck(1)->GetCheck(), 0);

  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  // Real download and install work, so the wait is longer than the default.
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }, std::chrono::seconds(120)));
  EXPECT_EQ(dialog->FinallyDownloadStatus(), 1);
  EXPECT_EQ(dialog->Item<QLabel>(1016)->text(), LoadText(126) + "\n\n" + LoadText(127));
  EXPECT_FALSE(dialog->AnyWorkerHeld());

  const QString pkg = m_installers.WorkingFolder() + QStringLiteral("/V100_Driver_V1.05/Drv");
  // setup runs twice, first with the uninstall answer file and then with the setup one, both in
  // the Drv folder unpacked under the working folder.
  EXPECT_EQ(m_installers.Records(),
            (QStringList{"setup|-s|-f1" + pkg + "/uninstall.iss", "setup|-s|-f1" + pkg + "/setup.iss"}));
  // The downloaded zip stays in its folder under TMPDIR, which the fixture points at m_temp.
  EXPECT_TRUE(QFile::exists(m_temp.filePath(QStringLiteral("RidorirOzoraz/V100_Driver_V1.05.zip"))));

  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Previous
  EXPECT_TRUE(dialog->RowCheck(0)->isVisible());
  EXPECT_FALSE(dialog->RowCheck(1)->isVisible());
  EXPECT_EQ(dialog->RowStatus(0)->text(), LoadText(133));
  EXPECT_EQ(dialog->Run().selection.front().Installed, 1);
  const QString log = LogContent();
  EXPECT_TRUE(log.contains(QStringLiteral("HTTP Status Code: 302")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("pszRedirectUrl: https://downloads.durorir.example/pkg/V100_Driver_V1.05.zip")));
  EXPECT_TRUE(log.contains(QStringLiteral("Download Success")));
  EXPECT_TRUE(log.contains(QStringLiteral("CRidorirOzorazDlg - m_bFinallyDownloadStatus = 1\r\n")));
}

TEST_F(MainDialogRun, ADownloadThatFailsShowsDownloadFailedInTheRowAndTheFinalView) {
  ASSERT_TRUE(m_installers.Ok());
  // The catalogue URL answers 404, so the download fails and no installer runs.
  s_stand->SetAnswer("/get/missing", 404);
  const QByteArray driver =
      QByteArray(R"({"os_support":"Windows 11","display_name":"V100 Scanner Driver","package_size":"1MB",)"
                 R"("download_url":"https://downloads.durorir.example/get/missing","lang_version":"1.05",)"
                 R"("file_name":"V100_Driver_V1.05.zip"})");
  Serve({driver});
  auto dialog = OpenForRun();
  QTest::mouseClick(dialog->Item<CButtonST>(1014), Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }, std::chrono::seconds(120)));
  EXPECT_EQ(dialog->FinallyDownloadStatus(), 0);
  // Status 0 gives the failed texts 141 and 138 instead of 126 and 127.
  EXPECT_EQ(dialog->Item<QLabel>(1016)->text(), LoadText(141) + "\n\n" + LoadText(138));
  EXPECT_TRUE(m_installers.Records().isEmpty());
  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Previous
  EXPECT_EQ(dialog->RowStatus(0)->text(), LoadText(141));
  // Button 1013 first shows Previous, then Reset.
  QTest::mouseClick(dialog->Item<CButtonST>(1013), Qt::LeftButton);  // Reset
  dialog->Item<CButtonST>(1014)->click();                            // Install again, then Exit after it
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }, std::chrono::seconds(120)));
  dialog->Item<CButtonST>(1014)->click();  // Exit
  // Exit after the second failed run opens the download page, once.
  EXPECT_EQ(m_opened.size(), 1u);
}

}  // namespace
}  // namespace ridor
