/*
 * Derives the display scale from the primary screen's vertical logical DPI, with 1.0 whenever
 * there is no usable reading.
 */
#include "ui/kit/DisplayScale.h"

#include <QGuiApplication>
#include <QScreen>

namespace ridor {

double ReadDpiZoomInRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return 1.0;
  }
  const double dpi = screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace ridor
