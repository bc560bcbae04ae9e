/*
 * Maps a-z to A-Z by a fixed code-unit offset, with no locale involved.
 */
#include "discovery/AsciiText.h"

namespace ridor {

QString UpperAscii(QString text) {
  for (QChar& c : text) {
    if (c >= u'a' && c <= u'z') {
      c = QChar(c.unicode() - (u'a' - u'A'));
    }
  }
  return text;
}

}  // namespace ridor
