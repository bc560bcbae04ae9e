#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace ridor {

// A version as its list of numbers, most significant first.
using VersionNumbers = std::vector<std::uint32_t>;

// The running program's own file version: always four numbers, taken from the
// build's program version (the CMake project version). Missing numbers are 0;
// each number is 16 bits wide like the fields of a file version.
VersionNumbers ProgramFileVersion();

// The numbers of a version text as the catalogue offers it ("1.0.0.18"): split
// at ".", empty pieces skipped, each piece converted by ParseDecimal (so "x"
// gives 0 and "-1" gives 4294967295). Any count of numbers.
VersionNumbers ParseVersionText(const QString& text);

// True when current is older than latest: the first differing number decides
// (compared unsigned); when one list is a prefix of the other, the shorter one
// is older. Equal lists are not older.
bool IsOlderVersion(const VersionNumbers& current, const VersionNumbers& latest);

}  // namespace ridor
