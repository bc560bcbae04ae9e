// What a screen reader and a keyboard user get from the dialogs: names,
// roles and relations as Qt's accessibility exposes them, the events status
// changes send, start focus and where Tab goes.
#include "AccessibilityProbe.h"
#include "AccessibleDesktop.h"
#include "GuiTestApp.h"
#include "MainDialogFixture.h"
#include "shell/StringTable.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/CStatusLabel.h"
#include "ui/kit/CTransparentEdit.h"
#include "ui/kit/SkinDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ridor {
namespace {

using test::AccessibilityEvents;
using test::Accessible;
using test::TabWalk;

// Every test runs on the private accessible desktop.
[[maybe_unused]] auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new test::AccessibleDesktop);

// The events only go out where Qt's accessibility is on.
#define REQUIRE_ACCESSIBILITY_EVENTS()                                                         \
  if (!test::AccessibleDesktop::Active()) {                                                    \
    GTEST_SKIP() << "no accessible desktop (Xvfb, dbus-daemon, at-spi2-core) on this machine"; \
  }

// The animation characters of a status text: a frame fills its slots with kDot and pads the
// unfilled ones with kFiller, so every frame has the same length.
const QString kDot(QChar(0xFF0E));
const QString kFiller(QChar(0x3000));

TEST(SpeakableStatusTest, DropsTheAnimationAndTakesThePercentageApart) {
  struct Case {
    QString shown;
    QString text;
    double percent;
  };
  // Each case gives the shown text, the spoken text and the percentage, -1 meaning none. Trailing
  // dots, fillers or plain periods and spaces are dropped, and a percentage after the animation is
  // split off. For example, Downloading plus three dots plus " 46.81 %" speaks "Downloading" with
  // 46.81, while a bare "50 %" stays as it is.
  const std::vector<Case> cases{
      {"Installing" + kDot + kFiller + kFiller, "Installing", -1},
      {"Installing" + kDot + kDot + kDot, "Installing", -1},
      {"Downloading" + kDot + kDot + kDot + " 46.81 %", "Downloading", 46.81},
      {"Downloading" + kDot + kDot + kDot + " 100.00 %", "Downloading", 100},
      {"Pause download" + kDot + kDot + kDot, "Pause download", -1},
      {QStringLiteral("Checking for updates.  "), QStringLiteral("Checking for updates"), -1},
      {QStringLiteral("Downloading..."), QStringLiteral("Downloading"), -1},
      // Texts without the animation stay as they are, percentages included.
      {"7.25", "7.25", -1},
      {"512.00 KB/s", "512.00 KB/s", -1},
      {"50 %", "50 %", -1},
      {"Download Failed", "Download Failed", -1},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    const SpokenStatus spoken = SpeakableStatus(c.shown);
    EXPECT_EQ(spoken.text, c.text) << c.shown.toStdString();
    EXPECT_DOUBLE_EQ(spoken.percent, c.percent) << c.shown.toStdString();
  }
}

// A dialog with a status text and a row (check box and status label), set
// through the label ports the workers use.
class StatusDialog : public SkinDialog {
 public:
  // Place registers each widget under the number Control and the tests later look it up by.
  // setBuddy ties the row status to its check box, which the tests then find as a Label relation
  // and as the check box's description.
  StatusDialog() : SkinDialog(300, 100, 1.0) {
    status = Place(1060, new QLabel(nullptr), 10, 10, 200, 12);
    row = Place(1017, new CButtonST(nullptr, true), 10, 30, 150, 14);
    rowStatus = Place(1037, new CStatusLabel(nullptr), 170, 30, 100, 14);
    rowStatus->setBuddy(row);
  }
  QLabel* status;
  CButtonST* row;
  CStatusLabel* rowStatus;
};

class KitAccessibilityTest : public ::testing::Test {
 protected:
  // Every test needs the GUI application and one fixed interface language, because shown and
  // loaded texts are compared.
  void SetUp() override {
    test::EnsureGuiApp();
    SetInterfaceLanguage(1033);
  }
};

