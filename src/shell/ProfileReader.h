#pragma once

#include <QString>

namespace ridor {

// Reads one value of an INI-format file (also a printer INF file) the way
// Windows' profile-string reader does: section and key names compared without
// regard to case, blanks around names and values trimmed, one pair of
// matching surrounding quotes (" or ') removed, lines that begin with ";"
// are comments, the first matching section and key win. A missing file,
// section, key or value gives defaultValue. The value is cut to
// bufferChars - 1 characters, as a buffer of that size would hold.
// The file may be UTF-8 or, with a byte-order mark, UTF-16 (as INF files
// often are).
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& filePath, int bufferChars = 1024);

}  // namespace ridor
