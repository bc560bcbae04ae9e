#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <cerrno>

namespace ridor {

FileLock::FileLock(const QString& path) {
  const QByteArray native = path.toLocal8Bit();
  // O_NONBLOCK only keeps a FIFO planted at path from holding the open.
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    m_error = qt_error_string(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    m_error = QStringLiteral("not a plain file");
    ::close(fd);
    return;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    m_error = qt_error_string(errno);
    ::close(fd);
    return;
  }
  m_fd = fd;
}

FileLock::~FileLock() {
  if (m_fd >= 0) {
    // Closing the only descriptor of the open file releases the lock.
    ::close(m_fd);
  }
}

}  // namespace ridor
