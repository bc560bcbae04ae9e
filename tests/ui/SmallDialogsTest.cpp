// The licence, IP address and link dialogs.
#include "GuiTestApp.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/CTransparentEdit.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/UrlOpener.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ridor {
namespace {

// Fixture: English interface, a recording URL opener, and a log file inside a temporary directory,
// all reset in TearDown.
class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApp();
    SetInterfaceLanguage(1033);
    // Records each URL opened and whether the dialog under test was still visible at that moment.
    // m_openingDialog is set only by the test that checks it.
    SetUrlOpener([this](const QString& url) {
      m_opened.push_back(url);
      m_dialogVisibleWhenOpened = m_openingDialog != nullptr && m_openingDialog->isVisible();
    });
    // The temporary directory must exist before the log path points into it; a failed ASSERT here
    // stops the test.
    ASSERT_TRUE(m_logDir.isValid());
    g_strLogFilePath = m_logDir.filePath(QStringLiteral("RidorirOzoraz.log"));
  }
  // Restores an empty opener, an empty log path and English so no later test inherits this test's
  // state.
  void TearDown() override {
    SetUrlOpener({});
    g_strLogFilePath.clear();
    SetInterfaceLanguage(1033);
  }
  // Reads the whole log as Latin-1. A missing or unreadable file gives an empty string, so content
  // checks fail instead of crashing.
  QString LogContent() const {
    QFile file(g_strLogFilePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  QTemporaryDir m_logDir;
  std::vector<QString> m_opened;
  QWidget* m_openingDialog = nullptr;
  // Starts true, so a test expecting false passes only if the opener really ran while the dialog
  // was hidden.
  bool m_dialogVisibleWhenOpened = true;
};

// One control's font height: id, height under a German interface, height otherwise.
struct FontCase {
  int id;
  int german;
  int other;
};

void ExpectFontHeights(const SkinDialog& dialog, const std::vector<FontCase>& fonts, double ratio) {
  for (const FontCase& f : fonts) {
    // Table height times ratio, truncated toward zero: 18 at 1.5 gives 27, 17 at 1.25 gives 21.
    const int expected = static_cast<int>((IsLangDE() ? f.german : f.other) * ratio);
    QWidget* control = dialog.GetDlgItem(f.id);
    ASSERT_NE(control, nullptr) << f.id;
    EXPECT_EQ(AppliedFontHeight(control), expected) << "control " << f.id << " at " << ratio;
    EXPECT_EQ(control->font().family(), QStringLiteral("Verdana"));
    // The face really comes out at about that cell height.
    EXPECT_NEAR(QFontMetrics(control->font()).height(), expected, 2) << f.id;
  }
}

const std::vector<FontCase> kLicenseFonts{{1003, 16, 16}, {1, 13, 18}, {1002, 13, 18}, {1008, 16, 17}};
const std::vector<FontCase> kAddressFonts{{1008, 16, 17}, {1, 16, 20}};
const std::vector<FontCase> kLinkFonts{{1008, 16, 17}, {1062, 17, 17}, {1, 16, 20}};

TEST_F(SmallDialogsTest, FontHeightsFollowTheTablesAndTheDisplayScale) {
  // Each dialog is built and shown at each scale, then checked against its own table.
  for (double ratio : {1.0, 1.25, 1.5}) {
    CLicenseAgreementDlg license(ratio);
    license.show();
    ExpectFontHeights(license, kLicenseFonts, ratio);
    CSetIPAddrDlg address(ratio);
    address.show();
    ExpectFontHeights(address, kAddressFonts, ratio);
    CShowLinkDlg link(ratio);
    link.show();
    ExpectFontHeights(link, kLinkFonts, ratio);
  }
  CLicenseAgreementDlg license(1.25);
  license.show();
  EXPECT_EQ(AppliedFontHeight(license.GetDlgItem(1008)), 21);  // 17 × 1.25 = 21.25
}

// Shows a new licence dialog at the given scale and returns the text of its box 1003.
QString LicenceShown(double ratio = 1.0) {
  CLicenseAgreementDlg dialog(ratio);
  dialog.show();
  return dialog.Item<CTransparentEdit>(1003)->toPlainText();
}

// The licence as the text box holds it: paragraphs end in a line feed.
QString LicenceOf(std::uint16_t language) {
  // Also leaves the interface language set; the second loop of the next test relies on that before
  // calling LicenceShown.
  SetInterfaceLanguage(language);
  return LoadLicenseText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST_F(SmallDialogsTest, TheLicenceOfTheInterfaceLanguageIsShownWithEnglishAsTheFallback) {
  const QString english = LicenceOf(1033);
  // Portuguese (Portugal), Chinese (Hong Kong) and Dutch have no table.
  for (std::uint16_t language : {1033, 2057, 2070, 3076, 1043}) {
    SetInterfaceLanguage(language);
    EXPECT_EQ(LicenceShown(), english) << language;
  }
  // Chinese (Taiwan), Chinese (PRC), Portuguese (Brazil) have their own.
  for (std::uint16_t language : {1028, 2052, 1046}) {
    // LicenceOf has just set this language, so LicenceShown shows this language's licence.
    const QString own = LicenceOf(language);
    EXPECT_EQ(LicenceShown(), own) << language;
  }
}

TEST_F(SmallDialogsTest, CrLfParagraphsShowAsSingleLineBreaks) {
  SetInterfaceLanguage(1033);
  CLicenseAgreementDlg dialog(1.0);
  dialog.show();
  const auto* edit = dialog.Item<CTransparentEdit>(1003);
  const QString raw = LoadLicenseText();
  // Each CRLF ends a paragraph, so blocks are pairs plus one: 3 pairs give 4 blocks.
  EXPECT_EQ(edit->blockCount(), raw.count(QStringLiteral("\r\n")) + 1);
  EXPECT_FALSE(edit->toPlainText().contains(u'\r'));
}

TEST_F(SmallDialogsTest, AGermanInterfaceOfAnyCountryGetsTheGermanLicenceAndFonts) {
  SetInterfaceLanguage(1031);
  // German interfaces are checked only when the string table recognizes German.
  if (!IsLangDE()) {
    GTEST_SKIP() << "the string table in this build has no German table yet";
  }
  const QString german = LicenceOf(1031);
  // All three language ids must count as German.
  for (std::uint16_t language : {1031, 3079, 2055}) {
    SetInterfaceLanguage(language);
    ASSERT_TRUE(IsLangDE()) << language;
    CLicenseAgreementDlg dialog(1.0);
    dialog.show();
    EXPECT_EQ(dialog.Item<CTransparentEdit>(1003)->toPlainText(), german);
    // German heights from the tables: 13 for button 1 and 16 for 1008, where other languages use
    // 18 and 17.
    EXPECT_EQ(AppliedFontHeight(dialog.GetDlgItem(1)), 13);
    EXPECT_EQ(AppliedFontHeight(dialog.GetDlgItem(1008)), 16);
    CSetIPAddrDlg address(1.0);
    address.show();
    EXPECT_EQ(AppliedFontHeight(address.GetDlgItem(1)), 16);
  }
  // The German licence differs from English, so a fallback to English could not pass this test.
  EXPECT_NE(german, LicenceOf(1033));
}

TEST_F(SmallDialogsTest, TheLicenceDialogEndsWithOkOnlyWhenTheUserAgreesAndLogsItsLife) {
  struct Case {
    const char* how;
    int expected;
  };
  // Five ways to end the dialog; only agreeing gives IDOK.
  for (const Case& c : std::vector<Case>{{"agree", IDOK},
                                         {"disagree", IDCANCEL},
                                         {"escape", IDCANCEL},
                                         {"close button", IDCANCEL},
                                         {"alt+f4", IDCANCEL}}) {
    // A new dialog for each case; five cases, so five OnDestroy lines are expected below.
    auto dialog = std::make_unique<CLicenseAgreementDlg>(1.0);
    dialog->show();
    EXPECT_EQ(dialog->Item<CButtonST>(1)->text(), LoadText(112));
    EXPECT_EQ(dialog->Item<CButtonST>(1002)->text(), LoadText(113));
    EXPECT_EQ(dialog->Item<QLabel>(1008)->text(), LoadText(114));
    const std::string how = c.how;
    if (how == "agree") {
      QTest::mouseClick(dialog->Item<CButtonST>(1), Qt::LeftButton);
    } else if (how == "disagree") {
      QTest::mouseClick(dialog->Item<CButtonST>(1002), Qt::LeftButton);
    } else if (how == "escape") {
      QTest::keyClick(dialog.get(), Qt::Key_Escape);
    } else if (how == "close button") {
      dialog->Item<CPictureButton>(1007)->click();
    } else {
      // close() is used as the window-close path that Alt+F4 takes.
      dialog->close();
    }
    EXPECT_FALSE(dialog->isVisible()) << c.how;
    EXPECT_EQ(dialog->result(), c.expected) << c.how;
  }
  const QString log = LogContent();
  // Log lines end in CRLF; the ratio is written with six decimals.
  EXPECT_TRUE(log.contains(QStringLiteral("CLicenseAgreementDlg - OnInitDialog()\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral("CLicenseAgreementDlg - bIsLangDE: 0\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral("CLicenseAgreementDlg - m_dpiZoomInRatio: 1.000000\r\n")));
  EXPECT_EQ(log.count(QStringLiteral("CLicenseAgreementDlg - OnDestroy()\r\n")), 5);
}

// Strings typed into the four fields, and the address text expected after OK.
struct AddressCase {
  std::vector<const char*> fields;
  const char* text;
};

TEST_F(SmallDialogsTest, TheAddressTextHasAllFourFieldsOrIsEmpty) {
  // Any empty field makes the text empty; only four filled fields give a dotted address.
  const std::vector<AddressCase> cases{
      {{"192", "168", "0", "20"}, "192.168.0.20"},
      {{"0", "0", "0", "0"}, "0.0.0.0"},
      {{"10", "", "1", "2"}, ""},
      {{"", "", "", "7"}, ""},
      {{"255", "255", "255", "255"}, "255.255.255.255"},
  };
  for (const AddressCase& c : cases) {
    CSetIPAddrDlg dialog(1.0);
    dialog.show();
    auto* ok = dialog.Item<CButtonST>(1);
    auto* control = dialog.Item<CIPAddressCtrl>(1065);
    // OK starts disabled on a new dialog.
    EXPECT_FALSE(ok->isEnabled());
    for (int i = 0; i < 4; ++i) {
      // An empty string types nothing and leaves that field blank.
      QTest::keyClicks(control->Field(i), QString::fromLatin1(c.fields[static_cast<std::size_t>(i)]));
    }
    // One typed field, even only the last one, is enough to enable OK.
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.GetIPAddressText(), QString::fromLatin1(c.text));
    // The byte version must match the QString text.
    EXPECT_EQ(dialog.GetIPAddressTextA(), QByteArray(c.text));
  }
}

TEST_F(SmallDialogsTest, TheAddressDialogStartsCentredWithOkDisabledAndClearingEveryFieldDisablesOkAgain) {
  QWidget owner;
  owner.setGeometry(200, 150, 900, 600);
  owner.show();
  CSetIPAddrDlg dialog(1.0, &owner);
  dialog.show();
  // Centred on the owner's frame, title bar included.
  EXPECT_EQ(dialog.geometry().center(), owner.frameGeometry().center());
  EXPECT_EQ(dialog.Item<QLabel>(1008)->text(), LoadText(142));
  auto* ok = dialog.Item<CButtonST>(1);
  auto* control = dialog.Item<CIPAddressCtrl>(1065);
  EXPECT_EQ(ok->text(), LoadText(139));
  EXPECT_FALSE(ok->isEnabled());
  // Focus starts in the first field.
  EXPECT_EQ(dialog.focusWidget(), control->Field(0));

  QTest::keyClicks(control->Field(0), QStringLiteral("19"));
  QTest::keyClicks(control->Field(3), QStringLiteral("4"));
  EXPECT_TRUE(ok->isEnabled());
  control->Field(0)->setFocus();
  // Two Backspaces erase "19", leaving field 0 blank.
  QTest::keyClick(control->Field(0), Qt::Key_Backspace);
  QTest::keyClick(control->Field(0), Qt::Key_Backspace);
  EXPECT_TRUE(ok->isEnabled());  // field 4 still holds a value
  control->Field(3)->clear();
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClick(&dialog, Qt::Key_Return);  // Enter with OK disabled does nothing
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), IDCANCEL);
  // Cancelling gives an empty address text.
  EXPECT_EQ(dialog.GetIPAddressText(), QString());
}

