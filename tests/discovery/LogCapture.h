#pragma once

#include "app/Log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace ridor {

// Turns the diagnostic log on into a temporary file for one test and gives
// its entries back without their time stamps.
class LogCapture {
 public:
  LogCapture() { g_strLogFilePath = m_dir.filePath("RidorirOzoraz.log"); }
  ~LogCapture() { g_strLogFilePath.clear(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] QStringList Entries() const {
    QFile file(g_strLogFilePath);
    QStringList out;
    if (!file.open(QIODevice::ReadOnly)) {
      return out;
    }
    for (QByteArray line : file.readAll().split('\n')) {
      if (line.endsWith('\r')) {
        line.chop(1);
      }
      const qsizetype stamp = line.indexOf("] ");
      if (line.startsWith('[') && stamp >= 0) {
        out << QString::fromLatin1(line.mid(stamp + 2));
      } else if (line.startsWith('[')) {
        out << QString();
      }
    }
    return out;
  }

  [[nodiscard]] bool Has(const QString& entry) const { return Entries().contains(entry); }
  [[nodiscard]] int Count(const QString& entry) const { return static_cast<int>(Entries().count(entry)); }

 private:
  QTemporaryDir m_dir;
};

}  // namespace ridor
