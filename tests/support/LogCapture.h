#pragma once

#include "shell/Log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace ridor::test {

// Turns the diagnostic log on into a temporary file for its lifetime and
// reads the entries back without their time stamps.
class LogCapture {
 public:
  LogCapture() { g_strLogFilePath = m_dir.filePath(QStringLiteral("RidorirOzoraz.log")); }
  ~LogCapture() { g_strLogFilePath.clear(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] QStringList Entries() const {
    QFile file(m_dir.filePath(QStringLiteral("RidorirOzoraz.log")));
    QStringList entries;
    if (!file.open(QIODevice::ReadOnly)) {
      return entries;
    }
    for (QByteArray line : file.readAll().split('\n')) {
      if (line.isEmpty()) {
        continue;
      }
      line.chop(line.endsWith('\r') ? 1 : 0);
      // "[YYYY-MM-DD, HH:MM:SS] " is 23 characters.
      entries << QString::fromLatin1(line.mid(23));
    }
    return entries;
  }

  [[nodiscard]] QString Whole() const { return Entries().join(u'\n'); }

 private:
  QTemporaryDir m_dir;
};

}  // namespace ridor::test
