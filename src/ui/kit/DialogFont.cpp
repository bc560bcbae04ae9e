#include "ui/kit/DialogFont.h"

#include "shell/StringTable.h"

#include <QFontMetricsF>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ridor {

namespace {
constexpr const char* kHeightProperty = "ridorFontHeight";
}

QFont MakeVerdanaFont(int logFontHeight, bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setStyleHint(QFont::SansSerif);
  font.setBold(bold);
  const int cell = std::max(1, logFontHeight);
  // A positive font-description height is the cell height (ascent + descent);
  // Qt sizes fonts by the em. Measure the face once at the cell height and
  // scale the em so that the cell comes out at the asked height.
  font.setPixelSize(cell);
  const qreal measured = QFontMetricsF(font).height();
  if (measured > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cell * cell / measured))));
  }
  return font;
}

void ApplyDialogFont(QWidget* control, int germanBase, int otherBase, double dpiZoomInRatio, bool bold) {
  const int height = ScaledFontHeight(IsLangDE() ? germanBase : otherBase, dpiZoomInRatio);
  control->setFont(MakeVerdanaFont(height, bold));
  control->setProperty(kHeightProperty, height);
}

int AppliedFontHeight(const QWidget* control) { return control->property(kHeightProperty).toInt(); }

}  // namespace ridor
