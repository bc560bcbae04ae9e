/*
 * Sets up the styled progress bar: a 0–100 range with hidden text, and a marquee mode made by Qt's
 * empty 0–0 range.
 */
#include "ui/kit/SkinProgressBar.h"

namespace ridor {

SkinProgressBar::SkinProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
  setStyleSheet(QStringLiteral(
      "QProgressBar { background: rgba(255,255,255,40); border: 1px solid rgba(255,255,255,90); border-radius: 4px; }"
      "QProgressBar::chunk { border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
      " stop:0 #7fd3ff, stop:1 #2a9de0); }"));
}

void SkinProgressBar::SetMarquee(bool on) {
  if (on) {
    // A range of 0 to 0 makes Qt draw a busy indicator, which IsMarquee tests for.
    setRange(0, 0);
  } else {
    // Leaving marquee mode also resets the position to 0.
    setRange(0, 100);
    setValue(0);
  }
}

}  // namespace ridor
