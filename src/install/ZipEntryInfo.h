#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ridor {

// What the install worker reads of one archive entry, all from the central
// directory. The fields name and comment are the bytes as stored in the
// archive ("/" as separator); path is the name as text, decoded the way the
// ZIP format and the common readers decode it: UTF-8 when the entry's UTF-8
// flag (general-purpose bit 11) is set, code page 437 otherwise. Packages made
// on Windows store names in the maker's code page without the flag (Shift-JIS
// from Japanese systems); they still come out under a name that is valid
// text, because entries are extracted by position, never looked up by name.
struct ZipEntryInfo {
  QByteArray name;                     // as stored
  QString path;                        // name decoded (see above)
  std::uint64_t uncompressedSize = 0;  // 64-bit: zip64 entries of 4 GiB and more keep their size
  std::uint64_t compressedSize = 0;
  bool passwordProtected = false;       // general-purpose flag bit 0
  std::uint16_t compressionMethod = 0;  // 0 stored, 8 deflate, 12 bzip2, 14 LZMA, ...
  QByteArray comment;
  std::uint32_t crc32 = 0;
  bool directory = false;  // external attributes: 0x10 (DOS), or a Unix folder mode

  // The install worker's folder rule: a folder entry, a name ending in "/",
  // or an empty file (of size 0 in all 64 bits) becomes a folder.
  [[nodiscard]] bool IsFolder() const { return directory || uncompressedSize == 0 || name.endsWith('/'); }
};

}  // namespace ridor
