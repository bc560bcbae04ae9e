/*
 * Draws a push button or check box by hand from a six-entry colour table, optional in and out
 * icons, optional hot, normal and pressed face bitmaps and a text. Flat buttons track hover as a
 * hot state, and the tooltip is wrapped to a fixed width. The setters only store values and
 * repaint when asked through Refresh. paintEvent picks the colours, icon and face from the
 * pressed, hot, focus and enabled states, and stores what it drew in m_lastPaint.
 */
#include "ui/kit/CButtonST.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>

namespace ridor {

namespace {
constexpr int kTooltipMaxWidth = 400;
}

CButtonST::CButtonST(QWidget* parent, bool checkBox, bool defaultButton)
    : QAbstractButton(parent), m_checkBox(checkBox), m_default(defaultButton) {
  setCheckable(checkBox);
  setAttribute(Qt::WA_Hover, true);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
  const QColor face = QApplication::palette().color(QPalette::Button);
  const QColor text = QApplication::palette().color(QPalette::ButtonText);
  // The six entries start alternately as the palette's button face and button text, so an
  // unconfigured button uses the system colours.
  m_colors = {face, text, face, text, face, text};
}

// Every setter ends here; with repaint false the new value shows only at the next paint.
void CButtonST::Refresh(bool repaint) {
  if (repaint) {
    update();
  }
}

void CButtonST::SetAlign(int align, bool repaint) {
  // Values outside the ST_ALIGN_HORIZ to ST_ALIGN_ROW range are ignored, but the button is still
  // refreshed.
  if (align >= ST_ALIGN_HORIZ && align <= ST_ALIGN_ROW) {
    m_align = align;
  }
  Refresh(repaint);
}

void CButtonST::SetColor(int index, const QColor& color, bool repaint) {
  // Out-of-range indices are ignored, and GetColor returns an invalid QColor for them.
  if (index >= 0 && index < static_cast<int>(m_colors.size())) {
    m_colors[static_cast<std::size_t>(index)] = color;
  }
  Refresh(repaint);
}

QColor CButtonST::GetColor(int index) const {
  return index >= 0 && index < static_cast<int>(m_colors.size()) ? m_colors[static_cast<std::size_t>(index)] : QColor();
}

CButtonST::Face CButtonST::MakeFace(const QPixmap& picture, const QColor& transparent) {
  Face face;
  // A null picture gives an empty face, which paintEvent skips.
  if (picture.isNull()) {
    return face;
  }
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  // The key compares only the RGB bits, so a pixel matching the transparent colour becomes fully
  // clear whatever its alpha.
  const QRgb key = transparent.rgb() & 0xFFFFFF;
  QImage grey(image.size(), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    auto* greyLine = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == key) {
        line[x] = 0;
      }
      const int level = qGray(line[x]);
      // Greyed: the luminance, lifted toward the middle and half as opaque.
      const int lifted = 96 + level / 3;
      greyLine[x] = qRgba(lifted, lifted, lifted, qAlpha(line[x]) / 2);
    }
  }
  // The device pixel ratio is copied so high-DPI pictures keep their logical size.
  image.setDevicePixelRatio(picture.devicePixelRatio());
  grey.setDevicePixelRatio(picture.devicePixelRatio());
  face.normal = QPixmap::fromImage(image);
  face.grey = QPixmap::fromImage(grey);
  return face;
}

void CButtonST::SetBitmaps(const QPixmap& hot, const QColor& hotTransparent, const QPixmap& normal,
                           const QColor& normalTransparent, const QPixmap& pressed, const QColor& pressedTransparent,
                           bool repaint) {
  m_faceHot = MakeFace(hot, hotTransparent);
  m_faceNormal = MakeFace(normal, normalTransparent);
  m_facePressed = MakeFace(pressed, pressedTransparent);
  Refresh(repaint);
}

void CButtonST::SetIcon(const QPixmap& in, const QPixmap& out, bool repaint) {
  m_iconIn = in;
  m_iconOut = out;
  Refresh(repaint);
}

void CButtonST::DrawBorder(bool enable, bool repaint) {
  m_drawBorder = enable;
  Refresh(repaint);
}

void CButtonST::DrawTransparent(bool enable, bool repaint) {
  m_transparent = enable;
  Refresh(repaint);
}

void CButtonST::SetFlat(bool flat, bool repaint) {
  m_flat = flat;
  Refresh(repaint);
}

void CButtonST::SetRowIndent(int x, int y) { m_rowIndent = QPoint(x, y); }

