#pragma once

#include <cstddef>
#include <span>

namespace ridor {

// One text file compiled into the program (UTF-8, as written).
struct EmbeddedText {
  const char* name;            // path below src/app/texts, e.g. "strings_7.txt"
  const unsigned char* bytes;  // followed by a zero byte not counted in size
  std::size_t size;
};

// Every embedded text file, sorted by name. Generated at configure time.
std::span<const EmbeddedText> EmbeddedTexts();

}  // namespace ridor
