// The skinned controls: what CButtonST draws in each state, its check-box
// messages and tooltips; CListBoxST's row heights, keys, wheel and mouse; the
// IPv4 address box.
#include "GuiTestApp.h"
#include "ui/kit/CButtonST.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/CListBoxST.h"
#include "ui/kit/DialogFont.h"
#include "ui/kit/Pictures.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ridor {
namespace {

// Fixture for the control tests: each test gets a new 600×400 parent that is already shown.
// Controls created with new are its children, so they are deleted with it when m_parent is
// released at the end of the test.
class SkinnedControlsTest : public ::testing::Test {
 protected:
  // EnsureGuiApp comes first because a QApplication must exist before any widget is built. The
  // parent is shown so that children shown later are really visible, can take focus and are
  // painted by grab().
  void SetUp() override {
    test::EnsureGuiApp();
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(600, 400);
    m_parent->show();
  }
  std::unique_ptr<QWidget> m_parent;
};

// Sends enter or leave straight to the widget instead of moving the real cursor. Enter is placed
// at local (5,5) with the matching global position; the tests then read the outcome through
// IsHot().
void Hover(QWidget* widget, bool on) {
  if (on) {
    QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
}

// Builds a check-box CButtonST (second constructor argument true) laid out as a list row: an icon
// pair, row alignment, no border, drawn transparent over the parent. The check-picture test and
// the tooltip test share it.
CButtonST* MakeRowCheckBox(QWidget* parent) {
  auto* row = new CButtonST(parent, true);
  row->setGeometry(10, 10, 436, 26);
  row->setText(QStringLiteral("Durorir V100 Driver (Beta)"));
  row->SetIcon(LoadIconPicture(161), LoadIconPicture(162));
  row->SetAlign(CButtonST::ST_ALIGN_ROW);
  row->DrawBorder(false);
  row->DrawTransparent(true);
  row->show();
  return row;
}

TEST_F(SkinnedControlsTest, ARowCheckBoxShowsIcon161WhenCheckedAnd162WhenNotWithOrWithoutHover) {
  CButtonST* row = MakeRowCheckBox(m_parent.get());
  // Both pictures must load; if either were null, the equal and unequal strip checks below would
  // say nothing about which slot was drawn.
  ASSERT_FALSE(LoadIconPicture(161).isNull());
  ASSERT_FALSE(LoadIconPicture(162).isNull());
  struct Case {
    bool checked;
    bool hover;
    CButtonST::IconSlot icon;
  };
  // Every combination of checked and hovered: the icon slot must follow the check state alone.
  const std::vector<Case> cases{{true, false, CButtonST::IconSlot::In},
                                {true, true, CButtonST::IconSlot::In},
                                {false, false, CButtonST::IconSlot::Out},
                                {false, true, CButtonST::IconSlot::Out}};
  std::vector<QImage> iconAreas;
  for (const Case& c : cases) {
    row->SetCheck(c.checked ? 1 : 0);
    Hover(row, c.hover);
    EXPECT_EQ(row->IsHot(), c.hover);
    // grab() forces a paint, so LastPaint() afterwards describes exactly this check and hover
    // state.
    const QImage shot = row->grab().toImage();
    EXPECT_EQ(row->LastPaint().icon, c.icon) << c.checked << c.hover;
    EXPECT_NE(row->LastPaint().face, CButtonST::FaceSlot::Hot);  // a check box never shows the hot face
    // The left 22 columns over the full height are kept as the icon area, one strip per case, in
    // case order.
    iconAreas.push_back(shot.copy(0, 0, 22, shot.height()));
  }
  // What reaches the screen agrees: hover changes nothing, checking does.
  EXPECT_EQ(iconAreas[0], iconAreas[1]);
  EXPECT_EQ(iconAreas[2], iconAreas[3]);
  // Checked and unchecked strips must differ, which also shows the icon is drawn at all.
  EXPECT_NE(iconAreas[0], iconAreas[2]);
}

TEST_F(SkinnedControlsTest, AHotPushButtonShowsTheInIconAndHotFaceAndANormalOneTheOutIcon) {
  auto* button = new CButtonST(m_parent.get());
  button->setGeometry(10, 60, 120, 30);
  button->SetIcon(LoadIconPicture(171), LoadIconPicture(172));
  // One picture fills all three face slots with black as the transparent colour, so only the slot
  // chosen is under test, not the pixels.
  const QPixmap face = LoadPng(155);
  button->SetBitmaps(face, Qt::black, face, Qt::black, face, Qt::black);
  button->show();
  // Painted once before any hover so the recorded state is the normal one.
  button->grab();
  EXPECT_EQ(button->LastPaint().icon, CButtonST::IconSlot::Out);
  EXPECT_EQ(button->LastPaint().face, CButtonST::FaceSlot::Normal);
  Hover(button, true);
  button->grab();
  EXPECT_EQ(button->LastPaint().icon, CButtonST::IconSlot::In);
  EXPECT_EQ(button->LastPaint().face, CButtonST::FaceSlot::Hot);
  Hover(button, false);
  EXPECT_FALSE(button->IsHot());
}

TEST_F(SkinnedControlsTest, TheFaceLeavesItsTransparentColourOutAndIsGreyedWhenDisabled) {
  // A strong red parent background shows through wherever the button leaves its face out.
  QPalette red = m_parent->palette();
  red.setColor(QPalette::Window, QColor(0xC0, 0x20, 0x20));
  m_parent->setPalette(red);
  m_parent->setAutoFillBackground(true);
  auto* button = new CButtonST(m_parent.get());
  button->setGeometry(50, 200, 113, 29);
  // An opaque face with a black frame: black is the transparent colour.
  QImage picture(113, 29, QImage::Format_RGB32);
  // Black fills everything, then columns 6..106 and rows 6..22 are painted blue, leaving a black
  // frame 6 pixels wide.
  picture.fill(Qt::black);
  for (int y = 6; y < 23; ++y) {
    for (int x = 6; x < 107; ++x) {
      picture.setPixelColor(x, y, QColor(0x20, 0x70, 0xD0));
    }
  }
  const QPixmap face = QPixmap::fromImage(picture);
  button->SetBitmaps(face, Qt::black, face, Qt::black, face, Qt::black);
  button->DrawTransparent(true);
  button->DrawBorder(false);
  button->show();
  // The parent is grabbed over the button's rectangle, so transparent parts come out as the
  // parent's red. Each call grabs anew, so later calls see the disabled state.
  auto pixelAt = [&](QPoint at) { return m_parent->grab(button->geometry()).toImage().pixelColor(at); };
  const QColor corner = pixelAt(QPoint(0, 0));
  EXPECT_EQ(corner, QColor(0xC0, 0x20, 0x20));  // the face's black frame is left out
  // (56,20) lies inside the blue area, which spans x 6..106 and y 6..22.
  const QColor centre = pixelAt(QPoint(56, 20));
  EXPECT_GT(centre.blue(), centre.red() + 60);  // the blue face itself
  button->setEnabled(false);
  const QColor grey = pixelAt(QPoint(56, 20));
  // A grey pixel has nearly equal channels; the enabled blue has blue minus green 0xD0−0x70 = 96,
  // so a gap under 40 shows the face was desaturated.
  EXPECT_LT(std::abs(grey.blue() - grey.green()), 40);  // greyed: hardly any hue left
  // Disabling does not switch to another face slot; the greying is applied to the normal face.
  EXPECT_EQ(button->LastPaint().face, CButtonST::FaceSlot::Normal);
}

TEST_F(SkinnedControlsTest, OnlyANonFlatButtonOrOneReachedByTheKeyboardDrawsTheFocusRectangle) {
  auto* flat = new CButtonST(m_parent.get());
  flat->setGeometry(10, 10, 120, 30);
  auto* raised = new CButtonST(m_parent.get());
  raised->setGeometry(10, 50, 120, 30);
  // Only this button is made non-flat; flat keeps the constructor's default.
  raised->SetFlat(false);
  flat->show();
  raised->show();
  m_parent->activateWindow();
  // Focus changes only take effect in an active window, so on platforms that cannot activate one
  // the test is skipped instead of failing.
  if (!QTest::qWaitForWindowActive(m_parent.get())) {
    GTEST_SKIP() << "this platform does not activate windows";
  }
  raised->setFocus(Qt::MouseFocusReason);
  raised->grab();
  EXPECT_TRUE(raised->LastPaint().focusRect);
  flat->setFocus(Qt::MouseFocusReason);
  flat->grab();
  EXPECT_FALSE(flat->LastPaint().focusRect);
  // Focus goes to raised first so that flat, which already has focus from the mouse, really gains
  // focus again, this time with the Tab reason.
  raised->setFocus(Qt::TabFocusReason);
  flat->setFocus(Qt::TabFocusReason);
  flat->grab();
  EXPECT_TRUE(flat->LastPaint().focusRect);
  EXPECT_TRUE(flat->LastPaint().border == false);  // borders only when hot or pressed
}

TEST_F(SkinnedControlsTest, ADisabledButtonsTextIs5A5A5AWhateverItsColours) {
  auto* button = new CButtonST(m_parent.get());
  button->setGeometry(10, 100, 300, 60);
  button->setText(QStringLiteral("IIII"));
  // A 48-size bold font gives strokes wide enough to hold many solid pixels of the exact text
  // colour.
  button->setFont(MakeVerdanaFont(48, true));
  const QColor red(0xFF, 0x00, 0x00);
  // Every foreground slot is red and every background slot white, so any pixel drawn from them
  // would show as red or white, never as 5A5A5A.
  for (int slot : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS}) {
    button->SetColor(slot, red);
  }
  for (int slot : {CButtonST::BTNST_COLOR_BK_IN, CButtonST::BTNST_COLOR_BK_OUT, CButtonST::BTNST_COLOR_BK_FOCUS}) {
    button->SetColor(slot, Qt::white);
  }
  button->show();
  button->setEnabled(false);
  Hover(button, true);
  const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(button->LastPaint().text, QColor(0x5A, 0x5A, 0x5A));
  int exact = 0;
  int reddish = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // Alpha is masked off so only the RGB value is compared.
      const QRgb pixel = shot.pixel(x, y) & 0xFFFFFF;
      exact += pixel == 0x5A5A5A ? 1 : 0;
      // A pixel counts as reddish when red beats green by more than 40. Red text or red
      // antialiasing would trigger it; white and grey would not.
      reddish += (qRed(pixel) > qGreen(pixel) + 40) ? 1 : 0;
    }
  }
  EXPECT_GT(exact, 20);  // the glyphs' solid strokes
  EXPECT_EQ(reddish, 0);

  // Re-enabled and no longer hovered, the text uses the foreground colour again, red.
  button->setEnabled(true);
  Hover(button, false);
  button->grab();
  EXPECT_EQ(button->LastPaint().text, red);
}

