#include "platform/SystemFolders.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace ridor {

QString CommonAppDataFolder() {
  struct stat st {};
  if (::stat("/var/log", &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {};
  }
  return QStringLiteral("/var/log");
}

bool PathExists(const QString& path) {
  struct stat st {};
  return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

bool CreateFolder(const QString& path) {
  return ::mkdir(path.toLocal8Bit().constData(), 0755) == 0;
}

}  // namespace ridor
