// The device selection dialog with the real searches, run in the private test
// network (the dialog's thread joins the client namespace, so its workers do
// too) over a fake USB tree.
#include "AccessibilityProbe.h"
#include "GuiTestApp.h"
#include "download/ProgressWorkers.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/CSelectScannerDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CListBoxST.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/SkinProgressBar.h"
#include "ui/kit/WaitForWorker.h"

#include "support/FakeSysfs.h"
#include "support/LogCapture.h"
#include "support/NetnsLab.h"
#include "support/QtPrinters.h"
#include "support/ScriptedTransport.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ridor {
namespace {

using Dlg = CSelectScannerDlg;

// Each test gets its own network lab, fake USB tree and captured log. The dialog is built by Open
// and kept in m_dialog until TearDown. The class needs root, and every test is skipped without it.
class SelectScannerDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // NetnsLab creates network namespaces, so without root the test is skipped before any lab or
    // dialog exists.
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root for network namespaces";
    }
    test::EnsureGuiApp();
    InstallWorkerEndWakeup();
    // Tests compare against LoadText, so they start in language 1033; the font test switches to
    // 1031, and TearDown sets 1033 back for the tests that follow.
    SetInterfaceLanguage(1033);
    ASSERT_TRUE(m_lab.Create()) << m_lab.Error().toStdString();
    // The scope moves the test thread into the client namespace and stays entered until TearDown,
    // so every search the dialog starts runs there.
    m_client = std::make_unique<NetnsLab::ClientScope>(m_lab);
    ASSERT_TRUE(m_client->Entered());
  }
  void TearDown() override {
    // The dialog and its workers are destroyed first, while the client scope is still entered; the
    // scope is left only after that.
    m_dialog.reset();
    m_client.reset();
    SetInterfaceLanguage(1033);
  }

  void StartScanner(const std::string& reply) {
    // An empty string from StartResponder means it failed. EXPECT rather than ASSERT lets the test
    // go on and fail later on the missing row.
    EXPECT_FALSE(m_lab.StartResponder("scanner", {reply}).isEmpty()) << "the scanner stand-in did not start";
  }

  void AddUsbScanner() {
    m_usb.AddHub("usb1", 1);
    // The device carries settings::TargetVendorId, so the search takes it as a target; later
    // checks expect its row to report model V300.
    m_usb.AddDevice("1-1", settings::TargetVendorId, 0x0300, 1, 2, 3, "Durorir", "Durorir v300", "USB-1");
  }

  // Opens the dialog with short waits and a catalogue fetch that only names
  // the cache file.
  Dlg& Open(int replyWaitMs = 400) {
    // Every fetch is replaced below: a transport that answers nothing.
    Dlg::Services services = Dlg::DefaultServices(std::make_shared<test::ScriptedTransport>());
    // The USB search reads the fake sysfs tree instead of the host's.
    services.search.usb = UsbHostPaths{m_usb.Root(), m_usb.Ids()};
    services.search.ip.replyWaitMs = replyWaitMs;
    // With no retries, one address query gives up after 500 ms, which keeps failing address
    // searches short.
    services.search.ip.snmp.timeoutMs = 500;
    services.search.ip.snmp.retries = 0;
    services.search.mdns.waitMs = 400;
    services.cachePath = [](const QString& model) { return "/cache/RidorirOzoraz_" + model + ".json"; };
    // The prefetch reports success without fetching, so a USB row's catalogue path is just what
    // cachePath builds for its model.
    services.prefetch = [](const QString&, const QString&) { return true; };
    // Rows found by a typed address get their catalogue path here, under /cache/typed; the second
    // test checks that path for V100.
    services.addressFetch = [](const QString& model, QString* path) {
      *path = "/cache/typed/RidorirOzoraz_" + model + ".json";
      return true;
    };
    // The field is read at click time, so tests set m_typedAddress before clicking. An empty
    // optional acts as a cancelled address dialog, and an empty string as an empty entry.
    services.askAddress = [this](QWidget*, double) { return m_typedAddress; };
    m_dialog = std::make_unique<Dlg>(1.0, services);
    // Showing the dialog starts the first search; the first test asserts Searching() right after
    // Open.
    m_dialog->show();
    return *m_dialog;
  }

  bool Searching() const { return m_dialog->AnyWorkerRunning(); }
  // The wait needs both conditions: no worker left running and Refresh enabled again, so that
  // checks run only after the dialog has switched its controls back.
  bool WaitForSearchEnd() {
    return test::WaitUntil([this] { return !Searching() && Button(Dlg::IDC_BTN_REFRESH)->isEnabled(); },
                           std::chrono::seconds(60));
  }
  CButtonST* Button(int id) const { return m_dialog->Item<CButtonST>(id); }
  CListBoxST* List() const { return m_dialog->Item<CListBoxST>(Dlg::IDC_LIST_DEVICES); }
  bool Shown(int id) const { return m_dialog->GetDlgItem(id)->isVisible(); }
  // The whole background image is compared pixel by pixel. The tests expect picture 135 while
  // searching or listing, and 134 in no-device mode.
  bool BackgroundIs(int png) const { return m_dialog->Background().toImage() == LoadPng(png).toImage(); }

  QStringList LogLines() const { return m_log.Entries(); }

  NetnsLab m_lab;
  std::unique_ptr<NetnsLab::ClientScope> m_client;
  test::FakeSysfs m_usb;
  test::LogCapture m_log;
  std::optional<QString> m_typedAddress;
  std::unique_ptr<Dlg> m_dialog;
};