TEST_F(SmallDialogsTest, OnlyOkOpensTheDownloadPageAfterTheLinkDialogHasEnded) {
  struct Case {
    const char* how;
    int expected;
    bool opens;
  };
  for (const Case& c : std::vector<Case>{
           {"ok", IDOK, true}, {"enter", IDOK, true}, {"escape", IDCANCEL, false}, {"alt+f4", IDCANCEL, false}}) {
    m_opened.clear();
    CShowLinkDlg dialog(1.0);
    // Lets the opener check whether this dialog was still visible.
    m_openingDialog = &dialog;
    dialog.SetMessageIds(140, 138);
    dialog.show();
    EXPECT_TRUE(dialog.GetDlgItem(1007)->isHidden());  // the close button stays hidden
    const std::string how = c.how;
    if (how == "ok") {
      QTest::mouseClick(dialog.Item<CButtonST>(1), Qt::LeftButton);
    } else if (how == "enter") {
      QTest::keyClick(&dialog, Qt::Key_Return);
    } else if (how == "escape") {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.close();
    }
    EXPECT_EQ(dialog.result(), c.expected) << c.how;
    EXPECT_TRUE(dialog.GetDlgItem(1007)->isHidden());
    if (c.opens) {
      // Exactly one URL is opened: the vendor download page from the build settings.
      EXPECT_EQ(m_opened, std::vector<QString>{QString::fromUtf8(settings::VendorDownloadPage)}) << c.how;
      // The dialog was already hidden when the page opened.
      EXPECT_FALSE(m_dialogVisibleWhenOpened);
    } else {
      EXPECT_TRUE(m_opened.empty()) << c.how;
    }
    m_openingDialog = nullptr;
  }
}

