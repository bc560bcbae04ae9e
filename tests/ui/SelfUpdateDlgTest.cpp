// The self-update dialog end to end: its workers against the vendor's
// stand-in (real TLS on loopback), builds signed with a PKI made for the run.
#include "GuiTestApp.h"
#include "shell/StringTable.h"
#include "support/LogCapture.h"
#include "support/RecordingMessageBoxes.h"
#include "support/SelfUpdateWorld.h"
#include "support/VendorStandIn.h"
#include "ui/CSelfUpdateDlg.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/SkinProgressBar.h"
#include "ui/kit/WaitForWorker.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <atomic>

namespace ridor {
namespace {

using test::VendorStandIn;

// Download URLs in the offers start with this prefix, and m_strDownloadUrl is expected to be kCdn
// plus the file part.
const QString kCdn = QStringLiteral("https://cdn.durorir.example/files/");

// Records every text control 1057 paints, so that the animation's frames
// can be checked after the dialog has ended.
class PaintedTexts : public QObject {
 public:
  explicit PaintedTexts(QLabel* label) : m_label(label) { label->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A text is appended only when it differs from the last one recorded, so repeated paints of
    // the same frame count once. Returning false lets the paint go on.
    if (watched == m_label && event->type() == QEvent::Paint && (texts.isEmpty() || texts.back() != m_label->text())) {
      texts << m_label->text();
    }
    return false;
  }
  QStringList texts;

 private:
  QLabel* m_label;
};

// One PKI is shared by every test in the suite. Each test has its own world, message box recorder
// and log capture, and MakeDialog hooks a new PaintedTexts to every dialog.
class SelfUpdateDlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnsureGuiApp();
    InstallWorkerEndWakeup();
    // The keys live for the whole suite and are deleted in TearDownTestSuite.
    s_keys = new test::PublisherKeys();
  }
  static void TearDownTestSuite() { delete s_keys; }

  void SetUp() override {
    ASSERT_TRUE(s_keys->Ok());
    ASSERT_TRUE(m_world.Ok());
    SetInterfaceLanguage(1033);
    // m_running becomes part of the installer trust in MakeDialog. A test that re-makes it must do
    // so before MakeDialog.
    m_running = Program("running", true);
  }

  // A small program, signed by the publisher when asked, that records the
  // version a build of its own carries (newer than the running 1.0.0.17
  // unless told); returns its path.
  QString Program(const QString& name, bool signedByPublisher, const QByteArray& recorded = "1.0.0.18") {
    // The program's content is its name followed by a version marker. An empty recorded value
    // leaves the marker with no version, which is the "recording no version" case.
    const QByteArray text = name.toUtf8() + " RidorirOzorazFileVersion=" + recorded;
    // An unsigned program is written with a default-constructed SigningKey.
    EXPECT_FALSE(m_world.WriteProgram(name, signedByPublisher ? s_keys->publisher : SigningKey{}, text).isEmpty());
    return m_world.Path(name);
  }

  static QByteArray Read(const QString& path) { return test::SelfUpdateWorld::Read(path); }

  void Offer(const QString& model, const QByteArray& installers) { m_world.Offer(model, installers); }

  // A dialog as the start-up makes it, with the test's firewall step and trust.
  std::unique_ptr<CSelfUpdateDlg> MakeDialog(const QString& model) {
    auto dialog = std::make_unique<CSelfUpdateDlg>(m_world.Vendor().Transport(), 1.0);
    dialog->SetModelName(model);
    // The firewall step does nothing here; the close test replaces it with one that blocks.
    dialog->SetFirewallStep([](const char*) {});
    // Downloads are judged against m_running and the run's PKI. When m_running is unsigned, even a
    // signed newer build is rejected, as the failure cases show.
    dialog->SetInstallerTrust({m_running, s_keys->pki.Trust()});
    // The recorder is attached before DoModal so it sees every frame. It is replaced on each
    // MakeDialog.
    m_painted = std::make_unique<PaintedTexts>(dialog->Item<QLabel>(CSelfUpdateDlg::IDC_STATIC_STATUS));
    return dialog;
  }

  static QString Text(const CSelfUpdateDlg& dialog, int id) { return dialog.Item<QLabel>(id)->text(); }

  static inline test::PublisherKeys* s_keys = nullptr;

  test::RecordingMessageBoxes m_boxes;
  test::LogCapture m_log;
  test::SelfUpdateWorld m_world;
  QString m_running;
  std::unique_ptr<PaintedTexts> m_painted;
};

