/*
 * Inspects, reads, creates and renames filesystem nodes below a root folder without following
 * symbolic links. A relative path is split on '/' and walked one folder at a time by OpenFolders,
 * each step opened relative to the previous folder's descriptor with O_NOFOLLOW, so a link in any
 * folder position makes the walk fail instead of leading elsewhere. InspectBelow and MoveBelow
 * then act on the last component through the final folder's descriptor. Inspection results come
 * back as NodeInfo with a kind and the errno; the create and move functions return an empty string
 * on success or error text.
 */
#include "platform/FolderTree.h"

#include "platform/linux/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>

#include <cerrno>
#include <cstring>

namespace ridor {

namespace {

// Builds "what: description" from strerror; the string-returning functions use an empty QString to
// mean success.
QString ErrnoText(const char* what, int error) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Used only with no-follow stat data, so a link is reported as Link rather than as its target's
// kind.
NodeInfo FromStat(const struct stat& st) {
  NodeInfo info;
  if (S_ISLNK(st.st_mode)) {
    info.kind = NodeInfo::Kind::Link;
  } else if (S_ISREG(st.st_mode)) {
    info.kind = NodeInfo::Kind::File;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = NodeInfo::Kind::Folder;
  } else {
    info.kind = NodeInfo::Kind::Other;
  }
  info.owner = st.st_uid;
  // Keeps the permission, setuid, setgid and sticky bits and drops the type bits: mode 0100644
  // gives 0644.
  info.mode = st.st_mode & 07777;
  info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}

// ENOENT becomes Missing and any other failure Unreadable, with errno kept in error.
NodeInfo StatAt(int dirFd, const QByteArray& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    NodeInfo info;
    info.error = errno;
    info.kind = errno == ENOENT ? NodeInfo::Kind::Missing : NodeInfo::Kind::Unreadable;
    return info;
  }
  return FromStat(st);
}

// Opens root (a link there is refused as well) and walks the folders of
// parts[0..count) below it, creating the missing ones when create is set.
// Returns the last folder's descriptor, or -1 with errno set.
int OpenFolders(const QString& root, const QStringList& parts, qsizetype count, bool create) {
  UniqueFd current(::open(root.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (current.get() < 0) {
    return -1;
  }
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray name = parts[i].toLocal8Bit();
    // Rejects empty components (from "a//b" or a leading or trailing slash), "." and "..", so the
    // walk cannot climb above root.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('\0')) {
      errno = EINVAL;
      return -1;
    }
    // EEXIST is accepted so an existing entry is reused; the openat below, with O_DIRECTORY, fails
    // if that entry is not a folder.
    if (create && ::mkdirat(current.get(), name.constData(), 0755) != 0 && errno != EEXIST) {
      return -1;
    }
    UniqueFd next(::openat(current.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      return -1;
    }
    current = std::move(next);
  }
  // Ownership of the descriptor passes to the caller; each caller here wraps it in a UniqueFd.
  return current.Release();
}

}  // namespace

NodeInfo InspectNode(const QString& path) {
  struct stat st {};
  if (::lstat(path.toLocal8Bit().constData(), &st) != 0) {
    NodeInfo info;
    info.error = errno;
    info.kind = errno == ENOENT ? NodeInfo::Kind::Missing : NodeInfo::Kind::Unreadable;
    return info;
  }
  return FromStat(st);
}

NodeInfo ReadFileNoFollow(const QString& path, std::uint64_t maxBytes, QByteArray* bytes) {
  bytes->clear();
  // O_NOFOLLOW makes a final link fail with ELOOP, reported below as Link via lstat; O_NONBLOCK
  // keeps open from waiting on a FIFO, which then returns as Other without being read.
  const UniqueFd file(::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ELOOP) {
      return InspectNode(path);  // the link itself
    }
    NodeInfo info;
    info.error = errno;
    info.kind = errno == ENOENT ? NodeInfo::Kind::Missing : NodeInfo::Kind::Unreadable;
    return info;
  }
  struct stat st {};
  // The kind and size are taken from the opened descriptor, so the checked object is the one that
  // is read.
  if (::fstat(file.get(), &st) != 0) {
    NodeInfo info;
    info.error = errno;
    info.kind = NodeInfo::Kind::Unreadable;
    return info;
  }
  NodeInfo info = FromStat(st);
  if (info.kind != NodeInfo::Kind::File || info.size > maxBytes) {
    return info;
  }
  // Read up to one byte past the limit: a file that grew meanwhile is not
  // taken in part.
  QByteArray read(static_cast<qsizetype>(maxBytes) + 1, Qt::Uninitialized);
  qsizetype total = 0;
  while (total < read.size()) {
    const ssize_t n = ::read(file.get(), read.data() + total, static_cast<std::size_t>(read.size() - total));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      info.error = errno;
      info.kind = NodeInfo::Kind::Unreadable;
      return info;
    }
    if (n == 0) {
      break;
    }
    total += n;
  }
  // size becomes the count actually read: with a limit of 100 and a file grown to 150 bytes, 101
  // bytes are read, size is 101 and bytes stays empty.
  info.size = static_cast<std::uint64_t>(total);
  if (info.size <= maxBytes) {
    read.truncate(total);
    *bytes = read;
  }
  return info;
}

// For "a/b/c" the walk opens a, then b, and c is inspected inside b without following it; a name
// without '/' is inspected directly in root.
NodeInfo InspectBelow(const QString& root, const QString& relative) {
  const QStringList parts = relative.split(u'/');
  const UniqueFd folder(OpenFolders(root, parts, parts.size() - 1, false));
  if (folder.get() < 0) {
    NodeInfo info;
    info.error = errno;
    info.kind = errno == ENOENT ? NodeInfo::Kind::Missing : NodeInfo::Kind::Unreadable;
    return info;
  }
  return StatAt(folder.get(), parts.back().toLocal8Bit());
}

QString MakeFoldersBelow(const QString& root, const QString& relative) {
  const QStringList parts = relative.split(u'/');
  // Unlike InspectBelow, the last component is also walked and created.
  const UniqueFd folder(OpenFolders(root, parts, parts.size(), true));
  return folder.get() < 0 ? ErrnoText("cannot create the folder", errno) : QString();
}

QString MoveBelow(const QString& root, const QString& fromRelative, const QString& toRelative) {
  const QStringList from = fromRelative.split(u'/');
  const QStringList to = toRelative.split(u'/');
  const UniqueFd fromFolder(OpenFolders(root, from, from.size() - 1, false));
  if (fromFolder.get() < 0) {
    return ErrnoText("cannot open the temporary file's folder", errno);
  }
  const UniqueFd toFolder(OpenFolders(root, to, to.size() - 1, false));
  if (toFolder.get() < 0) {
    return ErrnoText("cannot open the target's folder", errno);
  }
  const QByteArray toName = to.back().toLocal8Bit();
  // A folder at the target is refused up front with EISDIR text; any other existing entry is left
  // for renameat to replace.
  if (StatAt(toFolder.get(), toName).kind == NodeInfo::Kind::Folder) {
    return ErrnoText("cannot replace", EISDIR);
  }
  if (::renameat(fromFolder.get(), from.back().toLocal8Bit().constData(), toFolder.get(), toName.constData()) != 0) {
    return ErrnoText("cannot rename", errno);
  }
  return {};
}

}  // namespace ridor
