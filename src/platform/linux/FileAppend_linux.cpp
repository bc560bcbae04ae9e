#include "platform/FileAppend.h"

#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

namespace ridor {

bool AppendWhole(const QString& path, const QByteArray& bytes) {
  const QByteArray native = path.toLocal8Bit();
  // A link planted at path is not followed and nothing but a plain file is
  // written (O_NONBLOCK only keeps a FIFO from holding the open). The file is
  // the owner's alone; one left open to others by an older build is closed.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd);
    return false;
  }
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    ::fchmod(fd, st.st_mode & 0700);
  }
  // O_APPEND makes every write land at the current end; the advisory lock
  // keeps a short write followed by its continuation together even when
  // another process appends at the same moment.
  ::flock(fd, LOCK_EX);
  const bool ok = WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

}  // namespace ridor