TEST_F(SelfUpdateDlgTest, NoNewerWindowsBuildClosesWithNoUpdates) {
  Offer("V100", R"([{"title":"Mac","version":"9.9.9.9","download_url":"https://cdn.durorir.example/files/mac"},
                    {"title":"Windows","version":"1.0.0.17","download_url":"https://cdn.durorir.example/files/win"}])");
  auto dialog = MakeDialog("V100");
  // DoModal returns IDOK here; every case in this file that ends on its own, whether update, none
  // or failure, ends with IDOK.
  EXPECT_EQ(dialog->DoModal(), IDOK);
  EXPECT_FALSE(dialog->m_bUpdateReady);
  EXPECT_TRUE(dialog->m_strInstallerFilePath.isEmpty());
  EXPECT_TRUE(dialog->m_strDownloadUrl.isEmpty());
  EXPECT_EQ(dialog->m_strJsonFilePath, m_world.WorkingFile("RidorirOzoraz_V100.json"));
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_CURRENT_VERSION), "Current Version: 1.0.0.17");
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_LATEST_VERSION), "Latest Version: 1.0.0.17");
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_STATUS), "No updates available.");
  EXPECT_EQ(dialog->Item<SkinProgressBar>(CSelfUpdateDlg::IDC_PROGRESS)->value(), 100);
  EXPECT_TRUE(m_boxes.Texts().isEmpty());
  // Only the catalogue was asked for; nothing was downloaded.
  EXPECT_EQ(m_world.Vendor().Server().Requests().size(), 1u);
  // The animation ran with ASCII dots before the end.
  EXPECT_TRUE(m_painted->texts.contains("Checking for updates.  ")) << m_painted->texts.join('|').toStdString();
  const QString log = m_log.Whole();
  EXPECT_TRUE(log.contains("CSelfUpdateDlg - OnInitDialog()"));
  EXPECT_TRUE(log.contains("CSelfUpdateDlg - Current Version: 1.0.0.17"));
  EXPECT_TRUE(log.contains("CSelfUpdateDlg - OnDestroy()"));
}

TEST_F(SelfUpdateDlgTest, EmptyListNoModelAndErrorPages) {
  struct Case {
    const char* name;
    QString model;   // set on the dialog; empty: none known
    QString asked;   // the model the catalogue is fetched for
    bool errorPage;  // the service answers 404 with HTML
    QString status;
    QStringList boxes;
  };
  // With no model set, the catalogue is fetched for ABC123456. A 404 HTML answer ends in "Update
  // failed" with one message box.
  const Case cases[] = {
      {"empty list", "V100", "V100", false, "No updates available.", {}},
      {"no model known", "", "ABC123456", false, "No updates available.", {}},
      {"HTML error page", "V100", "V100", true, "Update failed", {"Failed to read json file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Offer(c.asked, "[]");
    // The fault is set on every pass, so a 404 from one case cannot carry into the next.
    m_world.Vendor().SetFault(c.errorPage ? VendorStandIn::Fault::NotFound : VendorStandIn::Fault::None);
    // Counts are taken before each dialog, so only the boxes and requests of that case are
    // compared.
    const qsizetype boxesBefore = m_boxes.Texts().size();
    const std::size_t requestsBefore = m_world.Vendor().Server().Requests().size();
    auto dialog = MakeDialog(c.model);
    EXPECT_EQ(dialog->DoModal(), IDOK);
    EXPECT_FALSE(dialog->m_bUpdateReady);
    EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_STATUS), c.status);
    // When the list is empty or unreadable, the latest-version label keeps its "(Checking...)"
    // text.
    EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_LATEST_VERSION), "Latest Version: (Checking...)");
    EXPECT_EQ(m_boxes.Texts().mid(boxesBefore), c.boxes);
    const auto requests = m_world.Vendor().Server().Requests();
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_TRUE(QString::fromStdString(requests.back().target)
                    .startsWith("/en/wp-json/rerudu/wpdm/installer/" + c.asked + "?api_key="));
    // The path is kept even when the check failed.
    EXPECT_EQ(dialog->m_strJsonFilePath, m_world.WorkingFile("RidorirOzoraz_" + c.asked + ".json"));
  }
}