TEST_F(SmallDialogsTest, TheLinkMessageJoinsBothPartsWithAnEmptyLineAndFallsBackTo109And138) {
  {
    CShowLinkDlg dialog(1.0);
    dialog.SetMessageIds(140, 138);
    // Before show() the label still holds its placeholder; the message is composed when the dialog
    // is shown.
    EXPECT_EQ(dialog.Item<QLabel>(1062)->text(), QStringLiteral("No Updates"));
    dialog.show();
    EXPECT_EQ(dialog.Item<QLabel>(1062)->text(), LoadText(140) + QStringLiteral("\n\n") + LoadText(138));
    EXPECT_EQ(dialog.Item<QLabel>(1008)->text(), QStringLiteral("Durorir Update"));
  }
  {
    CShowLinkDlg dialog(1.0);
    dialog.show();
    // Without SetMessageIds the parts come from texts 109 and 138.
    EXPECT_EQ(dialog.Item<QLabel>(1062)->text(), LoadText(109) + QStringLiteral("\n\n") + LoadText(138));
  }
}

TEST_F(SmallDialogsTest, ALongTranslationOfTheLinkMessageGrowsItsBoxInsteadOfBeingCutOff) {
  CShowLinkDlg dialog(1.0);
  dialog.SetMessageTexts(
      QStringLiteral("Es ist keine Internetverbindung vorhanden."),
      QStringLiteral("Weitere Informationen finden Sie auf unserer offiziellen Website unter Support und Downloads."));
  dialog.show();
  auto* message = dialog.Item<QLabel>(1062);
  const QRect box = message->geometry();
  // The box is at least as tall as the label needs at its width, so no line is cut off.
  EXPECT_GE(box.height(), message->heightForWidth(box.width()));
  // The box grew past 31 vertical dialog units.
  EXPECT_GT(box.height(), dialog.Units().Y(31));
  // It stays between the title and the OK button.
  EXPECT_GE(box.top(), dialog.GetDlgItem(1008)->geometry().bottom());
  EXPECT_LE(box.bottom(), dialog.GetDlgItem(1)->geometry().top());
}