// Greedy wrap: words join the line while it fits maxWidth. Each '\n' starts a new paragraph, and
// an empty paragraph gives an empty line.
QString CButtonST::WrapToWidth(const QString& text, const QFontMetrics& fm, int maxWidth) {
  QStringList out;
  for (const QString& paragraph : text.split(u'\n')) {
    QString line;
    for (const QString& word : paragraph.split(u' ')) {
      const QString candidate = line.isEmpty() ? word : line + u' ' + word;
      // The first word of a line is always taken, even when too wide; the loop below then splits
      // it.
      if (!line.isEmpty() && fm.horizontalAdvance(candidate) > maxWidth) {
        out << line;
        line = word;
      } else {
        line = candidate;
      }
      // A single word wider than the limit is broken between characters.
      while (fm.horizontalAdvance(line) > maxWidth && line.size() > 1) {
        // Shrinks from one character short until the prefix fits or one character is left. That
        // prefix is emitted and the rest is checked again, so a lone character wider than the
        // limit stays whole.
        qsizetype fit = line.size() - 1;
        while (fit > 1 && fm.horizontalAdvance(line.left(fit)) > maxWidth) {
          --fit;
        }
        out << line.left(fit);
        line = line.mid(fit);
      }
    }
    out << line;
  }
  return out.join(u'\n');
}

void CButtonST::SetTooltipText(const QString& text) {
  // An empty text clears the wrapped tooltip, so event() then shows none. The unwrapped text still
  // becomes the accessible description.
  m_tooltipWrapped = text.isEmpty() ? QString() : WrapToWidth(text, QFontMetrics(QToolTip::font()), kTooltipMaxWidth);
  setAccessibleDescription(text);
}

void CButtonST::SetCheck(int check, bool repaint) {
  // On a button that is not a check box, nothing changes and nothing is repainted.
  if (!m_checkBox) {
    return;
  }
  // 0 unchecks, 1 or 2 checks, and any other value leaves the state as it is but still refreshes.
  if (check == 0) {
    setChecked(false);
  } else if (check == 1 || check == 2) {
    setChecked(true);
  }
  Refresh(repaint);
}

// A push button always reports 0.
int CButtonST::GetCheck() const { return m_checkBox && isChecked() ? 1 : 0; }

void CButtonST::SetHot(bool hot) {
  if (m_hot != hot) {
    m_hot = hot;
    update();
  }
}

void CButtonST::enterEvent(QEnterEvent* event) {
  // Only a flat button turns hot, and not while the left mouse button is held, so dragging onto it
  // does not light it.
  if (m_flat && !(QApplication::mouseButtons() & Qt::LeftButton)) {
    SetHot(true);
  }
  QAbstractButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event) {
  SetHot(false);
  QAbstractButton::leaveEvent(event);
}

void CButtonST::changeEvent(QEvent* event) {
  // Losing window activation also clears the hot state.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    SetHot(false);
  }
  QAbstractButton::changeEvent(event);
}

bool CButtonST::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The tooltip event is consumed even when no text is set, so the base class shows no tooltip
    // of its own.
    if (!m_tooltipWrapped.isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_tooltipWrapped, this, rect());
    }
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    // A double-click counts as one more single click.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The double-click is re-sent to the base as a press, so the release that follows completes a
    // second click.
    QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->globalPosition(), mouse->button(),
                      mouse->buttons(), mouse->modifiers());
    return QAbstractButton::event(&press);
  }
  return QAbstractButton::event(event);
}

