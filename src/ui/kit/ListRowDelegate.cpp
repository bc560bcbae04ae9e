/*
 * Lays out and paints CListBoxST rows. sizeHint wraps the row's text inside the list viewport's
 * width minus the icon column and makes the row at least as tall as the icon. paint draws the
 * layers in order: the selection fill, the icon (faded when the row is disabled), the text, then
 * the focus frame.
 */
#include "ui/kit/ListRowDelegate.h"

#include "ui/kit/CListBoxST.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace ridor {

namespace {
// Measuring aligns the text to the top, while painting centres it vertically; wrapping and tab
// expansion match, so the measured height fits the painted text.
constexpr int kMeasureFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextExpandTabs;
}  // namespace

ListRowDelegate::ListRowDelegate(CListBoxST* list) : QStyledItemDelegate(list), m_list(list) {}

// Each row spans the viewport. Its height is max(text height, icon height + 4) + 4: with a
// 32-pixel icon and one 15-pixel line, that is max(15, 36) + 4 = 40.
QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int width = m_list->viewport()->width();
  const QSize icon = m_list->IconSize();
  const int column = icon.width() + 6;
  const QFontMetrics fm(m_list->font());
  // Text width never drops below 1 when the viewport is narrower than the icon column. The huge
  // height lets every wrapped line be measured.
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, width - column), INT_MAX / 2), kMeasureFlags,
                                     index.data(Qt::DisplayRole).toString());
  return {width, std::max(text.height(), icon.height() + 4) + 4};
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Font, pen, brush and opacity are changed below; save and restore keep them from leaking to the
  // next row.
  painter->save();
  const QRect row = option.rect;
  const bool disabled = index.data(CListBoxST::kItemDataDisabled).toBool();
  // The selection fill depends on the list being enabled, not on the row's disabled flag, and it
  // always uses the active highlight colour.
  if ((option.state & QStyle::State_Selected) && m_list->isEnabled()) {
    painter->fillRect(row, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
  }
  const QSize icon = m_list->IconSize();
  // An unknown image index gives no picture, but the text still starts after the icon column.
  if (const QPixmap* image = m_list->Image(index.data(CListBoxST::kItemDataImage).toInt())) {
    // Disabled rows draw their icon at 40% opacity; opacity is reset so the text stays opaque.
    painter->setOpacity(disabled ? 0.4 : 1.0);
    painter->drawPixmap(QRect(row.left() + 3, row.top() + 2, icon.width(), icon.height()), *image);
    painter->setOpacity(1.0);
  }
  const QRect text = row.adjusted(icon.width() + 6, 0, 0, 0);
  painter->setFont(m_list->font());
  painter->setPen(disabled ? QApplication::palette().color(QPalette::Disabled, QPalette::WindowText)
                           : QColor(0xFF, 0xFF, 0xFF));
  painter->drawText(text, kTextFlags, index.data(Qt::DisplayRole).toString());
  // The dotted frame appears only on the current row and only while the list has keyboard focus.
  // The inset keeps the 1-pixel pen inside the row.
  if (m_list->HasKeyboardFocus() && index == m_list->currentIndex()) {
    painter->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(row.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}

}  // namespace ridor