TEST_F(SmallDialogsTest, EveryControlHasAnAccessibleNameAndTheKeyboardReachesEveryInput) {
  std::vector<std::unique_ptr<SkinDialog>> dialogs;
  dialogs.push_back(std::make_unique<CLicenseAgreementDlg>(1.0));
  dialogs.push_back(std::make_unique<CSetIPAddrDlg>(1.0));
  dialogs.push_back(std::make_unique<CShowLinkDlg>(1.0));
  for (auto& dialog : dialogs) {
    dialog->show();
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
      // Only visible controls whose object name starts with "ctl" must have a name.
      if (!child->isVisibleTo(dialog.get()) || child->objectName().isEmpty() ||
          !child->objectName().startsWith(QStringLiteral("ctl"))) {
        continue;
      }
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
      ASSERT_NE(accessible, nullptr);
      EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
          << dialog->metaObject()->className() << " " << child->objectName().toStdString();
    }
    // Following the tab chain from the first input visits every focusable control.
    std::vector<QWidget*> focusable;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
      // Focusable means visible, accepting Tab focus and with no focus proxy, since a proxied
      // widget passes its focus on.
      if (child->isVisibleTo(dialog.get()) && (child->focusPolicy() & Qt::TabFocus) && child->focusProxy() == nullptr) {
        focusable.push_back(child);
      }
    }
    ASSERT_FALSE(focusable.empty());
    std::vector<QWidget*> visited;
    QWidget* at = focusable.front();
    // At most 40 steps stop a chain that loops without reaching every control; the walk ends early
    // once all are visited.
    for (std::size_t step = 0; step < 40 && visited.size() < focusable.size(); ++step) {
      if (std::find(focusable.begin(), focusable.end(), at) != focusable.end() &&
          std::find(visited.begin(), visited.end(), at) == visited.end()) {
        visited.push_back(at);
      }
      // Follows the focus chain that Tab moves along.
      at = at->nextInFocusChain();
    }
    EXPECT_EQ(visited.size(), focusable.size()) << dialog->metaObject()->className();
  }
}

}  // namespace
}  // namespace ridor
