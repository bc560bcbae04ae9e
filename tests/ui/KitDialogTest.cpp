// The dialog base: layout in dialog units, ids, window look, moving by the
// background, key and close routing, application messages and their payloads,
// the caption row and the opening of OnInitDialog every dialog shares.
#include "GuiTestApp.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "support/LogCapture.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CPictureButton.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/DialogResult.h"
#include "ui/kit/DialogUnits.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/SkinDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ridor {
namespace {

// A minimal dialog of 307 by 110 template units at scale 1.0, with two buttons and a label, that
// counts clicks on button 1 and calls of OnOK and can refuse to close, so the base class's routing
// can be observed.
class ProbeDialog : public SkinDialog {
 public:
  ProbeDialog() : SkinDialog(307, 110, 1.0) {
    // Id 1 is the button the Enter test treats as OK; 1008 is the title id the caption tests use
    // as well.
    button = Place(1, new CButtonST(nullptr), 188, 78, 75, 18);
    other = Place(2, new CButtonST(nullptr), 100, 78, 75, 18);
    title = Place(1008, new QLabel(QStringLiteral("Title")), 35, 9, 211, 17);
    connect(button, &QAbstractButton::clicked, this, [this] { ++buttonClicks; });
  }
  bool refuseClose = false;
  int buttonClicks = 0;
  int okCalls = 0;
  CButtonST* button;
  CButtonST* other;
  QLabel* title;

 protected:
  // With refuseClose set the base handler is skipped, so neither close() nor SysCommandClose hides
  // the dialog.
  void OnClose() override {
    if (!refuseClose) {
      SkinDialog::OnClose();
    }
  }
  void OnOK() override {
    ++okCalls;
    SkinDialog::OnOK();
  }
};

class KitDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureGuiApp(); }
};

TEST(DialogUnitsTest, ConvertsTemplatePositionsWithTheTemplateFontAtTheDisplayScale) {
  struct Case {
    double ratio;
    QRect du;
    QRect px;
  };
  // The conversion is not plain scaling of the 1.0 result: at 1.25 the 600 unit width gives 1050
  // pixels, not 900 × 1.25 = 1125, and at 1.0 x grows by 1.5 (188 to 282) while y grows by about
  // 1.63 (78 to 127).
  const std::vector<Case> cases{
      {1.0, QRect(188, 78, 75, 18), QRect(282, 127, 113, 29)},
      {1.0, QRect(0, 0, 600, 369), QRect(0, 0, 900, 600)},
      {1.25, QRect(0, 0, 600, 369), QRect(0, 0, 1050, 738)},
      {1.5, QRect(8, 3, 20, 20), QRect(18, 7, 45, 48)},
  };
  for (const Case& c : cases) {
    const DialogUnits units(c.ratio);
    EXPECT_EQ(units.Rect(c.du.x(), c.du.y(), c.du.width(), c.du.height()), c.px) << c.ratio;
  }
}

