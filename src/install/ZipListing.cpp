/*
 * Turns the archive's central-directory data into listing text for the debugger output.
 * ZipListingHeader and ZipListingEntry only build strings. The Write variants pass those strings
 * through WriteLines, which sends each line on its own. StoredText decides how the stored comment
 * and name bytes are shown.
 */
#include "install/ZipListing.h"

#include "platform/DebugOutput.h"
#include "shell/Format.h"

#include <QStringList>

namespace ridor {

namespace {

// Archive texts are 8-bit as stored; shown as UTF-8 when they decode as such,
// byte for byte otherwise.
QString StoredText(const QByteArray& bytes) {
  // fromUtf8 replaces each invalid sequence with U+FFFD, so finding one means the bytes were not
  // UTF-8. For example, a lone 0xE9 is not UTF-8 and falls back to Latin-1, where it reads "é".
  // Text that really contains U+FFFD also falls back.
  QString text = QString::fromUtf8(bytes);
  if (text.contains(QChar::ReplacementCharacter)) {
    text = QString::fromLatin1(bytes);
  }
  return text;
}

// The debugger output takes one line per text.
void WriteLines(const QString& text) {
  // The built text ends in a line feed, and SkipEmptyParts drops the empty piece after it; blank
  // lines inside a comment are dropped too. split removes the separators, so each line gets its
  // line feed back.
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    DebugOutput(line + '\n');
  }
}

}  // namespace

QString ZipListingHeader(const QByteArray& comment, std::uint64_t entryCount) {
  return Format("[o] Listing archive (comment: '%s'):\n", StoredText(comment)) +
         Format("[o] Entries count: %lu\n", static_cast<unsigned long>(entryCount));
}

QString ZipListingEntry(const ZipEntryInfo& entry) {
  QString text;
  text += Format("[o] -- %s\n", StoredText(entry.name));
  text += Format("[o]   >> uncompressed size: %lu\n", static_cast<unsigned long>(entry.uncompressedSize));
  text += Format("[o]   >> compressed size: %lu\n", static_cast<unsigned long>(entry.compressedSize));
  text += Format("[o]   >> password protected: %s\n", entry.passwordProtected ? "yes" : "no");
  text += Format("[o]   >> compression method: %s\n", entry.compressionMethod == 8 ? "DEFLATE" : "stored");
  text += Format("[o]   >> comment: %s\n", StoredText(entry.comment));
  // The CRC is padded to eight hex digits; 0x1A2B prints as 0x00001A2B.
  text += Format("[o]   >> crc32: 0x%08X\n", static_cast<unsigned int>(entry.crc32));
  return text;
}

void WriteZipListingHeader(const QByteArray& comment, std::uint64_t entryCount) {
  WriteLines(ZipListingHeader(comment, entryCount));
}

void WriteZipListingEntry(const ZipEntryInfo& entry) { WriteLines(ZipListingEntry(entry)); }

}  // namespace ridor
