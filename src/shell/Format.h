#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ridor {

namespace format_detail {

template <typename T>
std::decay_t<const T> Hold(const T& value) {
  return value;
}
inline QByteArray Hold(const QString& text) { return text.toUtf8(); }

template <typename T>
const T& Pass(const T& value) {
  return value;
}
inline const char* Pass(const QByteArray& bytes) { return bytes.constData(); }

// What an argument is to a printf conversion, after Hold/Pass: a QString
// reaches QString::asprintf as UTF-8 text, so it counts as text.
enum class Kind { Int, Long, LongLong, Double, LongDouble, Text, Pointer, Other };

template <typename T>
consteval Kind KindOf() {
  using U = std::remove_cv_t<std::decay_t<T>>;
  if constexpr (std::is_same_v<U, QString> || std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return Kind::Text;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    return Kind::Pointer;
  } else if constexpr (std::is_enum_v<U>) {
    // An unscoped enumeration passes as its underlying number; a scoped one
    // is no number to printf.
    if constexpr (std::is_convertible_v<U, std::underlying_type_t<U>>) {
      return KindOf<std::underlying_type_t<U>>();
    } else {
      return Kind::Other;
    }
  } else if constexpr (std::is_integral_v<U>) {
    // Varargs promote everything narrower than int to int.
    if constexpr (sizeof(U) <= sizeof(int)) {
      return Kind::Int;
    } else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, unsigned long>) {
      return Kind::Long;
    } else if constexpr (std::is_same_v<U, long long> || std::is_same_v<U, unsigned long long>) {
      return Kind::LongLong;
    } else {
      return Kind::Other;
    }
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return Kind::Double;
  } else if constexpr (std::is_same_v<U, long double>) {
    return Kind::LongDouble;
  } else {
    return Kind::Other;
  }
}

// A check that fails calls one of these. They are never defined: a call in a
// constant evaluation is a compile error that names the fault.
void FormatHasMoreConversionsThanArguments();
void FormatHasFewerConversionsThanArguments();
void FormatArgumentDoesNotMatchItsConversion();
void FormatConversionNotSupported();

// The printf length modifiers, by what an integer or floating-point argument
// must be for them (LP64: size_t, ptrdiff_t and intmax_t are long).
enum class Length { None, Short, Long, LongLong, LongDouble };

consteval void Expect(const Kind* kinds, std::size_t count, std::size_t& next, Kind wanted, bool orPointer = false) {
  if (next >= count) {
    FormatHasMoreConversionsThanArguments();
  }
  const Kind kind = kinds[next++];
  if (kind != wanted && !(orPointer && (kind == Kind::Pointer || kind == Kind::Text))) {
    FormatArgumentDoesNotMatchItsConversion();
  }
}

// A width or a precision: "*" takes an int argument, digits take none.
consteval const char* SkipCount(const char* p, const Kind* kinds, std::size_t count, std::size_t& next) {
  if (*p == '*') {
    Expect(kinds, count, next, Kind::Int);
    return p + 1;
  }
  while (*p >= '0' && *p <= '9') {
    ++p;
  }
  return p;
}

// Walks a printf format ("%[flags][width][.precision][length]conversion")
// and checks every conversion against the argument it takes, as -Wformat
// does for printf itself (signedness aside).
consteval void CheckFormat(const char* format, const Kind* kinds, std::size_t count) {
  std::size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      continue;
    }
    ++p;
    if (*p == '%') {
      continue;
    }
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') {
      ++p;
    }
    p = SkipCount(p, kinds, count, next);  // width
    if (*p == '.') {
      p = SkipCount(p + 1, kinds, count, next);  // precision
    }
    Length length = Length::None;
    if (*p == 'h') {
      length = Length::Short;
      p += p[1] == 'h' ? 2 : 1;
    } else if (*p == 'l' && p[1] == 'l') {
      length = Length::LongLong;
      p += 2;
    } else if (*p == 'l' || *p == 'z' || *p == 'j' || *p == 't') {
      length = Length::Long;
      ++p;
    } else if (*p == 'L') {
      length = Length::LongDouble;
      ++p;
    }
    switch (*p) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (length == Length::LongDouble) {
          FormatConversionNotSupported();
        }
        Expect(kinds, count, next,
               length == Length::Long       ? Kind::Long
               : length == Length::LongLong ? Kind::LongLong
                                            : Kind::Int);
        break;
      case 'c':
      case 's':
        if (length != Length::None) {
          FormatConversionNotSupported();  // QString::asprintf reads %lc and %ls as UTF-16
        }
        Expect(kinds, count, next, *p == 'c' ? Kind::Int : Kind::Text);
        break;
      case 'p':
        Expect(kinds, count, next, Kind::Pointer, true);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == Length::Short || length == Length::LongLong) {
          FormatConversionNotSupported();
        }
        Expect(kinds, count, next, length == Length::LongDouble ? Kind::LongDouble : Kind::Double);
        break;
      default:  // %n, an unknown conversion or a format that ends inside one
        FormatConversionNotSupported();
    }
  }
  if (next != count) {
    FormatHasFewerConversionsThanArguments();
  }
}

}  // namespace format_detail

// A printf format checked at compile time against the types of the arguments
// that go with it. Made implicitly from a string literal (or any constant
// expression) at the call site of Format, LogF and the like; a conversion
// that does not fit its argument, a missing or a surplus argument does not
// compile.
template <typename... Args>
class FormatString {
 public:
  consteval FormatString(const char* format) : m_format(format) {  // NOLINT(google-explicit-constructor)
    constexpr format_detail::Kind kKinds[sizeof...(Args) + 1] = {format_detail::KindOf<Args>()...,
                                                                 format_detail::Kind::Other};
    format_detail::CheckFormat(format, kKinds, sizeof...(Args));
  }
  [[nodiscard]] constexpr const char* get() const { return m_format; }

 private:
  const char* m_format;
};

// The format parameter of a function whose arguments follow it: only the
// arguments decide Args.
template <typename... Args>
using CheckedFormat = FormatString<std::type_identity_t<Args>...>;

// printf-style formatting into UTF-16 text. The program's message and log
// formats are written as printf formats ("%s", "%d", "%.2lf", "%llu"); a
// QString argument stands for "%s" and is passed on as UTF-8, which is how
// QString::asprintf reads "%s". The format is checked at compile time.
//
// The format has been checked where it was written; clang cannot see that
// through the template and warns for the calls without arguments, so the
// warning is off here (the fuzz build compiles with clang and -Werror).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
template <typename... Args>
QString Format(CheckedFormat<Args...> format, const Args&... args) {
  auto held = std::make_tuple(format_detail::Hold(args)...);
  return std::apply(
      [text = format.get()](const auto&... values) { return QString::asprintf(text, format_detail::Pass(values)...); },
      held);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace ridor