TEST_F(SkinnedControlsTest, CheckStateFollowsTheCheckBoxMessagesAndClicks) {
  auto* box = new CButtonST(m_parent.get(), true);
  box->setGeometry(10, 10, 200, 26);
  box->show();
  struct Step {
    int set;
    int expected;
  };
  // SetCheck(2) reads back as 1, so any non-zero value means checked.
  for (const Step& step : std::vector<Step>{{1, 1}, {0, 0}, {2, 1}, {0, 0}}) {
    box->SetCheck(step.set);
    EXPECT_EQ(box->GetCheck(), step.expected) << step.set;
  }
  // A single click on the unchecked box toggles it to 1.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(box->GetCheck(), 1);
  // A double-click is one more single click: two toggles in all.
  const QPointF at(20, 10);
  const QPointF global = box->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    // Buttons held: left for press and double-click, none for release.
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  }
  EXPECT_EQ(box->GetCheck(), 1);

  auto* push = new CButtonST(m_parent.get());
  // Created without the check-box flag, so SetCheck is ignored.
  push->SetCheck(1);
  EXPECT_EQ(push->GetCheck(), 0);  // a push button has no check state
}

TEST_F(SkinnedControlsTest, TooltipLinesAreAtMost400PixelsWideAndKeepEveryWord) {
  auto* row = MakeRowCheckBox(m_parent.get());
  const QString text = QStringLiteral(
      "Durorir V100 Scanner Driver and the companion applications for scanning to searchable PDF, e-mail and "
      "cloud folders, with the network configuration tool\nVer: 1.0.0.18");
  row->SetTooltipText(text);
  const QString shown = row->TooltipText();
  // Widths are measured with the tooltip font because that font draws the lines.
  const QFontMetrics fm(QToolTip::font());
  for (const QString& line : shown.split(u'\n')) {
    EXPECT_LE(fm.horizontalAdvance(line), 400) << line.toStdString();
  }
  // The long first line must have been broken, giving more line breaks than the single one already
  // in the text.
  EXPECT_GT(shown.count(u'\n'), text.count(u'\n'));
  // simplified() turns every run of whitespace, line breaks included, into one space, so equality
  // means only breaks were added and no word was lost or changed.
  EXPECT_EQ(shown.simplified(), text.simplified());
}

