#pragma once

#include "install/ZipEntryInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ridor {

// The archive listing written to the debugger output while a package is
// unpacked: the header right after opening, then one block per entry as the
// walk reaches it. Every line ends in a line feed.
QString ZipListingHeader(const QByteArray& comment, std::uint64_t entryCount);
QString ZipListingEntry(const ZipEntryInfo& entry);

void WriteZipListingHeader(const QByteArray& comment, std::uint64_t entryCount);
void WriteZipListingEntry(const ZipEntryInfo& entry);

}  // namespace ridor