TEST_F(SelectScannerDlgTest, NoDeviceEndsInNoDeviceModeAndRefreshSearchesAgain) {
  // A broadcast wait long enough for the status text to show all three dots.
  Dlg& dialog = Open(2000);
  // Searching: list mode look, everything disabled, status animated.
  ASSERT_TRUE(Searching());
  EXPECT_TRUE(BackgroundIs(135));
  for (int id : {Dlg::IDC_BTN_OK, Dlg::IDC_BTN_CANCEL, Dlg::IDC_BTN_REFRESH, Dlg::IDC_BTN_SET_IP}) {
    EXPECT_FALSE(Button(id)->isEnabled()) << id;
  }
  EXPECT_TRUE(dialog.Item<SkinProgressBar>(Dlg::IDC_PROGRESS)->IsMarquee());
  EXPECT_FALSE(List()->IsTransparent());
  // Cancel, close and Escape are all refused while a worker runs.
  dialog.SysCommandClose();
  dialog.close();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog.isVisible());
  // The status text animates with one, two, three dots.
  auto* status = dialog.Item<QLabel>(Dlg::IDC_STATIC_STATUS);
  QStringList shown;
  // Each distinct status text is recorded until the text ends in three copies of the dot
  // character, so the one- and two-dot frames can be checked afterwards.
  EXPECT_TRUE(test::WaitUntil([&] {
    if (shown.isEmpty() || shown.back() != status->text()) {
      shown << status->text();
    }
    return status->text().endsWith(QString(3, QChar(0xFF0E)));
  }));
  const QString usb = LoadText(121);
  // Either of two base texts passes. The test does not fix which of them is on screen when the
  // one- and two-dot frames appear.
  EXPECT_TRUE(shown.contains(AnimatedText(usb, 1)) || shown.contains(AnimatedText(LoadText(122), 1)))
      << shown.join('|').toStdString();
  EXPECT_TRUE(shown.contains(AnimatedText(usb, 2)) || shown.contains(AnimatedText(LoadText(122), 2)))
      << shown.join('|').toStdString();

  ASSERT_TRUE(WaitForSearchEnd());
  EXPECT_TRUE(BackgroundIs(134));
  EXPECT_TRUE(Shown(Dlg::IDC_STATIC_NOTICE));
  EXPECT_EQ(dialog.Item<QLabel>(Dlg::IDC_STATIC_NOTICE)->text(), LoadText(116));
  EXPECT_FALSE(Shown(Dlg::IDC_BTN_OK));
  EXPECT_FALSE(Shown(Dlg::IDC_LIST_DEVICES));
  EXPECT_TRUE(Shown(Dlg::IDC_BTN_REFRESH));
  EXPECT_TRUE(Shown(Dlg::IDC_BTN_SET_IP));
  EXPECT_FALSE(Shown(Dlg::IDC_STATIC_STATUS));
  EXPECT_FALSE(Shown(Dlg::IDC_PROGRESS));
  EXPECT_TRUE(List()->IsTransparent());

  // Refresh: list mode at once, then back to no-device mode.
  QTest::mouseClick(Button(Dlg::IDC_BTN_REFRESH), Qt::LeftButton);
  EXPECT_TRUE(Searching());
  EXPECT_TRUE(BackgroundIs(135));
  EXPECT_FALSE(Shown(Dlg::IDC_STATIC_NOTICE));
  EXPECT_TRUE(Shown(Dlg::IDC_LIST_DEVICES));
  ASSERT_TRUE(WaitForSearchEnd());
  EXPECT_TRUE(Shown(Dlg::IDC_STATIC_NOTICE));

  // An address search from no-device mode that finds nothing returns there.
  m_typedAddress = QStringLiteral("10.213.0.2");
  QTest::mouseClick(Button(Dlg::IDC_BTN_SET_IP), Qt::LeftButton);
  EXPECT_FALSE(Shown(Dlg::IDC_STATIC_NOTICE));
  ASSERT_TRUE(WaitForSearchEnd());
  EXPECT_TRUE(Shown(Dlg::IDC_STATIC_NOTICE));
  EXPECT_EQ(List()->count(), 0);

  // Escape still does nothing; Cancel ends the dialog now.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  QTest::mouseClick(Button(Dlg::IDC_BTN_CANCEL), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // Once no worker runs, Cancel ends the dialog with IDCANCEL, while Escape is still ignored.
  EXPECT_EQ(dialog.result(), IDCANCEL);

  // The done handler joins in its fixed order.
  const QStringList log = LogLines();
  const QStringList order = {
      "CSelectScannerDlg - UpdateDeviceListDone In",
      "CSelectScannerDlg - wait for m_pUpdateDeviceListThread done",
      "CSelectScannerDlg - wait for m_pDownloadJsonInAdvanceThread done",
      "CSelectScannerDlg - wait for m_pRunningTextThread done",
      "CSelectScannerDlg - InitListBox()",
      "CSelectScannerDlg - SwitchUI(0)",
      "CSelectScannerDlg - UpdateDeviceListDone Out",
  };
  // Each line is searched for from just after the previous match. A missing line gives -1, which
  // fails EXPECT_GE; from is then left unchanged so the lines after it are still checked. For
  // example, if the second line is missing, the third is searched for from where the second search
  // began.
  qsizetype from = 0;
  for (const QString& line : order) {
    const qsizetype at = log.indexOf(line, from);
    EXPECT_GE(at, from) << line.toStdString();
    from = at < 0 ? from : at + 1;
  }
  // The running-text thread's start is only checked for presence, because its place among the
  // joins is not fixed.
  EXPECT_TRUE(log.contains("CSelectScannerDlg - RunningTextThreadProc In"));
  EXPECT_TRUE(log.contains("CSelectScannerDlg - OnDestroy()"));
}

