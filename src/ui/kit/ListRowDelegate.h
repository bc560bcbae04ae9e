#pragma once

#include <QStyledItemDelegate>

namespace ridor {

class CListBoxST;

// Measures and draws the rows of CListBoxST: icon at 3,2 in the row, text
// after an icon column of icon width + 6 pixels, wrapped at word boundaries,
// tabs expanded, centred vertically; white text, grey for a disabled row; the
// selected row of an enabled list filled with the highlight colour; a dotted
// frame round the current row while the keyboard has the focus there.
class ListRowDelegate : public QStyledItemDelegate {
 public:
  explicit ListRowDelegate(CListBoxST* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CListBoxST* m_list;
};

}  // namespace ridor
