#pragma once

#include <QList>
#include <QListWidget>
#include <QPixmap>

namespace ridor {

// The skinned list box: one row per entry with an icon from the list's image
// list and a wrapped text; rows can be disabled. The list never paints a
// background of its own, so the dialog's picture shows through; the
// transparent switch decides whether the mouse wheel scrolls it. Up and Down
// move the selection by one row and stop at the ends. While the keyboard has
// moved the focus to the list, its current row shows a dotted focus frame
// (Tab or Shift+Tab pressed); focus taken by the mouse, given by the dialog
// or handed on by Qt from a control being disabled shows none.
class CListBoxST : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemDataImage = Qt::UserRole;
  static constexpr int kItemDataDisabled = Qt::UserRole + 1;

  explicit CListBoxST(QWidget* parent = nullptr);

  // Adds a row; returns its index.
  int AddString(const QString& text, int imageIndex = -1);
  // Drops every row and its data.
  void ResetContent();
  // The images by index; the icon size is read from the first.
  void SetImageList(const QList<QPixmap>& images);
  [[nodiscard]] QSize IconSize() const { return m_iconSize; }
  [[nodiscard]] const QPixmap* Image(int index) const;
  void SetTransparent(bool transparent);
  [[nodiscard]] bool IsTransparent() const { return m_transparent; }
  void EnableItem(int index, bool enable);
  [[nodiscard]] bool IsItemEnabled(int index) const;

  [[nodiscard]] int GetCurSel() const { return currentRow(); }
  // -1 clears the selection.
  void SetCurSel(int index);
  // The height of a row as laid out now.
  [[nodiscard]] int RowHeight(int index) const;
  [[nodiscard]] bool HasKeyboardFocus() const { return m_keyboardFocus && hasFocus(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QList<QPixmap> m_images;
  QSize m_iconSize;
  bool m_transparent = false;
  bool m_keyboardFocus = false;
};

}  // namespace ridor