TEST_F(SelectScannerDlgTest, AddressSearchAddsTheNetworkRowAndOkHandsItOver) {
  AddUsbScanner();
  Dlg& dialog = Open();
  ASSERT_TRUE(WaitForSearchEnd());
  // The USB scanner is the only row, and it is selected by default, so OK is shown.
  ASSERT_EQ(List()->count(), 1);
  EXPECT_EQ(List()->GetCurSel(), 0);
  EXPECT_TRUE(Shown(Dlg::IDC_BTN_OK));

  // The scanner answers only now, so the full search did not list it.
  StartScanner(QString::asprintf("fixed:%04X:V100:NET-1:10.213.0.2", settings::TargetVendorId).toStdString());
  m_typedAddress = QStringLiteral("10.213.0.2");
  QTest::mouseClick(Button(Dlg::IDC_BTN_SET_IP), Qt::LeftButton);
  // While the address search runs, the selection is cleared and OK is disabled.
  EXPECT_EQ(List()->GetCurSel(), -1) << "no selection shown while searching";
  EXPECT_FALSE(Button(Dlg::IDC_BTN_OK)->isEnabled());
  ASSERT_TRUE(WaitForSearchEnd());
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), "Durorir V100 (10.213.0.2)");
  // Image index 1 marks a network row; the font test checks that the USB row has 0.
  EXPECT_EQ(List()->item(1)->data(CListBoxST::kItemDataImage).toInt(), 1);
  EXPECT_EQ(List()->GetCurSel(), 1);
  EXPECT_EQ(dialog.CurSel(), 1);

  // The user picks the USB row; a search that finds nothing (the address is
  // listed already) keeps that choice.
  List()->setCurrentRow(0);
  QTest::mouseClick(Button(Dlg::IDC_BTN_SET_IP), Qt::LeftButton);
  ASSERT_TRUE(WaitForSearchEnd());
  EXPECT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->GetCurSel(), 0);
  EXPECT_EQ(dialog.CurSel(), 0);

  // An empty address or a cancelled address dialog starts nothing.
  for (const std::optional<QString>& typed : {std::optional<QString>(QString()), std::optional<QString>()}) {
    m_typedAddress = typed;
    QTest::mouseClick(Button(Dlg::IDC_BTN_SET_IP), Qt::LeftButton);
    EXPECT_FALSE(Searching());
    EXPECT_TRUE(Button(Dlg::IDC_BTN_OK)->isEnabled());
  }

  List()->setCurrentRow(1);
  QTest::mouseClick(Button(Dlg::IDC_BTN_OK), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), IDOK);
  DeviceInfo chosen;
  // The device is filled through the out parameter. Its JsonPath comes from addressFetch because
  // the row was found by a typed address.
  dialog.GetSelectedDevice(chosen);
  EXPECT_EQ(chosen.Model.str(), "V100");
  EXPECT_EQ(chosen.IP.str(), "10.213.0.2");
  EXPECT_EQ(chosen.ConnectType, ConnectNetworkScanner);
  EXPECT_EQ(chosen.JsonPath.str(), "/cache/typed/RidorirOzoraz_V100.json");
  EXPECT_TRUE(LogLines().contains("CSelectScannerDlg - Durorir V100 (10.213.0.2)"));
}

