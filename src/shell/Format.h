#pragma once

#include <QByteArray>
#include <QString>

#include <tuple>
#include <type_traits>
#include <utility>

namespace ridor {

namespace format_detail {

template <typename T>
std::decay_t<T> Hold(const T& value) {
  return value;
}
inline QByteArray Hold(const QString& text) { return text.toUtf8(); }

template <typename T>
const T& Pass(const T& value) {
  return value;
}
inline const char* Pass(const QByteArray& bytes) { return bytes.constData(); }

}  // namespace format_detail

// printf-style formatting into UTF-16 text. The program's message and log
// formats are written as printf formats ("%s", "%d", "%.2lf", "%llu"); a
// QString argument stands for "%s" and is passed on as UTF-8, which is how
// QString::asprintf reads "%s".
//
// format is always a literal at the call site; clang cannot see that through
// the template and warns for the calls without arguments, so the warning is
// off here (the fuzz build compiles with clang and -Werror).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
template <typename... Args>
QString Format(const char* format, const Args&... args) {
  auto held = std::make_tuple(format_detail::Hold(args)...);
  return std::apply(
      [format](const auto&... values) { return QString::asprintf(format, format_detail::Pass(values)...); }, held);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // namespace ridor
