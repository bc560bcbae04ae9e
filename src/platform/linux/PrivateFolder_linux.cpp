/*
 * Finds and makes folders and files that belong to the effective user and that group and others
 * cannot write. Paths from the environment count only when absolute. PrivateTempBase prefers
 * TMPDIR, then the cache folder from XDG_CACHE_HOME or the home folder, making that one level if
 * absent. EnsurePrivateFolder and EnsureOwnFolder create a folder with an exact mode and then vet
 * it by lstat, so a symbolic link in its place is refused rather than followed.
 */
#include "platform/PrivateFolder.h"

#include <QByteArray>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace ridor {

namespace {

// A folder (not a link to one) owned by the user that neither group nor
// others can write.
bool IsPrivateFolder(const QByteArray& path) {
  struct stat st {};
  // lstat, not stat: a link to a folder is not S_ISDIR, so it fails here.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return false;
  }
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QByteArray AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  QByteArray path(value);
  // Trailing slashes go, but a lone "/" stays: "/tmp//" becomes "/tmp".
  while (path.size() > 1 && path.endsWith('/')) {
    path.chop(1);
  }
  return path;
}

QByteArray HomeFolder() {
  QByteArray home = AbsoluteFromEnvironment("HOME");
  if (!home.isEmpty()) {
    return home;
  }
  // Without an absolute HOME, the password entry of the effective user gives the home folder.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return QByteArray(entry->pw_dir);
  }
  return {};
}

}  // namespace

QString PrivateTempBase() {
  if (const QByteArray tmp = AbsoluteFromEnvironment("TMPDIR"); !tmp.isEmpty() && IsPrivateFolder(tmp)) {
    return QString::fromLocal8Bit(tmp);
  }
  QByteArray cache = AbsoluteFromEnvironment("XDG_CACHE_HOME");
  if (cache.isEmpty()) {
    const QByteArray home = HomeFolder();
    if (home.isEmpty()) {
      return {};
    }
    cache = home + "/.cache";
  }
  // Only the last level is made, so a missing parent makes mkdir fail and the result empty; an
  // existing cache folder is accepted only if it passes IsPrivateFolder.
  if (::mkdir(cache.constData(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  return IsPrivateFolder(cache) ? QString::fromLocal8Bit(cache) : QString();
}

QString EnsurePrivateFolder(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  if (native.isEmpty()) {
    return {};
  }
  // A folder that already exists is checked below rather than changed.
  if (::mkdir(native.constData(), 0700) == 0) {
    // The mode of a new folder is cut by the umask; make it exactly 0700.
    if (::chmod(native.constData(), 0700) != 0) {
      return {};
    }
    return IsPrivateFolder(native) ? path : QString();
  }
  if (errno != EEXIST) {
    return {};
  }
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    return {};
  }
  if (S_ISLNK(st.st_mode)) {
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    return path;
  }
  return IsPrivateFolder(native) ? path : QString();
}

// Returns an empty string on success and a reason otherwise; unlike EnsurePrivateFolder it lets
// group and others read and enter (0755), and an existing folder passes as long as it is this
// user's and not writable by them.
QString EnsureOwnFolder(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  if (native.isEmpty()) {
    return QStringLiteral("no folder named");
  }
  if (::mkdir(native.constData(), 0755) == 0) {
    // The mode of a new folder is cut by the umask; make it exactly 0755.
    if (::chmod(native.constData(), 0755) != 0) {
      return qt_error_string(errno);
    }
  } else if (errno != EEXIST) {
    return QStringLiteral("cannot be made: %1").arg(qt_error_string(errno));
  }
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    return qt_error_string(errno);
  }
  if (S_ISLNK(st.st_mode)) {
    return QStringLiteral("is a symbolic link");
  }
  if (!S_ISDIR(st.st_mode)) {
    return QStringLiteral("is not a folder");
  }
  if (st.st_uid != ::geteuid()) {
    return QStringLiteral("belongs to another user");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return QStringLiteral("is writable by group or others");
  }
  return {};
}

// The IsPrivateFolder test applied to a regular file; an empty path or a link gives false.
bool IsPrivateFile(const QString& path) {
  struct stat st {};
  const QByteArray native = path.toLocal8Bit();
  if (native.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace ridor
