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

// A dotted IPv4 address written plainly: four decimal numbers 0-255 of one
// to three digits, without blanks, signs or leading zeros.
bool IsPlainIpv4Address(const QString& text);

// A host name as a URL may name a server: a plain dotted IPv4 address, or
// labels of ASCII letters, digits and "-" (1 to 63 each, not starting or
// ending with "-") joined by ".", 253 characters at most. No port, no
// brackets, no trailing dot.
bool IsPlainHostName(const QString& text);

}  // namespace ridor