TEST_F(KitDialogTest, IsABorderlessWindowWithTitleIconAndControlsById) {
  ProbeDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Durorir Update"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(dialog.windowIcon().isNull());
  // 307 × 110 units give 461 × 179 pixels by the same conversion as the control rectangles.
  EXPECT_EQ(dialog.size(), QSize(461, 179));
  EXPECT_EQ(dialog.GetDlgItem(1), dialog.button);
  EXPECT_EQ(dialog.Item<QLabel>(1008), dialog.title);
  // Item<T> checks the type as well as the id: id 1 is a button, so asking for a label there gives
  // null.
  EXPECT_EQ(dialog.Item<QLabel>(1), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
  EXPECT_EQ(dialog.button->geometry(), QRect(282, 127, 113, 29));
}

// Sends a left press at a point of the dialog to the widget under it, then
// moves the mouse by delta with the button held, then releases.
void DragAt(SkinDialog& dialog, QPoint at, QPoint delta) {
  // With nothing under the point the press goes to the dialog itself, which is how a drag on the
  // bare background is produced.
  QWidget* target = dialog.childAt(at);
  if (target == nullptr) {
    target = &dialog;
  }
  const QPoint globalStart = dialog.mapToGlobal(at);
  const QPoint local = target->mapFrom(&dialog, at);
  QMouseEvent press(QEvent::MouseButtonPress, local, globalStart, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  // Four moves of a quarter of delta each; the fourth lands exactly on globalStart + delta, so
  // rounding in the earlier steps does not change where the dialog ends.
  for (int step = 1; step <= 4; ++step) {
    const QPoint global = globalStart + delta * step / 4;
    QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  const QPoint globalEnd = globalStart + delta;
  QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(globalEnd), globalEnd, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST_F(KitDialogTest, DraggingTheBackgroundOrTitleMovesTheDialogButPressingAButtonDoesNot) {
  ProbeDialog dialog;
  dialog.show();
  dialog.move(100, 100);
  // The window may be placed asynchronously, so the drags start only once the position really is
  // 100,100.
  ASSERT_TRUE(test::WaitUntil([&] { return dialog.pos() == QPoint(100, 100); }));

  DragAt(dialog, QPoint(20, 100), QPoint(40, 25));  // bare background
  // 100 + 40 and 100 + 25.
  EXPECT_EQ(dialog.pos(), QPoint(140, 125));

  DragAt(dialog, dialog.title->geometry().center(), QPoint(-30, 10));  // static title text
  // 140 − 30 and 125 + 10: the static label passes the drag on to the dialog.
  EXPECT_EQ(dialog.pos(), QPoint(110, 135));

  DragAt(dialog, dialog.button->geometry().center(), QPoint(50, 50));  // a push button
  EXPECT_EQ(dialog.pos(), QPoint(110, 135));
  EXPECT_EQ(dialog.buttonClicks, 0);  // released outside it: no click either
}

TEST_F(KitDialogTest, EscapeCancelsAndEnterGoesToTheFocusedButtonOrTheOkAction) {
  {
    ProbeDialog dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IDCANCEL);
  }
  {
    ProbeDialog dialog;
    dialog.show();
    dialog.button->setFocus();
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.buttonClicks, 1);
    EXPECT_EQ(dialog.okCalls, 0);
  }
  {
    ProbeDialog dialog;
    dialog.show();
    // With focus on a label there is no focused button, so Enter falls to the OK action, which
    // follows the enabled state of button 1.
    dialog.title->setFocus();
    dialog.button->setEnabled(false);  // OK disabled: Enter does nothing
    // With both buttons disabled no button can take the Enter press.
    dialog.other->setEnabled(false);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_EQ(dialog.okCalls, 0);
    EXPECT_TRUE(dialog.isVisible());
    dialog.button->setEnabled(true);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_EQ(dialog.okCalls, 1);
    EXPECT_EQ(dialog.result(), IDOK);
  }
}

TEST_F(KitDialogTest, ACloseRequestGoesToTheDialogWhichMayRefuseIt) {
  ProbeDialog dialog;
  dialog.show();
  dialog.refuseClose = true;
  dialog.close();            // what Alt+F4 and the window manager do
  dialog.SysCommandClose();  // what the close picture button does
  EXPECT_TRUE(dialog.isVisible());
  dialog.refuseClose = false;
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), IDCANCEL);

  ProbeDialog other;  // Qt's own reject path (Ctrl+Escape and the like) cancels too
  other.show();
  other.reject();
  EXPECT_EQ(other.result(), IDCANCEL);
}

