/*
 * Offers /var/log as the common data folder when it exists as a directory, and makes or checks a
 * private folder for the effective user.
 */
#include "platform/SystemFolders.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>

namespace ridor {

QString CommonAppDataFolder() {
  struct stat st {};
  if (::stat("/var/log", &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {};
  }
  return QStringLiteral("/var/log");
}

bool EnsureClosedFolder(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  // An existing path is not an error here; the checks after opening decide whether it can be used.
  if (native.isEmpty() || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)) {
    return false;
  }
  // Opened without following a link, so the checks and the mode change hit
  // the same folder.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st {};
  // Another owner or a non-folder fails, while a folder of ours with a wider mode is narrowed to
  // 0700 rather than refused.
  const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                    ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return ours;
}

}  // namespace ridor
