#pragma once

#include <QString>

namespace ridor {

// Text conversions shared by the start-up arguments, the catalogue and the
// self-update. Free of state; any thread.

// The decimal conversion of numbers that arrive as text (argument values,
// version pieces, a Content-Length header): optional leading blanks and sign,
// digits up to the first non-digit, 0 when there are none; clamped to the
// 32-bit range.
int ParseDecimal(const QString& text);

// Upper-cases ASCII letters only, so positions and every other character stay
// as they are.
QString AsciiUpper(const QString& text);

}  // namespace ridor
