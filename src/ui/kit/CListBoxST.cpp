/*
 * A list widget whose rows are painted by ListRowDelegate. Each row keeps its image index and a
 * disabled flag in item data roles, which IsItemEnabled reads. The key, wheel, mouse and focus
 * overrides adjust the base behaviour and then repaint the viewport, so the selection and the
 * focus frame are redrawn at once. m_keyboardFocus is set on focus-in and cleared on focus-out.
 */
#include "ui/kit/CListBoxST.h"

#include "ui/kit/ListRowDelegate.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace ridor {

CListBoxST::CListBoxST(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new ListRowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(false);
  setWordWrap(true);
  // Adjust lays the rows out again on every resize, so the heights of wrapped rows follow the
  // width.
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setDragEnabled(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
}

int CListBoxST::AddString(const QString& text, int imageIndex) {
  auto* item = new QListWidgetItem(text, this);
  item->setData(kItemDataImage, imageIndex);
  item->setData(kItemDataDisabled, false);
  item->setData(Qt::AccessibleTextRole, text);
  // The new item is appended, so this is count() - 1.
  return row(item);
}

void CListBoxST::ResetContent() { clear(); }

void CListBoxST::SetImageList(const QList<QPixmap>& images) {
  m_images = images;
  // The icon size comes from the first image in device-independent pixels, or is an empty size for
  // an empty list. doItemsLayout then recomputes the row heights.
  m_iconSize = images.isEmpty() ? QSize() : images.front().deviceIndependentSize().toSize();
  doItemsLayout();
}

const QPixmap* CListBoxST::Image(int index) const {
  // The pointer points into m_images and stays valid only until the next SetImageList.
  return index >= 0 && index < m_images.size() ? &m_images[index] : nullptr;
}

void CListBoxST::SetTransparent(bool transparent) { m_transparent = transparent; }

void CListBoxST::EnableItem(int index, bool enable) {
  if (QListWidgetItem* entry = item(index)) {
    entry->setData(kItemDataDisabled, !enable);
  }
}

bool CListBoxST::IsItemEnabled(int index) const {
  const QListWidgetItem* entry = item(index);
  return entry != nullptr && !entry->data(kItemDataDisabled).toBool();
}

void CListBoxST::SetCurSel(int index) {
  // Any index out of range, not only -1, clears both the current row and the selection.
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    clearSelection();
  } else {
    setCurrentRow(index);
  }
  viewport()->update();
}

int CListBoxST::RowHeight(int index) const {
  const QListWidgetItem* entry = item(index);
  return entry != nullptr ? visualItemRect(entry).height() : 0;
}

void CListBoxST::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) {
    QListWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  if (count() == 0) {
    return;
  }
  const int current = currentRow();
  // With no current row, either key selects row 0. Down from the last row gives count() and Up
  // from row 0 gives -1, and the check below rejects both.
  int next = current < 0 ? 0 : current + (event->key() == Qt::Key_Down ? 1 : -1);
  if (next < 0 || next >= count() || next == current) {
    return;  // no wrap-around
  }
  setCurrentRow(next);
  viewport()->update();
}

void CListBoxST::wheelEvent(QWheelEvent* event) {
  // A list that is not transparent ignores the wheel, so the event goes on to the parent and the
  // list does not scroll.
  if (!m_transparent) {
    event->ignore();
    return;
  }
  QListWidget::wheelEvent(event);
  viewport()->update();
}

void CListBoxST::mouseMoveEvent(QMouseEvent* event) {
  // Moving with the button held does not drag the selection along.
  if (event->buttons() & Qt::LeftButton) {
    event->accept();
    return;
  }
  QListWidget::mouseMoveEvent(event);
}

void CListBoxST::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  viewport()->update();
}

void CListBoxST::focusInEvent(QFocusEvent* event) {
  // Qt hands the focus on with the Tab reason too when the focused control
  // is disabled or hidden (a clicked Refresh); only a real Tab key marks the
  // window as changed by the keyboard.
  m_keyboardFocus = (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) &&
                    window()->testAttribute(Qt::WA_KeyboardFocusChange);
  QListWidget::focusInEvent(event);
  viewport()->update();
}

void CListBoxST::focusOutEvent(QFocusEvent* event) {
  m_keyboardFocus = false;
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

}  // namespace ridor
