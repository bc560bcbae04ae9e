#pragma once

#include <QFont>

class QWidget;

namespace ridor {

// The program's fonts: "Verdana" with a font-description height (the cell
// height, internal leading included) and optionally bold; every other
// attribute is the platform default.
QFont MakeVerdanaFont(int logFontHeight, bool bold = false);

// Gives a control its font: the German or the other base height, chosen by the
// interface language, times the display scale, truncated. The height chosen
// is kept on the control (AppliedFontHeight) for diagnostics and tests.
void ApplyDialogFont(QWidget* control, int germanBase, int otherBase, double dpiZoomInRatio, bool bold = false);

// The font-description height ApplyDialogFont gave the control; 0 if none.
int AppliedFontHeight(const QWidget* control);

}  // namespace ridor
