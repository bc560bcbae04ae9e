#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace ridor {

// A version as its list of numbers, most significant first.
using VersionNumbers = std::vector<std::uint32_t>;

// The running program's own file version: always four numbers, taken from the
// build's program version (the CMake project version) as recorded in the
// executable (settings::FileVersionRecord). Missing numbers are 0; each
// number is 16 bits wide like the fields of a file version.
VersionNumbers ProgramFileVersion();

// The version an executable file records in its own bytes: the numbers after
// the one text "RidorirOzorazFileVersion=" that is followed by a digit (every
// build carries it, see ProgramFileVersion; in a signed file the signature
// covers it). Empty when the file cannot be read, records none, or records
// two different ones. Reads the file; any thread.
VersionNumbers RecordedFileVersion(const QString& path);

// The numbers of a version text as the catalogue offers it ("1.0.0.18"): split
// at ".", empty pieces skipped, each piece converted by ParseDecimal (so "x"
// gives 0 and "-1" gives 4294967295). Any count of numbers.
VersionNumbers ParseVersionText(const QString& text);

// True when current is older than latest: the first differing number decides
// (compared unsigned); when one list is a prefix of the other, the shorter one
// is older. Equal lists are not older.
bool IsOlderVersion(const VersionNumbers& current, const VersionNumbers& latest);

}  // namespace ridor