TEST_F(SelfUpdateDlgTest, ANewerBuildOfTheSamePublisherIsDownloadedVerifiedAndReady) {
  const QByteArray build = Read(Program("build", true));
  // old.exe is on the shelf, but its entry is not newer; the loop at the end checks it is never
  // requested.
  m_world.Shelf().Put("old.exe", Read(Program("old", true)));
  m_world.Shelf().Put("RidorirOzoraz.exe", build);
  // The first Windows entry is not newer, the second is.
  Offer("V100", R"([{"title":"Windows","version":"1.0","download_url":"https://cdn.durorir.example/files/old.exe"},
                    {"title":"Windows","version":"1.0.0.18",
                     "download_url":"https://cdn.durorir.example/files/RidorirOzoraz.exe?slow=1"}])");
  auto dialog = MakeDialog("V100");
  EXPECT_EQ(dialog->DoModal(), IDOK);
  EXPECT_TRUE(dialog->m_bUpdateReady);
  // The installer is saved under the working file RidorirOzoraz.exe, the URL's query dropped, with
  // its execute bit set.
  const QString target = m_world.WorkingFile("RidorirOzoraz.exe");
  EXPECT_EQ(dialog->m_strInstallerFilePath, target);
  EXPECT_EQ(Read(target), build);
  EXPECT_TRUE(QFileInfo(target).isExecutable());
  EXPECT_EQ(dialog->m_strDownloadUrl, kCdn + "RidorirOzoraz.exe?slow=1");
  EXPECT_EQ(dialog->m_latestVersion, (VersionNumbers{1, 0, 0, 18}));
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_LATEST_VERSION), "Latest Version: 1.0.0.18");
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_STATUS), "Downloaded");
  EXPECT_EQ(dialog->Item<SkinProgressBar>(CSelfUpdateDlg::IDC_PROGRESS)->value(), 100);
  // A screen reader gets the bar by what it measures and the status without
  // its dots.
  EXPECT_EQ(dialog->GetDlgItem(CSelfUpdateDlg::IDC_PROGRESS)->accessibleName(), LoadText(108));
  EXPECT_EQ(dialog->GetDlgItem(CSelfUpdateDlg::IDC_STATIC_STATUS)->accessibleName(), LoadText(111));
  EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join('|').toStdString();
  // While the server held the answer back, the status animated "Downloading".
  EXPECT_TRUE(m_painted->texts.contains("Downloading.  ") || m_painted->texts.contains("Downloading.. ") ||
              m_painted->texts.contains("Downloading..."))
      << m_painted->texts.join('|').toStdString();
  for (const auto& request : m_world.Vendor().Server().Requests()) {
    EXPECT_NE(request.target, "/files/old.exe");
  }
}

