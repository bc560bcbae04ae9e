#pragma once

#include <QString>

#include <cstddef>
#include <cstring>

namespace ridor {

// A zero-terminated UTF-16 text of fixed capacity (terminator included), kept
// inline so that records holding it are plain values that can be copied
// between threads byte for byte. Longer texts are cut to fit, never beyond a
// whole character: a surrogate pair is not split.
template <std::size_t Capacity>
struct FixedText {
  static_assert(Capacity >= 1);

  char16_t data[Capacity] = {};

  static constexpr std::size_t capacity() { return Capacity; }

  void set(const QString& text) {
    qsizetype n = text.size();
    if (n > static_cast<qsizetype>(Capacity - 1)) {
      n = static_cast<qsizetype>(Capacity - 1);
      if (n > 0 && text.at(n - 1).isHighSurrogate()) {
        --n;
      }
    }
    std::memcpy(data, text.utf16(), static_cast<std::size_t>(n) * sizeof(char16_t));
    std::memset(data + n, 0, (Capacity - static_cast<std::size_t>(n)) * sizeof(char16_t));
  }

  FixedText& operator=(const QString& text) {
    set(text);
    return *this;
  }

  [[nodiscard]] qsizetype length() const {
    qsizetype n = 0;
    while (n < static_cast<qsizetype>(Capacity) && data[n] != u'\0') {
      ++n;
    }
    return n;
  }

  [[nodiscard]] bool empty() const { return data[0] == u'\0'; }

  [[nodiscard]] QString str() const { return QString::fromUtf16(data, length()); }

  void clear() { std::memset(data, 0, sizeof(data)); }
};

}  // namespace ridor
