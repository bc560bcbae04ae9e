#pragma once

#include "install/ZipEntryInfo.h"
#include "install/ZipStatus.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace ridor {

// A ZIP archive opened read-only (a downloaded package). Decodes stored,
// deflated, bzip2 and LZMA entries; encrypted entries are never extracted
// because no password is ever given.
//
// Owned by one thread at a time (the install worker); not safe for concurrent
// use. Failures come back as ZipStatus values, never as exceptions.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive at path (closing any archive held before). CannotOpen
  // when the file is missing, unreadable or not a ZIP archive.
  ZipStatus Open(const QString& path);
  void Close();
  [[nodiscard]] bool IsOpen() const;

  // The archive comment as stored; empty when there is none or nothing is open.
  [[nodiscard]] QByteArray Comment() const;
  [[nodiscard]] std::uint64_t EntryCount() const;

  // The entry at position index (0 to EntryCount() - 1); false when out of range.
  bool Entry(std::uint64_t index, ZipEntryInfo* info) const;

  // Writes the uncompressed bytes of the entry at position index into
  // destinationPath, creating or truncating that file. The destination's
  // folder must exist; a symbolic link at destinationPath is refused
  // (CannotCreateDestination), never written through. The data is streamed
  // in chunks and stops at the entry's declared size: data that goes on past
  // it, ends short of it or does not match the CRC-32 is ReadFailed, as is an
  // LZMA entry that asks for a larger dictionary than the decoder sets up.
  // On any failure after the destination was opened the destination is
  // removed; failures before (encrypted, unknown entry) leave it as it was.
  ZipStatus Extract(std::uint64_t index, const QString& destinationPath) const;

  // The same for the first entry whose stored name is exactly entryName
  // (NotContained when there is none). The install worker extracts by
  // position: names need not be unique, nor valid text.
  ZipStatus Extract(const QByteArray& entryName, const QString& destinationPath) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// One-shot form: opens archivePath, extracts one entry, closes it again.
ZipStatus ExtractZipEntry(const QString& archivePath, const QByteArray& entryName, const QString& destinationPath);

}  // namespace ridor
