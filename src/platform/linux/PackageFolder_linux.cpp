#include "platform/PackageFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool MakeFoldersInside(const QString& root, const QStringList& components, QString* failure, QStringList* created) {
  Descriptor folder(::open(QFile::encodeName(root).constData(), kFolderFlags));
  if (folder.get() < 0) {
    *failure = QStringLiteral("%1: %2").arg(root, ErrnoText(errno));
    return false;
  }
  QStringList made;
  for (const QString& component : components) {
    if (component.isEmpty() || component == u'.') {
      continue;
    }
    if (component == QStringLiteral("..") || component.contains(u'/')) {
      *failure = QStringLiteral("%1: not a single folder name").arg(component);
      return false;
    }
    const QByteArray name = QFile::encodeName(component);
    made << component;
    int next = ::openat(folder.get(), name.constData(), kFolderFlags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(folder.get(), name.constData(), 0700) != 0) {
        if (errno != EEXIST) {
          *failure = QStringLiteral("%1: %2").arg(component, ErrnoText(errno));
          return false;
        }
      } else if (created != nullptr) {
        *created << made.join(u'/');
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

namespace {

// Unlinks every entry of the open folder fd that is not a folder and gives
// back the names of its folders. False when the folder cannot be read.
bool ClearFiles(int fd, std::vector<QByteArray>* folders, QString* failure) {
  const int dup = ::dup(fd);
  DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (dir == nullptr) {
    *failure = ErrnoText(errno);
    if (dup >= 0) {
      ::close(dup);
    }
    return false;
  }
  ::rewinddir(dir);
  bool ok = true;
  // Ends with the folder's last entry; each entry is read once.
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    if (S_ISDIR(st.st_mode)) {
      folders->push_back(name);
    } else if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      *failure = QStringLiteral("%1: %2").arg(QFile::decodeName(name), ErrnoText(errno));
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

// Removes the folder name below parent with everything in it. The walk goes
// down by name (never through a link) and back up through "..", keeping one
// folder open and, per level, the names still to visit.
bool RemoveTree(int parent, const QByteArray& name, QString* failure) {
  struct Level {
    QByteArray name;
    std::vector<QByteArray> pending;
  };
  Descriptor current(::openat(parent, name.constData(), kFolderFlags));
  if (current.get() < 0) {
    *failure = QStringLiteral("%1: %2").arg(QFile::decodeName(name), ErrnoText(errno));
    return false;
  }
  std::vector<Level> stack(1);
  stack.back().name = name;
  if (!ClearFiles(current.get(), &stack.back().pending, failure)) {
    return false;
  }
  // Every turn goes down into one folder or removes one: at most twice the
  // number of folders in the tree.
  while (!stack.empty()) {
    Level& top = stack.back();
    if (!top.pending.empty()) {
      const QByteArray child = top.pending.back();
      top.pending.pop_back();
      const int next = ::openat(current.get(), child.constData(), kFolderFlags);
      if (next < 0) {
        *failure = QStringLiteral("%1: %2").arg(QFile::decodeName(child), ErrnoText(errno));
        return false;
      }
      current.Reset(next);
      Level level;
      level.name = child;
      if (!ClearFiles(current.get(), &level.pending, failure)) {
        return false;
      }
      stack.push_back(std::move(level));
      continue;
    }
    const QByteArray done = top.name;
    stack.pop_back();
    if (stack.empty()) {
      current.Reset(-1);
      if (::unlinkat(parent, done.constData(), AT_REMOVEDIR) != 0) {
        *failure = QStringLiteral("%1: %2").arg(QFile::decodeName(done), ErrnoText(errno));
        return false;
      }
      break;
    }
    const int up = ::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) {
      *failure = ErrnoText(errno);
      return false;
    }
    current.Reset(up);
    if (::unlinkat(current.get(), done.constData(), AT_REMOVEDIR) != 0) {
      *failure = QStringLiteral("%1: %2").arg(QFile::decodeName(done), ErrnoText(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

bool RemoveInside(const QString& root, const QString& path, QString* failure) {
  const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
  if (components.isEmpty() || components.contains(QStringLiteral("..")) || components.contains(QStringLiteral("."))) {
    *failure = QStringLiteral("%1: not a path below the folder").arg(path);
    return false;
  }
  Descriptor folder(::open(QFile::encodeName(root).constData(), kFolderFlags));
  for (qsizetype i = 0; folder.get() >= 0 && i + 1 < components.size(); ++i) {
    folder.Reset(::openat(folder.get(), QFile::encodeName(components[i]).constData(), kFolderFlags));
  }
  if (folder.get() < 0) {
    if (errno == ENOENT) {
      return true;
    }
    *failure = QStringLiteral("%1: %2").arg(path, ErrnoText(errno));
    return false;
  }
  const QByteArray name = QFile::encodeName(components.last());
  struct stat st {};
  if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    *failure = QStringLiteral("%1: %2").arg(path, ErrnoText(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    return RemoveTree(folder.get(), name, failure);
  }
  if (::unlinkat(folder.get(), name.constData(), 0) != 0 && errno != ENOENT) {
    *failure = QStringLiteral("%1: %2").arg(path, ErrnoText(errno));
    return false;
  }
  return true;
}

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
    const mode_t mode = (st.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH | S_ISUID | S_ISGID)) | S_IXUSR;
    if (mode != (st.st_mode & 07777) && ::fchmod(file.get(), mode) != 0) {
      *failure = ErrnoText(errno);
      return false;
    }
  }
  return true;
}

}  // namespace ridor
