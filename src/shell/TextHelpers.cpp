/*
 * Parses and checks short texts character by character, without locale or regular expressions: a
 * decimal reader clamped to the int range, an ASCII-only upper-caser and two validators. The
 * host-name check first accepts any plain IPv4 address, and otherwise checks the labels itself.
 */
#include "shell/TextHelpers.h"

#include <QList>
#include <QStringList>

#include <climits>

namespace ridor {

int ParseDecimal(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
    negative = text.at(i) == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
    value = value * 10 + (text.at(i).unicode() - u'0');
    // Capping the running value at INT_MAX + 1 keeps the long long from overflowing on long digit
    // runs, while "-2147483648" still reaches INT_MIN exactly; "99999999999" stops at INT_MAX + 1
    // and is clamped to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      value = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > INT_MAX) {
    return INT_MAX;
  }
  if (value < INT_MIN) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') {
      c = QChar(c.unicode() - (u'a' - u'A'));
    }
  }
  return out;
}

bool IsPlainIpv4Address(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.size() != 4) {
    return false;
  }
  for (const QString& part : parts) {
    // The length and leading-zero tests run before any digit is converted, so value never exceeds
    // 999, and "" or "010" is refused at once.
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0')) {
      return false;
    }
    int value = 0;
    for (const QChar c : part) {
      if (c < u'0' || c > u'9') {
        return false;
      }
      value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 255) {
      return false;
    }
  }
  return true;
}

bool IsPlainHostName(const QString& text) {
  if (IsPlainIpv4Address(text)) {
    return true;
  }
  if (text.isEmpty() || text.size() > 253) {
    return false;
  }
  bool allDigits = true;
  for (const QStringView label : QStringView(text).split(u'.')) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') {
      return false;
    }
    for (const QChar c : label) {
      const char16_t u = c.unicode();
      const bool digit = u >= '0' && u <= '9';
      if (!digit && !(u >= 'a' && u <= 'z') && !(u >= 'A' && u <= 'Z') && u != '-') {
        return false;
      }
      // allDigits stays true only when every character of every label is a digit, as in "1.2.3".
      allDigits = allDigits && (digit || u == '.');
    }
  }
  // Digits and dots only, but not a plain address ("1.2.3", "010.0.0.1"):
  // resolvers read such names as addresses in ways of their own.
  return !allDigits;
}

}  // namespace ridor