class ListTest : public SkinnedControlsTest {
 protected:
  // Builds a 320×200 list with a 20-size font and a two-picture image list. Row r gets text
  // numbered 100+r and picture index r % 2, alternating 0 and 1. processEvents lets layout finish
  // so geometry and scroll bars are current.
  CListBoxST* MakeList(int rows) {
    auto* list = new CListBoxST(m_parent.get());
    list->setGeometry(20, 20, 320, 200);
    list->setFont(MakeVerdanaFont(20));
    list->SetImageList({LoadIconPicture(171), LoadIconPicture(172)});
    for (int r = 0; r < rows; ++r) {
      list->AddString(QStringLiteral("Durorir V%1 (192.168.0.%1)").arg(100 + r), r % 2);
    }
    list->show();
    QCoreApplication::processEvents();
    return list;
  }
};

TEST_F(ListTest, RowsAreAsHighAsTheirWrappedTextOrTheIconPlusFourThenPlusFour) {
  CListBoxST* list = MakeList(0);
  // The expected heights below assume 32×24 icons.
  ASSERT_EQ(list->IconSize(), QSize(32, 24));
  // AddString returns the new row's index, used to look up its height.
  const int shortRow = list->AddString(QStringLiteral("USB"), 0);
  const QString longText =
      QStringLiteral("Durorir V100 multifunction printer with a very long name that needs several lines in this list");
  const int longRow = list->AddString(longText, 1);
  QCoreApplication::processEvents();
  const QFontMetrics fm(list->font());
  // With a text cell under 28, one line is shorter than icon plus 4, so the short row's height is
  // governed by the icon.
  ASSERT_LT(fm.height(), 28);
  // Short row: icon 24, plus 4, plus 4, gives 32.
  EXPECT_EQ(list->RowHeight(shortRow), 24 + 4 + 4);
  // Text width as the test computes it: the viewport width minus 32 for the icon and 6 for
  // spacing.
  const int textWidth = list->viewport()->width() - (32 + 6);
  // Half of INT_MAX acts as an unbounded height, so the rectangle reports the full wrapped height.
  const int wrapped = fm.boundingRect(QRect(0, 0, textWidth, INT_MAX / 2), Qt::TextWordWrap, longText).height();
  ASSERT_GT(wrapped, 28);  // taller than the icon
  // A text-governed row adds only one 4: for example, wrapped text 60 high gives a row of 64.
  EXPECT_EQ(list->RowHeight(longRow), wrapped + 4);
}