TEST_F(KitDialogTest, PostedMessagesReachTheirHandlerWithThePayloadAndUnhandledOnesFreeIt) {
  auto dialog = std::make_unique<ProbeDialog>();
  std::vector<QString> received;
  // The payload arrives as std::any holding the shared_ptr, so the handler must cast to exactly
  // that type.
  dialog->SetAppMessageHandler(
      1, [&received](std::any payload) { received.push_back(*std::any_cast<std::shared_ptr<QString>>(payload)); });
  auto handled = std::make_shared<QString>(QStringLiteral("/tmp/RidorirOzoraz_V100.json"));
  auto unhandled = std::make_shared<QString>(QStringLiteral("dropped"));
  auto undelivered = std::make_shared<QString>(QStringLiteral("never delivered"));
  // Each weak_ptr expires only when every copy of its shared_ptr, including the one inside the
  // posted message, has been freed.
  const std::weak_ptr<QString> handledWatch = handled;
  const std::weak_ptr<QString> unhandledWatch = unhandled;
  const std::weak_ptr<QString> undeliveredWatch = undelivered;

  dialog->PostAppMessage(1, std::move(handled));
  dialog->PostAppMessage(7, std::move(unhandled));
  // Message 7 has no handler, so the expiry of its payload is the only sign that it was delivered
  // and dropped.
  ASSERT_TRUE(test::WaitUntil([&] { return !received.empty() && unhandledWatch.expired(); }));
  EXPECT_EQ(received, std::vector<QString>{QStringLiteral("/tmp/RidorirOzoraz_V100.json")});
  EXPECT_TRUE(handledWatch.expired());

  dialog->PostAppMessage(1, std::move(undelivered));
  dialog.reset();  // the dialog goes before the message is delivered
  // Destroying the dialog must free the payload of a message still queued for it, with no event
  // processing in between.
  EXPECT_TRUE(undeliveredWatch.expired());
}

// A dialog built as every dialog of the program: its caption row placed from
// the template, OnInitDialog opening with the shared lines and setting the
// caption up. onClose: the dialog's own close handler (empty: the default).
class CaptionDialog : public SkinDialog {
 public:
  // The 600 × 369 template at scale 1.25; PlaceCaption creates only the caption controls whose
  // rectangles the layout gives.
  CaptionDialog(const CaptionLayout& layout, std::function<void()> onClose)
      : SkinDialog(600, 369, 1.25), caption(PlaceCaption(layout)), m_onClose(std::move(onClose)) {}
  DialogCaption caption;
  int closeCalls = 0;

 protected:
  void OnInitDialog() override {
    // 134 is the background picture, compared with LoadPng(134) below; the lambda writes the
    // dialog's own line between the shared ones.
    BeginInitDialog("CaptionDialog", 134, [] { LogF("CaptionDialog - own line"); });
    caption.SetUp(this, QStringLiteral("Caption text"), m_onClose);
  }
  // Counts close commands without calling the base, so the dialog stays open.
  void OnClose() override { ++closeCalls; }

 private:
  std::function<void()> m_onClose;
};

// Template-unit rectangles for all four caption controls.
const CaptionLayout kFullCaption{
    .icon = {8, 3, 20, 20}, .title = {35, 9, 485, 14}, .close = {576, 7, 16, 14}, .minimize = {552, 7, 16, 14}};

