/*
 * Finds a named tool as an executable regular file, trying sbin folders before bin folders, or
 * returns empty.
 */
#include "platform/SystemTool.h"

#include <QFileInfo>

namespace ridor {

QString SystemToolPath(const QString& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const QString path = QString::fromLatin1(folder) + name;
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) {
      return path;
    }
  }
  return {};
}

}  // namespace ridor