TEST_F(KitAccessibilityTest, TheAnimationChangesNoNameAndEachNewTextIsAnnouncedOnce) {
  REQUIRE_ACCESSIBILITY_EVENTS();
  StatusDialog dialog;
  dialog.show();
  // Recording starts only after show, so the counts cover just the text changes below.
  AccessibilityEvents events;
  LabelPort* status = dialog.Control(1060);
  // Two cycles of three frames: the label shows each frame, yet the spoken name stays "Installing"
  // throughout.
  for (int turn = 0; turn < 2; ++turn) {
    for (const QString& frame : {"Installing" + kDot + kFiller + kFiller, "Installing" + kDot + kDot + kFiller,
                                 "Installing" + kDot + kDot + kDot}) {
      status->SetTextAndRepaint(frame);
      EXPECT_EQ(dialog.status->text(), frame) << "the label still shows every frame";
      EXPECT_EQ(Accessible(dialog.status)->text(QAccessible::Name), QStringLiteral("Installing"));
    }
  }
  // One name change for all six frames, since the name changed only with the first.
  EXPECT_EQ(events.Count(dialog.status, QAccessible::NameChanged), 1);
  status->SetTextAndRepaint(QStringLiteral("Installed"));
  // Setting the same text twice raises the count by one, not two, so a repeat is not announced
  // again.
  status->SetTextAndRepaint(QStringLiteral("Installed"));
  EXPECT_EQ(events.Count(dialog.status, QAccessible::NameChanged), 2);
  EXPECT_EQ(Accessible(dialog.status)->text(QAccessible::Name), QStringLiteral("Installed"));
  // An emptied label (the speed label between runs) says nothing.
  status->SetTextAndRepaint(QString());
  EXPECT_EQ(Accessible(dialog.status)->text(QAccessible::Name), QString());
  EXPECT_EQ(events.Count(dialog.status, QAccessible::NameChanged), 3);
}

TEST_F(KitAccessibilityTest, ARowStatusCarriesItsProgressAsValueAnnouncedInStepsAndDescribesItsRow) {
  REQUIRE_ACCESSIBILITY_EVENTS();
  StatusDialog dialog;
  dialog.show();
  AccessibilityEvents events;
  LabelPort* port = dialog.Control(1037);
  const QString downloading = "Downloading" + kDot + kDot + kDot;
  // Trace of the stepping: 0.50 is announced, 1.20 and 3.90 are skipped, then 5.00 is announced
  // and 7.00 skipped, then 10.20 announced and 12.00 skipped, and finally 99.90 and 100.00 both go
  // out.
  for (const char* percent : {"0.50", "1.20", "3.90", "5.00", "7.00", "10.20", "12.00", "99.90", "100.00"}) {
    port->SetTextAndRepaint(downloading + QStringLiteral(" %1 %").arg(QString::fromLatin1(percent)));
  }
  port->SetTextAndRepaint(QStringLiteral("Downloaded"));
  // "Downloaded" carries no percentage and adds no value.
  EXPECT_EQ(events.Values(dialog.rowStatus), (std::vector<double>{0.5, 5.0, 10.2, 99.9, 100.0}));

  QAccessibleInterface* status = Accessible(dialog.rowStatus);
  EXPECT_EQ(status->role(), QAccessible::StaticText);
  ASSERT_NE(status->valueInterface(), nullptr);
  EXPECT_DOUBLE_EQ(status->valueInterface()->currentValue().toDouble(), 100.0);
  EXPECT_DOUBLE_EQ(status->valueInterface()->maximumValue().toDouble(), 100.0);
  EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Downloaded"));
  // Two name changes: "Downloading" for all nine percentages, then "Downloaded".
  EXPECT_EQ(events.Count(dialog.rowStatus, QAccessible::NameChanged), 2);

  // The row's check box is labelled by its status and describes itself with it.
  QAccessibleInterface* row = Accessible(dialog.row);
  EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("Downloaded"));
  // The check box's description follows its status through the same two changes.
  EXPECT_EQ(events.Count(dialog.row, QAccessible::DescriptionChanged), 2);
  bool labelled = false;
  for (const auto& [other, relation] : row->relations(QAccessible::Label)) {
    labelled |= other->object() == dialog.rowStatus;
  }
  EXPECT_TRUE(labelled);

  // A new run starts announcing afresh.
  dialog.rowStatus->ResetProgress();
  events.Clear();
  port->SetTextAndRepaint(downloading + QStringLiteral(" 2.00 %"));
  EXPECT_EQ(events.Values(dialog.rowStatus), (std::vector<double>{2.0}));
}

