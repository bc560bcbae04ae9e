#include "shell/Log.h"

#include "platform/DebugOutput.h"
#include "platform/FileAppend.h"
#include "platform/SystemFolders.h"

#include <ctime>

namespace ridor {

QString g_strLogFilePath;

namespace {

QString TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    return {};
  }
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "[%Y-%m-%d, %H:%M:%S] ", &local);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(n));
}

void AppendEscaped(QByteArray& out, char32_t codePoint) {
  out += "\\u{";
  out += QByteArray::number(static_cast<uint>(codePoint), 16).toUpper();
  out += '}';
}

}  // namespace

QByteArray LogLineBytes(const QString& stamp, const QString& text) {
  // One byte per character: U+0000..U+00FF as ISO 8859-1. Characters above
  // U+00FF are written as \u{HEX} of their code point so that names in other
  // scripts stay readable. Line breaks and other control characters inside an
  // entry (names and texts that arrive from the network) are escaped the same
  // way, so an entry is always exactly one line; the tab stays as it is.
  QByteArray out;
  const QString whole = stamp + text;
  out.reserve(whole.size() + 2);
  for (qsizetype i = 0; i < whole.size(); ++i) {
    const QChar c = whole.at(i);
    char32_t cp = c.unicode();
    if (c.isHighSurrogate() && i + 1 < whole.size() && whole.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(c, whole.at(i + 1));
      ++i;
    }
    const bool control = (cp < 0x20 && cp != u'\t') || cp == 0x7F;
    if (cp > 0xFF || control) {
      AppendEscaped(out, cp);
    } else {
      out += static_cast<char>(cp);
    }
  }
  out += "\r\n";
  return out;
}

void WriteLog(QString path, QString text) {
  if (path.isEmpty()) {
    return;
  }
  AppendWhole(path, LogLineBytes(TimeStamp(), text));
}

void LogRoutineIn(const char* prefix, const char* routine, bool toDebugger) {
  if (toDebugger) {
    DebugOutput(QString::fromLatin1(routine) + QStringLiteral(" In\n"));
  }
  LogF("%s%s In", prefix, routine);
}

void LogRoutineOut(const char* prefix, const char* routine, bool toDebugger) {
  if (toDebugger) {
    DebugOutput(QString::fromLatin1(routine) + QStringLiteral(" Out\n"));
  }
  LogF("%s%s Out", prefix, routine);
}

bool TurnLogOn(const QString& commonAppDataFolder) {
  if (commonAppDataFolder.isEmpty()) {
    return false;
  }
  // The log records paths, devices and what the program ran: a folder that
  // is a link or another user's stays unused, and the log off, rather than
  // writing as root wherever it leads.
  const QString folder = commonAppDataFolder + QStringLiteral("/RidorirOzoraz");
  if (!EnsureClosedFolder(folder)) {
    return false;
  }
  g_strLogFilePath = folder + QStringLiteral("/RidorirOzoraz.log");
  return true;
}

}  // namespace ridor