TEST_F(SelectScannerDlgTest, UsbRowWithItsPrefetchedCatalogueAndTheFontsOfEachLanguage) {
  AddUsbScanner();
  // Each control's expected font height, one for German (1031) and one for every other language.
  struct FontCase {
    int id;
    int german;
    int other;
  };
  const FontCase fonts[] = {
      {Dlg::IDC_LIST_DEVICES, 18, 20}, {Dlg::IDC_STATIC_HEADING, 18, 24}, {Dlg::IDC_STATIC_NOTICE, 26, 28},
      {Dlg::IDC_STATIC_TITLE, 16, 17}, {Dlg::IDC_BTN_OK, 13, 18},         {Dlg::IDC_BTN_CANCEL, 13, 18},
      {Dlg::IDC_BTN_REFRESH, 13, 18},  {Dlg::IDC_BTN_SET_IP, 13, 18},     {Dlg::IDC_STATIC_STATUS, 16, 16}};
  for (const std::uint16_t language : {1031, 1033}) {
    SetInterfaceLanguage(language);
    // Open replaces m_dialog, so the previous language's dialog is destroyed before the new one
    // searches.
    Dlg& dialog = Open();
    ASSERT_TRUE(WaitForSearchEnd());
    for (const FontCase& f : fonts) {
      EXPECT_EQ(AppliedFontHeight(dialog.GetDlgItem(f.id)), language == 1031 ? f.german : f.other)
          << f.id << " in " << language;
    }
    EXPECT_EQ(Button(Dlg::IDC_BTN_REFRESH)->text(), LoadText(120));
    ASSERT_EQ(List()->count(), 1);
    EXPECT_EQ(List()->item(0)->data(CListBoxST::kItemDataImage).toInt(), 0);
    // Return accepts the dialog with the selected USB row, as OK would.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), IDOK);
    DeviceInfo chosen;
    dialog.GetSelectedDevice(chosen);
    EXPECT_EQ(chosen.ConnectType, ConnectUsb);
    EXPECT_EQ(chosen.Model.str(), "V300");
    // The path is what cachePath builds, because the prefetch reported success.
    EXPECT_EQ(chosen.JsonPath.str(), "/cache/RidorirOzoraz_V300.json");
  }
}

TEST_F(SelectScannerDlgTest, ScreenReadersHearTheSearchAndEachRowsConnectionAndTabFollowsTheLayout) {
  AddUsbScanner();
  // Here the responder runs before Open, so the full search lists the network row next to the USB
  // one.
  StartScanner(QString::asprintf("fixed:%04X:V100:NET-1:10.213.0.2", settings::TargetVendorId).toStdString());
  Dlg& dialog = Open();
  // While searching, the progress bar's accessible name is status text 121.
  EXPECT_EQ(test::Accessible(dialog.GetDlgItem(Dlg::IDC_PROGRESS))->text(QAccessible::Name), LoadText(121));
  ASSERT_TRUE(WaitForSearchEnd());
  EXPECT_EQ(test::Accessible(&dialog)->text(QAccessible::Name), LoadText(117));
  EXPECT_EQ(test::Accessible(List()->verticalScrollBar())->text(QAccessible::Name), LoadText(115));

  QStringList rows;
  QAccessibleInterface* list = test::Accessible(List());
  // Only ListItem children are collected, since the list's accessible children are not limited to
  // rows.
  for (int i = 0; i < list->childCount(); ++i) {
    if (list->child(i)->role() == QAccessible::ListItem) {
      rows << list->child(i)->text(QAccessible::Name);
    }
  }
  // The USB row is announced with its connection type appended; the network row is announced with
  // its address.
  EXPECT_EQ(rows, (QStringList{"Durorir V300, USB", "Durorir V100 (10.213.0.2)"}));

  List()->setFocus(Qt::OtherFocusReason);
  // Five tab steps from the list pass through the four buttons and land back on the list, which
  // shows the order is a closed cycle.
  EXPECT_EQ(test::TabWalk(&dialog, 5),
            (std::vector<QWidget*>{Button(Dlg::IDC_BTN_SET_IP), Button(Dlg::IDC_BTN_REFRESH), Button(Dlg::IDC_BTN_OK),
                                   Button(Dlg::IDC_BTN_CANCEL), List()}));
}

}  // namespace
}  // namespace ridor
