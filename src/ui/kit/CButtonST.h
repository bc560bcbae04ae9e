#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPoint>

#include <array>

namespace ridor {

// The skinned push button, also usable as a check box. Everything is drawn by
// the control in a fixed order: background, border, icon, face bitmap, text,
// focus rectangle. A flat button (the default) becomes hot while the mouse is
// over it. Check state follows the standard check-box messages: SetCheck(1)
// or SetCheck(2) checks, SetCheck(0) clears, GetCheck answers 1 or 0.
class CButtonST : public QAbstractButton {
  Q_OBJECT

 public:
  // Placement of image and text.
  enum Align {
    ST_ALIGN_HORIZ = 0,
    ST_ALIGN_VERT = 1,
    ST_ALIGN_HORIZ_RIGHT = 2,
    ST_ALIGN_OVERLAP = 3,
    ST_ALIGN_ROW = 4
  };
  // Colour slots: background and text when hot, normally, when focused.
  enum ColorIndex {
    BTNST_COLOR_BK_IN = 0,
    BTNST_COLOR_FG_IN,
    BTNST_COLOR_BK_OUT,
    BTNST_COLOR_FG_OUT,
    BTNST_COLOR_BK_FOCUS,
    BTNST_COLOR_FG_FOCUS
  };

  enum class IconSlot { None, In, Out };
  enum class FaceSlot { None, Hot, Normal, Pressed };

  // What the last paint drew, for diagnostics and tests.
  struct PaintRecord {
    IconSlot icon = IconSlot::None;
    FaceSlot face = FaceSlot::None;
    QColor text;
    bool border = false;
    bool focusRect = false;
  };

  inline static const QColor kDisabledText{0x5A, 0x5A, 0x5A};

  // checkBox: the check-box style (check-box mode); defaultButton: the
  // default-button style.
  explicit CButtonST(QWidget* parent = nullptr, bool checkBox = false, bool defaultButton = false);

  [[nodiscard]] bool IsCheckBox() const { return m_checkBox; }
  [[nodiscard]] bool IsDefault() const { return m_default; }

  void SetAlign(int align, bool repaint = true);
  void SetColor(int index, const QColor& color, bool repaint = true);
  [[nodiscard]] QColor GetColor(int index) const;
  // Face bitmaps for the hot, normal and pressed states, each with the colour
  // whose pixels are left out.
  void SetBitmaps(const QPixmap& hot, const QColor& hotTransparent, const QPixmap& normal,
                  const QColor& normalTransparent, const QPixmap& pressed, const QColor& pressedTransparent,
                  bool repaint = true);
  void SetIcon(const QPixmap& in, const QPixmap& out, bool repaint = true);
  void DrawBorder(bool enable, bool repaint = true);
  // On: no background fill, the parent's background shows through.
  void DrawTransparent(bool enable, bool repaint = true);
  void SetFlat(bool flat, bool repaint = true);
  void SetRowIndent(int x, int y);
  // The tooltip covers the whole control; lines are wrapped at 400 pixels.
  void SetTooltipText(const QString& text);
  [[nodiscard]] QString TooltipText() const { return m_tooltipWrapped; }

  void SetCheck(int check, bool repaint = true);
  [[nodiscard]] int GetCheck() const;

  [[nodiscard]] bool IsHot() const { return m_hot; }
  [[nodiscard]] const PaintRecord& LastPaint() const { return m_lastPaint; }

  // A text broken at word boundaries into lines no wider than maxWidth in fm.
  static QString WrapToWidth(const QString& text, const QFontMetrics& fm, int maxWidth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  [[nodiscard]] QSize sizeHint() const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Face {
    QPixmap normal;  // transparent colour removed
    QPixmap grey;    // the same, greyed for the disabled state
  };
  static Face MakeFace(const QPixmap& picture, const QColor& transparent);
  void SetHot(bool hot);
  void Refresh(bool repaint);

  bool m_checkBox;
  bool m_default;
  bool m_hot = false;
  bool m_flat = true;
  bool m_drawBorder = true;
  bool m_transparent = false;
  bool m_keyboardFocus = false;
  int m_align = ST_ALIGN_HORIZ;
  QPoint m_rowIndent{16, 16};
  std::array<QColor, 6> m_colors;
  Face m_faceHot, m_faceNormal, m_facePressed;
  QPixmap m_iconIn, m_iconOut;
  QString m_tooltipWrapped;
  PaintRecord m_lastPaint;
};

}  // namespace ridor