TEST_F(ListTest, OnlyFocusReachedByTheKeyboardFramesTheCurrentRow) {
  CListBoxST* list = MakeList(2);
  auto* other = new CButtonST(m_parent.get());
  other->setGeometry(20, 230, 120, 30);
  other->show();
  m_parent->activateWindow();
  if (!QTest::qWaitForWindowActive(m_parent.get())) {
    GTEST_SKIP() << "this platform does not activate windows";
  }
  list->SetCurSel(0);
  // The reference image is taken while the other button holds focus.
  other->setFocus(Qt::OtherFocusReason);
  const QImage unfocused = list->grab().toImage();
  // Focus given by code, by the mouse or by window activation must leave the list drawn exactly as
  // unfocused.
  for (const Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::MouseFocusReason, Qt::ActiveWindowFocusReason}) {
    list->setFocus(reason);
    EXPECT_FALSE(list->HasKeyboardFocus()) << reason;
    EXPECT_EQ(list->grab().toImage(), unfocused) << reason;
    other->setFocus(Qt::OtherFocusReason);
  }
  // A clicked button that disables itself hands the focus on to the list.
  QTest::mouseClick(other, Qt::LeftButton);
  other->setEnabled(false);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_FALSE(list->HasKeyboardFocus());
  EXPECT_EQ(list->grab().toImage(), unfocused);
  other->setEnabled(true);

  // The parent has only the list and the button as children, so both Tab and Backtab from the
  // button land on the list.
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    other->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(other, key);
    ASSERT_TRUE(list->hasFocus()) << key;
    EXPECT_TRUE(list->HasKeyboardFocus()) << key;
    const QImage framed = list->grab().toImage();
    ASSERT_NE(framed, unfocused) << key;
    // The frame is on the current row only.
    const QRect second = list->visualItemRect(list->item(1));
    // Row 1 is not current, so its area must match the unfocused image exactly.
    EXPECT_EQ(framed.copy(second), unfocused.copy(second)) << key;
    other->setFocus(Qt::OtherFocusReason);
    // Losing focus removes the frame again.
    EXPECT_EQ(list->grab().toImage(), unfocused) << key;
  }
}

