#pragma once

#include <QByteArray>

#include <cstdint>

namespace ridor {

// What the install worker reads of one archive entry, all from the central
// directory. Texts are the bytes as stored in the archive (names normally
// UTF-8, "/" as separator); the install worker decodes them.
struct ZipEntryInfo {
  QByteArray Name;                     // as stored
  std::uint32_t UncompressedSize = 0;  // a size of 0 makes the entry count as a folder
  std::uint32_t CompressedSize = 0;
  bool PasswordProtected = false;      // general-purpose flag bit 0
  std::uint16_t CompressionMethod = 0; // 0 stored, 8 deflate, 12 bzip2, 14 LZMA, ...
  QByteArray Comment;
  std::uint32_t Crc32 = 0;
  bool Directory = false;              // external attribute 0x10
};

}  // namespace ridor