TEST_F(KitDialogTest, TheCaptionRowIsPlacedAtTheTemplatesRectanglesUnderItsIdsAndOnlyWhereTheTemplateHasIt) {
  CaptionDialog full(kFullCaption, {});
  const DialogUnits units(1.25);
  struct Case {
    int id;
    QWidget* control;
    QRect du;
  };
  // Ids 1009, 1008, 1007 and 1006 are icon, title, close and minimize; each must be found by its
  // id and sit at its template rectangle converted at 1.25.
  for (const Case& c :
       {Case{1009, full.caption.icon, kFullCaption.icon}, Case{1008, full.caption.title, kFullCaption.title},
        Case{1007, full.caption.close, kFullCaption.close}, Case{1006, full.caption.minimize, kFullCaption.minimize}}) {
    ASSERT_NE(c.control, nullptr) << c.id;
    EXPECT_EQ(full.GetDlgItem(c.id), c.control) << c.id;
    EXPECT_EQ(c.control->geometry(), units.Rect(c.du.x(), c.du.y(), c.du.width(), c.du.height())) << c.id;
  }

  // The self-update dialog's template: only the close picture.
  CaptionDialog closeOnly({.close = {458, 6, 16, 14}}, {});
  EXPECT_EQ(closeOnly.GetDlgItem(1007), closeOnly.caption.close);
  EXPECT_NE(closeOnly.caption.close, nullptr);
  for (int id : {1006, 1008, 1009}) {
    EXPECT_EQ(closeOnly.GetDlgItem(id), nullptr) << id;
  }
  EXPECT_EQ(closeOnly.caption.icon, nullptr);
  EXPECT_EQ(closeOnly.caption.title, nullptr);
  EXPECT_EQ(closeOnly.caption.minimize, nullptr);
  closeOnly.show();  // setting up a caption without icon, title or minimise is fine
  // The close picture is loaded even when the other caption controls are absent.
  EXPECT_FALSE(closeOnly.caption.close->Picture().isNull());
}

TEST_F(KitDialogTest, OnInitDialogOpensWithTheSharedLogLinesAroundTheDialogsOwnAndSetsTheCaptionUp) {
  // 1031 makes IsLangDE true, which the expected bIsLangDE line and the title font height follow;
  // each language gets a fresh log capture and a fresh dialog.
  for (const std::uint16_t language : {1031, 1033}) {
    SetInterfaceLanguage(language);
    const test::LogCapture log;
    CaptionDialog dialog(kFullCaption, {});
    dialog.show();

    // The shared lines open and close the sequence with the dialog's own line between them; the
    // scale is logged with six decimals.
    const QStringList expected{QStringLiteral("CaptionDialog - OnInitDialog()"),
                               QStringLiteral("CaptionDialog - bIsLangDE: %1").arg(language == 1031 ? 1 : 0),
                               QStringLiteral("CaptionDialog - own line"),
                               QStringLiteral("CaptionDialog - m_dpiZoomInRatio: 1.250000")};
    EXPECT_EQ(log.Entries(), expected) << language;
    EXPECT_EQ(dialog.Background().toImage(), LoadPng(134).toImage());

    QLabel* title = dialog.caption.title;
    EXPECT_EQ(title->text(), QStringLiteral("Caption text"));
    EXPECT_EQ(AppliedFontHeight(title), language == 1031 ? 20 : 21);  // 16 or 17 × 1.25, truncated
    EXPECT_EQ(title->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(dialog.caption.icon->Picture().toImage(), LoadIconPicture(127).toImage());
    EXPECT_EQ(dialog.caption.close->Picture().toImage(), LoadPng(146).toImage());
    EXPECT_EQ(dialog.caption.minimize->Picture().toImage(), LoadPng(147).toImage());
  }
}

TEST_F(KitDialogTest, TheCaptionPicturesSendTheWindowCommandsOrTheDialogsOwnCloseHandler) {
  CaptionDialog plain(kFullCaption, {});
  plain.show();
  // With no handler of its own, the close picture sends the close command, which reaches the
  // overridden OnClose once.
  plain.caption.close->click();
  EXPECT_EQ(plain.closeCalls, 1);  // the close command reaches OnClose
  EXPECT_FALSE(plain.isMinimized());
  plain.caption.minimize->click();
  // The minimize picture minimizes the window.
  EXPECT_TRUE(plain.isMinimized());

  int ownCalls = 0;
  CaptionDialog own(kFullCaption, [&ownCalls] { ++ownCalls; });
  own.show();
  // A non-empty onClose replaces the close command, so OnClose is not called.
  own.caption.close->click();
  EXPECT_EQ(ownCalls, 1);
  EXPECT_EQ(own.closeCalls, 0);  // the dialog's handler instead of the close command
}

}  // namespace
}  // namespace ridor
