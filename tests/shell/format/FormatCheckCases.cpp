// Compiled once per case by the format_check tests (tests/shell/CMakeLists.txt):
// case 0 must compile, every other case must be rejected by the compile-time
// check of Format's and LogF's formats, naming the fault.
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ridor {

void FormatCheckCase() {
  [[maybe_unused]] const qint64 size = 1;
  [[maybe_unused]] const char* text = "text";
#if RIDOR_FORMAT_CASE == 0
  // Every form the program uses, each with the argument it takes.
  (void)Format("%lld %llu %s %s %d %u %x %zu %lu %.2lf %5.1f %-*d %.*s %c %p %%", size, quint64{1}, QString(), text, 42,
               1u, short{1}, std::size_t{1}, 1ul, 1.5, 1.0f, 3, 4, 2, "ab", 'a', &size);
  (void)Format("no conversion, 100%%");
  LogF("%s%s In", "prefix - ", text);
  ReportError("prefix - ", "Error WinHttpConnect. GetLastError() : %d", 7);
  ReportError("prefix - ", "ERROR: FileSize == 0");
#elif RIDOR_FORMAT_CASE == 1
  (void)Format("%d %s", size, 42);  // a 64-bit number for %d, a number for %s
#elif RIDOR_FORMAT_CASE == 2
  LogF("CONTENT_LENGTH = %d", size);  // LogF is checked as Format is
#elif RIDOR_FORMAT_CASE == 3
  (void)Format("%lld", 42);  // an int for %lld
#elif RIDOR_FORMAT_CASE == 4
  (void)Format("%.2lf", text);  // text for a floating-point conversion
#elif RIDOR_FORMAT_CASE == 5
  (void)Format("%s", QByteArray("x"));  // bytes are not text to Format
#elif RIDOR_FORMAT_CASE == 6
  (void)Format("%s and %s", text);  // a conversion without its argument
#elif RIDOR_FORMAT_CASE == 7
  ReportError("prefix - ", "ERROR: FileSize == 0", 0);  // an argument without its conversion
#elif RIDOR_FORMAT_CASE == 8
  (void)Format("%ls", text);  // QString::asprintf reads %ls as UTF-16
#elif RIDOR_FORMAT_CASE == 9
  (void)Format("%d%", 1);  // the format ends inside a conversion
#endif
}

}  // namespace ridor
