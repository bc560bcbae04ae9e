#pragma once

#include <QRect>

namespace ridor {

// Converts the dialog templates' dialog units into pixels. A horizontal unit
// is a quarter of the template font's average character width, a vertical
// unit an eighth of its height. The templates use "MS Shell Dlg" 8, which
// measures 6 × 13 pixels at 96 dpi; the base units follow the display scale
// like the template font does on the platform the layouts were drawn for, so
// the positions and sizes can be written exactly as the templates give them.
class DialogUnits {
 public:
  explicit DialogUnits(double dpiZoomInRatio);

  [[nodiscard]] int BaseX() const { return m_baseX; }
  [[nodiscard]] int BaseY() const { return m_baseY; }

  [[nodiscard]] int X(int du) const;
  [[nodiscard]] int Y(int du) const;
  // A rectangle given as left, top, width, height in dialog units.
  [[nodiscard]] QRect Rect(int x, int y, int width, int height) const;

 private:
  int m_baseX;
  int m_baseY;
};

}  // namespace ridor