void CButtonST::focusInEvent(QFocusEvent* event) {
  // Only Tab and Backtab count as keyboard focus; paintEvent uses this for the focus rectangle on
  // flat buttons.
  m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void CButtonST::focusOutEvent(QFocusEvent* event) {
  m_keyboardFocus = false;
  QAbstractButton::focusOutEvent(event);
}

QSize CButtonST::sizeHint() const {
  const QFontMetrics fm(font());
  // Text width plus 24 and font height plus 12 leave padding around the text.
  return {fm.horizontalAdvance(text()) + 24, fm.height() + 12};
}

void CButtonST::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  PaintRecord record;
  const QRect area = rect();
  // A checked check box draws as pressed.
  const bool pressed = isDown() || (m_checkBox && isChecked());
  const bool hot = m_hot && m_flat;
  const bool focused = hasFocus();

  // 1. Background.
  if (!m_transparent) {
    // Hot or pressed takes the in background; otherwise focus takes the focus background;
    // otherwise the out one is used.
    const int slot = (hot || pressed) ? BTNST_COLOR_BK_IN : focused ? BTNST_COLOR_BK_FOCUS : BTNST_COLOR_BK_OUT;
    painter.fillRect(area, m_colors[static_cast<std::size_t>(slot)]);
  }

  // 2. Border: a flat button only when hot or pressed.
  if (m_drawBorder && (!m_flat || hot || pressed)) {
    record.border = true;
    const QColor light = QColor(255, 255, 255, 160);
    const QColor dark = QColor(0, 0, 0, 160);
    // A raised button has light top and left edges and dark bottom and right edges; pressed swaps
    // them so it looks sunk.
    painter.setPen(pressed ? dark : light);
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(pressed ? light : dark);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomRight());
  }

  // 3. Icon: in when pressed (a checked check box counts) or a hot push button.
  const bool useIn = pressed || (!m_checkBox && hot);
  const QPixmap& icon = useIn ? m_iconIn : m_iconOut;
  QRect textArea = area;
  if (!icon.isNull()) {
    record.icon = useIn ? IconSlot::In : IconSlot::Out;
    const QSize size = icon.deviceIndependentSize().toSize();
    QPoint at;
    switch (m_align) {
      case ST_ALIGN_ROW:
        at = QPoint(0, (area.height() - size.height()) / 2);
        // The icon sits at the left edge, and the text starts at rowIndent.x or icon width plus 6,
        // whichever is larger. For a 16-pixel icon and indent 10, the text starts at 22.
        textArea.setLeft(std::max(m_rowIndent.x(), size.width() + 6));
        break;
      case ST_ALIGN_VERT:
        at = QPoint((area.width() - size.width()) / 2, 3);
        textArea.setTop(3 + size.height());
        break;
      case ST_ALIGN_HORIZ_RIGHT:
        at = QPoint(area.width() - size.width() - 3, (area.height() - size.height()) / 2);
        textArea.setRight(at.x() - 3);
        break;
      case ST_ALIGN_OVERLAP:
        at = QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
        break;
      default:
        // The icon sits 3 pixels from the left and the text 3 pixels after it, so a 16-pixel icon
        // puts the text at 22.
        at = QPoint(3, (area.height() - size.height()) / 2);
        textArea.setLeft(3 + size.width() + 3);
        break;
    }
    if (isEnabled()) {
      painter.drawPixmap(at, icon);
    } else {
      // A disabled button draws its icon at 45 percent opacity, and the opacity is restored for
      // the later steps.
      painter.setOpacity(0.45);
      painter.drawPixmap(at, icon);
      painter.setOpacity(1.0);
    }
  } else if (m_align == ST_ALIGN_ROW) {
    textArea.setLeft(m_rowIndent.x());
  }

  // 4. Face bitmap, stretched over the whole button.
  FaceSlot faceSlot = FaceSlot::Normal;
  if (pressed) {
    faceSlot = FaceSlot::Pressed;
  } else if (!m_checkBox && hot) {
    faceSlot = FaceSlot::Hot;
  }
  const Face& face = faceSlot == FaceSlot::Pressed ? m_facePressed
                     : faceSlot == FaceSlot::Hot   ? m_faceHot
                                                   : m_faceNormal;
  // The face is stretched over the whole rect and drawn after the icon; a disabled button uses the
  // greyed copy from MakeFace.
  if (!face.normal.isNull()) {
    record.face = faceSlot;
    painter.drawPixmap(area, isEnabled() ? face.normal : face.grey);
  }

  // 5. Text.
  QColor textColor;
  if (!isEnabled()) {
    textColor = kDisabledText;
  } else if (hot || pressed) {
    textColor = m_colors[BTNST_COLOR_FG_IN];
  } else {
    textColor = m_colors[BTNST_COLOR_FG_OUT];
  }
  record.text = textColor;
  painter.setPen(textColor);
  painter.setFont(font());
  if (m_align == ST_ALIGN_ROW) {
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  } else {
    // A held push button's text moves by a pixel, as a pressed key would.
    const QRect shifted = (isDown() && !m_checkBox) ? textArea.translated(1, 1) : textArea;
    painter.drawText(shifted, Qt::AlignCenter | Qt::TextWordWrap, text());
  }

  // 6. Focus rectangle: non-flat buttons; a flat one shows it only while the
  // keyboard moved the focus there, so keyboard users can see where they are.
  if (focused && (!m_flat || m_keyboardFocus)) {
    record.focusRect = true;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The rectangle is inset 3 pixels and dotted in the text colour. The extra -1 keeps the
    // 1-pixel outline inside option.rect, since drawRect covers one pixel beyond the rectangle's
    // width and height.
    option.rect = area.adjusted(3, 3, -3, -3);
    QPen pen(textColor, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  // Stored last, so m_lastPaint describes the finished paint.
  m_lastPaint = record;
}

}  // namespace ridor
