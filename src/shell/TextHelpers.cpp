#include "shell/TextHelpers.h"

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

}  // namespace ridor
