/*
 * Checks and prepares package folders and files on POSIX file systems. MakeFoldersInside walks
 * down from a root one folder at a time through directory descriptors, opening each step relative
 * to the last so that no symbolic link is followed. FreeSpaceOf reports the space and file slots a
 * folder's file system offers. PreparePackageFile vets one file through its open descriptor and
 * may mark it executable. Failures come back as false, with a message in failure where one is
 * taken.
 */
#include "platform/PackageFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace ridor {

namespace {

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A descriptor closed on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() { Reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

 private:
  int m_fd;
};

// O_NOFOLLOW makes a symbolic link fail with ELOOP and O_DIRECTORY makes anything but a folder
// fail, so only real folders are entered.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool MakeFoldersInside(const QString& root, const QStringList& components, QString* failure) {
  Descriptor folder(::open(QFile::encodeName(root).constData(), kFolderFlags));
  if (folder.get() < 0) {
    *failure = QStringLiteral("%1: %2").arg(root, ErrnoText(errno));
    return false;
  }
  for (const QString& component : components) {
    // Empty and "." parts add nothing, so {"a", "", "b"} makes a/b.
    if (component.isEmpty() || component == u'.') {
      continue;
    }
    if (component == QStringLiteral("..") || component.contains(u'/')) {
      *failure = QStringLiteral("%1: not a single folder name").arg(component);
      return false;
    }
    const QByteArray name = QFile::encodeName(component);
    int next = ::openat(folder.get(), name.constData(), kFolderFlags);
    // Only a missing name is created; EEXIST from mkdirat means another process made it in
    // between, and the reopen below then enters it.
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(folder.get(), name.constData(), 0700) != 0 && errno != EEXIST) {
        *failure = QStringLiteral("%1: %2").arg(component, ErrnoText(errno));
        return false;
      }
      next = ::openat(folder.get(), name.constData(), kFolderFlags);
    }
    if (next < 0) {
      // ELOOP or ENOTDIR: a symbolic link or a file stands where a folder
      // belongs.
      *failure = QStringLiteral("%1: %2").arg(component, ErrnoText(errno));
      return false;
    }
    folder.Reset(next);
  }
  return true;
}

// Free bytes are the blocks available to an unprivileged user times the fragment size, so 1000
// blocks of 4096 bytes give 4096000; a file system that reports zero total inodes has no fixed
// limit, so files is then the largest value.
bool FreeSpaceOf(const QString& folder, std::uint64_t* bytes, std::uint64_t* files) {
  struct statvfs st {};
  if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0) {
    return false;
  }
  *bytes = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  *files = st.f_files == 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(st.f_favail);
  return true;
}

bool PreparePackageFile(const QString& path, bool makeExecutable, QString* failure) {
  // O_NONBLOCK keeps opening a FIFO from hanging, and every check below uses fstat on this
  // descriptor, so each one applies to the very file opened.
  Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    *failure = ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    *failure = ErrnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *failure = QStringLiteral("not a regular file");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *failure = QStringLiteral("owned by another user");
    return false;
  }
  if (makeExecutable) {
    // Keeps the permission bits, drops group and other write plus setuid and setgid, and adds
    // owner execute: 0664 becomes 0744, and 04755 becomes 0755.
    const mode_t mode = (st.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH | S_ISUID | S_ISGID)) | S_IXUSR;
    // fchmod runs only when the mode would change.
    if (mode != (st.st_mode & 07777) && ::fchmod(file.get(), mode) != 0) {
      *failure = ErrnoText(errno);
      return false;
    }
  }
  return true;
}

}  // namespace ridor