TEST_F(ListTest, UpOnTheFirstRowAndDownOnTheLastChangeNothing) {
  CListBoxST* list = MakeList(3);
  list->EnableItem(1, false);  // a disabled row is still a row to move through
  // Counts every change of the current row.
  QSignalSpy changes(list, &QListWidget::currentRowChanged);
  list->SetCurSel(0);
  // Cleared so the change from SetCurSel itself is not counted, only those from keys.
  changes.clear();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->GetCurSel(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->GetCurSel(), 1);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->GetCurSel(), 2);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->GetCurSel(), 2);
  // Exactly two changes, 0→1 and 1→2: Up on the first row and Down on the last emit nothing.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_FALSE(list->IsItemEnabled(1));
  list->ResetContent();
  EXPECT_EQ(list->count(), 0);
  // On an empty list Down selects nothing and the current selection stays −1.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(ListTest, TheWheelScrollsOnlyWithTheTransparentSwitchOn) {
  CListBoxST* list = MakeList(30);
  QScrollBar* bar = list->verticalScrollBar();
  // Thirty rows must overflow the 200-pixel height, or the bar could not move.
  ASSERT_GT(bar->maximum(), 0);
  auto wheel = [list] {
    const QPointF at(50, 50);
    // One wheel notch downwards: angle delta y is −120, pixel delta empty.
    QWheelEvent event(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the viewport, where a scroll area receives wheel events.
    QApplication::sendEvent(list->viewport(), &event);
  };
  list->SetTransparent(false);
  wheel();
  EXPECT_EQ(bar->value(), 0);
  list->SetTransparent(true);
  wheel();
  EXPECT_GT(bar->value(), 0);
}

TEST_F(ListTest, MovingWithTheButtonHeldDoesNotDragTheSelection) {
  CListBoxST* list = MakeList(5);
  const QPoint first = list->visualItemRect(list->item(0)).center();
  const QPoint third = list->visualItemRect(list->item(2)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(list->GetCurSel(), 0);
  // A move with the left button held (button NoButton, buttons LeftButton, as for any move) over
  // the third row. The current row must stay on the row that was pressed.
  QMouseEvent move(QEvent::MouseMove, third, list->viewport()->mapToGlobal(third), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, third);
  EXPECT_EQ(list->GetCurSel(), 0);
}

TEST_F(SkinnedControlsTest, TheAddressBoxTellsBlankFieldsAndReportsEveryFieldChange) {
  auto* address = new CIPAddressCtrl(m_parent.get());
  address->setGeometry(10, 10, 330, 24);
  address->show();
  QSignalSpy changes(address, &CIPAddressCtrl::FieldChanged);
  // Value-initialized to zeros; GetAddress writes into it.
  std::array<std::uint8_t, 4> fields{};
  EXPECT_TRUE(address->IsBlank());
  // GetAddress returns how many fields hold a value: 0 here, 2 once two fields are typed.
  EXPECT_EQ(address->GetAddress(fields), 0);

  address->Field(0)->setFocus();
  QTest::keyClicks(address->Field(0), QStringLiteral("10"));
  QTest::keyClick(address->Field(0), Qt::Key_Period);  // moves on to the second field
  EXPECT_EQ(m_parent->focusWidget(), address->Field(1));
  QTest::keyClicks(address->Field(1), QStringLiteral("0"));
  EXPECT_EQ(address->Field(0)->text(), QStringLiteral("10"));
  EXPECT_EQ(address->Field(1)->text(), QStringLiteral("0"));
  EXPECT_FALSE(address->IsBlank());
  EXPECT_EQ(address->GetAddress(fields), 2);
  EXPECT_EQ(fields[0], 10);
  // Each report carries the field index and the new value; the last is field 1 with value 0.
  ASSERT_GE(changes.count(), 2);
  EXPECT_EQ(changes.last().at(0).toInt(), 1);
  EXPECT_EQ(changes.last().at(1).toInt(), 0);

  // keyClicks goes straight to field 2, so no focus move is needed first.
  QTest::keyClicks(address->Field(2), QStringLiteral("999"));  // out of range: the largest value
  EXPECT_EQ(address->Field(2)->text(), QStringLiteral("255"));

  address->ClearAddress();
  EXPECT_TRUE(address->IsBlank());
  // A cleared field is reported with value −1.
  EXPECT_EQ(changes.last().at(1).toInt(), -1);
}

}  // namespace
}  // namespace ridor