TEST_F(SelfUpdateDlgTest, BuildsThatMayNotRunEndAsUpdateFailed) {
  // Each build here is rejected at some step even though every catalogue below announces version
  // 2.
  m_world.Shelf().Put("unsigned.exe", Read(Program("unsigned", false)));
  m_world.Shelf().Put("RidorirOzoraz.exe", Read(Program("build", true)));
  // Signed builds that a catalogue announces as newer but that are not.
  m_world.Shelf().Put("same.exe", Read(Program("same", true, "1.0.0.17")));
  m_world.Shelf().Put("older.exe", Read(Program("older", true, "1.0.0.9")));
  m_world.Shelf().Put("unrecorded.exe", Read(Program("unrecorded", true, "")));
  const struct {
    const char* name;
    const char* file;
    bool runningSigned;
    QStringList boxes;
  } cases[] = {
      {"unsigned build", "unsigned.exe", true, {}},
      {"signed build of the running version", "same.exe", true, {}},
      {"signed older build", "older.exe", true, {}},
      {"signed build recording no version", "unrecorded.exe", true, {}},
      {"running build unsigned", "RidorirOzoraz.exe", false, {}},
      {"no Content-Length", "RidorirOzoraz.exe?nolength=1", true, {"ERROR: FileSize == 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The running program is re-made in each case so that its signed state follows the case; this
    // must happen before MakeDialog reads it.
    m_running = Program("running", c.runningSigned);
    Offer("V100",
          QByteArray(R"([{"title":"Windows","version":"2","download_url":")") + kCdn.toUtf8() + c.file + R"("}])");
    const qsizetype boxesBefore = m_boxes.Texts().size();
    auto dialog = MakeDialog("V100");
    EXPECT_EQ(dialog->DoModal(), IDOK);
    EXPECT_FALSE(dialog->m_bUpdateReady);
    EXPECT_TRUE(dialog->m_strInstallerFilePath.isEmpty());
    EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_STATUS), "Update failed");
    EXPECT_EQ(m_boxes.Texts().mid(boxesBefore), c.boxes);
  }
  // These log lines are checked after the loop, since they come from different cases: the unsigned
  // build and the older build.
  EXPECT_TRUE(m_log.Whole().contains("CSelfUpdateDlg - downloaded installer rejected, not handed over"));
  EXPECT_TRUE(
      m_log.Whole().contains("CSelfUpdateDlg - downloaded file records version 1.0.0.9, not newer than 1.0.0.17"));
}

TEST_F(SelfUpdateDlgTest, CloseEscapeAndEnterAreRefusedWhileTheCheckRuns) {
  Offer("V100", "[]");
  auto dialog = MakeDialog("V100");
  // The fetch worker waits in its firewall step until the test lets it go.
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  // This step replaces the no-op from MakeDialog. It holds the fetch worker, polling every 5 ms,
  // until release is set.
  dialog->SetFirewallStep([&](const char*) {
    entered = true;
    while (!release) {
      QThread::msleep(5);
    }
  });
  bool visibleAfterClose = false;
  bool visibleAfterKeys = false;
  // A zero timer fires inside DoModal's event loop. It waits for the worker to reach the step,
  // then tries close, Escape, Return and reject; after each attempt the dialog must still be
  // visible. Only then does it let the worker go.
  QTimer::singleShot(0, dialog.get(), [&] {
    ASSERT_TRUE(test::WaitUntil([&] { return entered.load(); }));
    dialog->close();
    visibleAfterClose = dialog->isVisible();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    dialog->reject();
    visibleAfterKeys = dialog->isVisible();
    release = true;
  });
  EXPECT_EQ(dialog->DoModal(), IDOK);
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_TRUE(visibleAfterKeys);
  // After release, the empty catalogue ends the check with "No updates available."
  EXPECT_EQ(Text(*dialog, CSelfUpdateDlg::IDC_STATIC_STATUS), "No updates available.");
}

TEST_F(SelfUpdateDlgTest, LayoutAndFontsFollowTheTemplate) {
  for (const std::uint16_t language : {1033, 1031}) {
    SetInterfaceLanguage(language);
    const bool german = language == 1031;
    // This dialog is built at scale 1.5, so an expected font height is the template value times
    // 1.5, truncated. For example, 16 becomes 24.
    CSelfUpdateDlg dialog(m_world.Vendor().Transport(), 1.5);
    const DialogUnits& units = dialog.Units();
    // The size and every rectangle are given in dialog units and converted through the dialog's
    // own Units.
    EXPECT_EQ(dialog.size(), QSize(units.X(475), units.Y(119)));
    const struct {
      int id;
      int x, y, w, h;
      int font;
    } controls[] = {
        {CSelfUpdateDlg::IDC_STATIC_STATUS, 0, 41, 475, 32, german ? 20 : 24},
        {CSelfUpdateDlg::IDC_PROGRESS, 24, 81, 426, 14, 0},
        {CSelfUpdateDlg::IDC_STATIC_CURRENT_VERSION, 0, 102, 201, 12, german ? 14 : 16},
        {CSelfUpdateDlg::IDC_STATIC_LATEST_VERSION, 274, 102, 201, 12, german ? 14 : 16},
        {CSelfUpdateDlg::IDC_BTN_CLOSE, 458, 6, 16, 14, 0},
    };
    // The step is set before show(), because show() starts the check.
    dialog.SetFirewallStep([](const char*) {});
    dialog.show();  // initialises and starts the check, which fails against no catalogue
    for (const auto& c : controls) {
      QWidget* control = dialog.GetDlgItem(c.id);
      ASSERT_NE(control, nullptr) << c.id;
      EXPECT_EQ(control->geometry(), units.Rect(c.x, c.y, c.w, c.h)) << c.id;
      // A font of 0 means no font check, which is the case for the progress bar and the close
      // button.
      if (c.font != 0) {
        EXPECT_EQ(AppliedFontHeight(control), static_cast<int>(c.font * 1.5)) << c.id;
      }
    }
    EXPECT_FALSE(dialog.GetDlgItem(CSelfUpdateDlg::IDC_BTN_CLOSE)->isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Durorir Update");
    EXPECT_EQ(dialog.Item<QLabel>(CSelfUpdateDlg::IDC_STATIC_CURRENT_VERSION)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_TRUE(dialog.Item<SkinProgressBar>(CSelfUpdateDlg::IDC_PROGRESS)->IsMarquee());
    // Named for screen readers, the hidden close button too.
    EXPECT_EQ(dialog.GetDlgItem(CSelfUpdateDlg::IDC_PROGRESS)->accessibleName(), LoadText(104));
    EXPECT_FALSE(dialog.GetDlgItem(CSelfUpdateDlg::IDC_BTN_CLOSE)->accessibleName().isEmpty());
    // Let the check end before the dialog goes.
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog.isVisible(); }, std::chrono::seconds(60)));
  }
  // The last pass leaves 1031 set; 1033 is restored for the tests that follow.
  SetInterfaceLanguage(1033);
}

}  // namespace
}  // namespace ridor