TEST_F(KitAccessibilityTest, EachDialogIsNamedByItsCaptionAndItsIconIsAGraphicWithoutAnAction) {
  struct Case {
    std::unique_ptr<SkinDialog> dialog;
    QString caption;
  };
  std::vector<Case> cases;
  // Two dialogs are named by a loaded text and the link dialog by a fixed string.
  cases.push_back({std::make_unique<CLicenseAgreementDlg>(1.0), LoadText(114)});
  cases.push_back({std::make_unique<CSetIPAddrDlg>(1.0), LoadText(142)});
  cases.push_back({std::make_unique<CShowLinkDlg>(1.0), QStringLiteral("Durorir Update")});
  for (Case& c : cases) {
    SkinDialog& dialog = *c.dialog;
    SCOPED_TRACE(dialog.metaObject()->className());
    dialog.show();
    EXPECT_EQ(Accessible(&dialog)->text(QAccessible::Name), c.caption);
    // The dialog's accessible name is the text of its item 1008 label, while the window title is
    // the same for all three dialogs.
    EXPECT_EQ(Accessible(&dialog)->text(QAccessible::Name), dialog.Item<QLabel>(1008)->text());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Durorir Update"));

    // Item 1009 must read as a graphic that cannot take focus and offers no action to press; item
    // 1007 must be a named button with a press action.
    QAccessibleInterface* icon = Accessible(dialog.GetDlgItem(1009));
    EXPECT_EQ(icon->role(), QAccessible::Graphic);
    EXPECT_TRUE(icon->actionInterface() == nullptr || icon->actionInterface()->actionNames().isEmpty());
    EXPECT_FALSE(icon->state().focusable);
    EXPECT_EQ(icon->text(QAccessible::Name), QStringLiteral("Durorir Update"));

    QAccessibleInterface* close = Accessible(dialog.GetDlgItem(1007));
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_FALSE(close->text(QAccessible::Name).isEmpty());
    ASSERT_NE(close->actionInterface(), nullptr);
    EXPECT_TRUE(close->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
}

TEST_F(KitAccessibilityTest, TheAddressDotsAreSeparatorsAndTheLicenceScrollBarIsNamed) {
  CSetIPAddrDlg address(1.0);
  address.show();
  auto* box = address.findChild<CIPAddressCtrl*>();
  ASSERT_NE(box, nullptr);
  int separators = 0;
  // Every QLabel inside the address box must read as an unnamed separator, and there must be three
  // of them between the four fields.
  for (QLabel* dot : box->findChildren<QLabel*>()) {
    QAccessibleInterface* accessible = Accessible(dot);
    EXPECT_EQ(accessible->role(), QAccessible::Separator);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString());
    ++separators;
  }
  EXPECT_EQ(separators, 3);
  // Field counts from 0 but the spoken name counts from 1: Field(2) is "field 3 of 4".
  EXPECT_EQ(Accessible(box->Field(2))->text(QAccessible::Name), QStringLiteral("IP address, field 3 of 4"));

  CLicenseAgreementDlg licence(1.0);
  licence.show();
  auto* text = licence.findChild<CTransparentEdit*>();
  ASSERT_NE(text, nullptr);
  // The licence scroll bar is named by the same loaded text that names the licence dialog in the
  // caption test.
  EXPECT_EQ(Accessible(text->verticalScrollBar())->text(QAccessible::Name), LoadText(114));
}

// The main dialog over the stand-in vendor service.
class MainDialogAccessibility : public test::MainDialogFixture {};

TEST_F(MainDialogAccessibility, RowsSpeakNameSizeAndStatusAndTheKeysGoRowsThenTheButtonsLeftToRight) {
  // Two rows: a driver whose size column shows 7.25 and an application whose size column shows
  // 2MB.
  Serve({test::Driver("Scanner Driver", "7.25", "Driver_V1.05.zip")},
        {test::Application(QStringLiteral("Capture"), "2MB", QStringLiteral("Capture_2.1.zip"))});
  auto dialog = Open(1.0);
  ASSERT_EQ(dialog->RowCount(), 2);
  EXPECT_EQ(Accessible(dialog.get())->text(QAccessible::Name), QStringLiteral("Durorir V100"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Durorir Update"));

  struct RowCase {
    int row;
    QString shown;
    QString spoken;
  };
  // A bare number is spoken with its unit added, 7.25 becoming "7.25 MB", while "2MB" already
  // carries one and is spoken as shown.
  for (const RowCase& c : {RowCase{0, "7.25", "7.25 MB"}, RowCase{1, "2MB", "2MB"}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(dialog->RowStatus(c.row)->text(), c.shown);
    QAccessibleInterface* status = Accessible(dialog->RowStatus(c.row));
    EXPECT_EQ(status->text(QAccessible::Name), c.spoken);
    EXPECT_NE(status->valueInterface(), nullptr);
    QAccessibleInterface* check = Accessible(dialog->RowCheck(c.row));
    EXPECT_EQ(check->role(), QAccessible::CheckBox);
    EXPECT_EQ(check->text(QAccessible::Name), dialog->RowCheck(c.row)->text());
    EXPECT_EQ(check->text(QAccessible::Description), c.spoken);
    bool labelled = false;
    for (const auto& [other, relation] : check->relations(QAccessible::Label)) {
      labelled |= other->object() == dialog->RowStatus(c.row);
    }
    EXPECT_TRUE(labelled);
  }

  auto* install = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_INSTALL);
  auto* reset = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_RESET);
  auto* manual = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_MANUAL_DOWNLOAD);
  // The start focus is Install. Tab then visits both rows, Manually Download and Reset, and wraps
  // back round to Install.
  EXPECT_EQ(dialog->focusWidget(), install);
  EXPECT_EQ(TabWalk(dialog.get(), 5),
            (std::vector<QWidget*>{dialog->RowCheck(0), dialog->RowCheck(1), manual, reset, install}));
}

TEST_F(MainDialogAccessibility, ARunAnnouncesEachStatusOnceAndTheFinalViewOpensOnExitWithTheOutcome) {
  Serve({test::Driver("Scanner Driver", "7.25", "Driver_V1.05.zip")});
  auto dialog = Open(1.0);
  ASSERT_EQ(dialog->RowCount(), 1);
  test::ScriptedRun run;
  run.Attach(*dialog);
  REQUIRE_ACCESSIBILITY_EVENTS();
  dialog->activateWindow();
  // The window must really be active for keyboard focus and Focus events to occur.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  AccessibilityEvents events;
  auto* install = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_INSTALL);
  auto* reset = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_RESET);
  auto* manual = dialog->Item<CButtonST>(CRidorirOzorazDlg::IDC_BTN_MANUAL_DOWNLOAD);
  auto* message = dialog->Item<QLabel>(CRidorirOzorazDlg::IDC_STATIC_MESSAGE);
  ASSERT_EQ(QApplication::focusWidget(), install);
  // Space on the focused Install button starts the run. OpenGate lets the scripted run go on, and
  // the wait ends once SelectMode turns 0, the final view the rest of the test inspects.
  QTest::keyClick(install, Qt::Key_Space);
  run.OpenGate();
  ASSERT_TRUE(test::WaitUntil([&] { return dialog->SelectMode() == 0; }, std::chrono::seconds(30)));

  // "Downloading", "Downloaded", "Installed": one name change each, and the
  // row's check box described the same way.
  EXPECT_EQ(events.Count(dialog->RowStatus(0), QAccessible::NameChanged), 3);
  EXPECT_EQ(events.Count(dialog->RowCheck(0), QAccessible::DescriptionChanged), 3);
  EXPECT_EQ(Accessible(dialog->RowStatus(0))->text(QAccessible::Name), LoadText(133));

  // Two loaded texts joined by a space, expected both as Install's description and as the message
  // label's name, each announced exactly once.
  const QString outcome = LoadText(126) + " " + LoadText(127);
  // The focus stayed on the button all along: nothing else was announced.
  EXPECT_EQ(QApplication::focusWidget(), install);
  for (QWidget* other : std::vector<QWidget*>{manual, reset, dialog->RowCheck(0)}) {
    EXPECT_EQ(events.Count(other, QAccessible::Focus), 0) << other->objectName().toStdString();
  }
  // In the final view Install carries a different loaded text as its name.
  EXPECT_EQ(Accessible(install)->text(QAccessible::Name), LoadText(137));
  EXPECT_EQ(Accessible(install)->text(QAccessible::Description), outcome);
  EXPECT_EQ(events.Count(install, QAccessible::DescriptionChanged), 1);
  EXPECT_EQ(Accessible(message)->text(QAccessible::Name), outcome);
  EXPECT_EQ(events.Count(message, QAccessible::NameChanged), 1);
  // The hidden Manually Download and rows are never reached.
  EXPECT_EQ(TabWalk(dialog.get(), 3), (std::vector<QWidget*>{reset, install, reset}));

  // Previous: the results view says nothing of an outcome any more.
  QTest::keyClick(reset, Qt::Key_Space);
  // Reset returns to SelectMode 1, where Install's description is emptied, so the previous outcome
  // is not read out again.
  ASSERT_EQ(dialog->SelectMode(), 1);
  EXPECT_EQ(Accessible(install)->text(QAccessible::Description), QString());
}

}  // namespace
}  // namespace ridor
