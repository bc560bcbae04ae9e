/*
 * Converts dialog units to pixels from base units scaled by the display ratio: X divides by 4 and
 * Y by 8, with rounding half away from zero. Rect converts both corners, so the sizes come from
 * edge differences. For example, at ratio 1.25 the bases are 7 × 16, and X(10) = 70/4 = 17.5,
 * which rounds to 18.
 */
#include "ui/kit/DialogUnits.h"

#include <algorithm>

namespace ridor {

namespace {

// value × numerator / denominator, rounded half away from zero.
int MulDiv(int value, int numerator, int denominator) {
  // The product is formed in 64 bits, and adding or subtracting half the denominator before the
  // truncating division rounds the halves outward: −6/4 gives (−6−2)/4 = −2.
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

// The bases are truncated, never below 1: ratio 1.25 gives int(7.5) = 7 and int(16.25) = 16.
DialogUnits::DialogUnits(double dpiZoomInRatio)
    : m_baseX(std::max(1, static_cast<int>(6 * dpiZoomInRatio))),
      m_baseY(std::max(1, static_cast<int>(13 * dpiZoomInRatio))) {}

int DialogUnits::X(int du) const { return MulDiv(du, m_baseX, 4); }
int DialogUnits::Y(int du) const { return MulDiv(du, m_baseY, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  const int left = X(x);
  const int top = Y(y);
  // Width and height are differences of converted edges, so rectangles that touch in dialog units
  // also touch in pixels, even when one rounds up and the next rounds down.
  return {left, top, X(x + width) - left, Y(y + height) - top};
}

}  // namespace ridor
