#include "platform/FileReplace.h"

#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ridor {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  [[nodiscard]] int get() const { return m_fd; }
  bool Close() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_fd;
};

}  // namespace

bool ReplaceFileAtomically(const QString& source, const QString& target,
                           const std::function<bool(int step)>& stepDone) {
  auto proceed = [&](int step) { return !stepDone || stepDone(step); };
  const QByteArray sourcePath = source.toLocal8Bit();
  const QByteArray targetPath = target.toLocal8Bit();
  const QByteArray folder = QFileInfo(target).absolutePath().toLocal8Bit();

  Fd in(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
  struct stat sourceStat {};
  if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    return false;
  }
  mode_t mode = 0755;
  struct stat targetStat {};
  if (::stat(targetPath.constData(), &targetStat) == 0) {
    mode = targetStat.st_mode & 07777;
  }

  QByteArray temporary = folder + "/.RidorirOzoraz.new.XXXXXX";
  Fd out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) {
    return false;
  }
  auto fail = [&] {
    ::unlink(temporary.constData());
    return false;
  };
  if (::fchmod(out.get(), mode) != 0) {
    return fail();
  }
  if (!proceed(1)) {
    return false;
  }

  std::vector<char> buffer(1 << 16);
  const off_t half = sourceStat.st_size / 2;
  off_t copied = 0;
  bool halfReported = false;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail();
    }
    if (n == 0) {
      break;
    }
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) {
      return fail();
    }
    copied += n;
    if (!halfReported && copied >= half) {
      halfReported = true;
      if (!proceed(2)) {
        return false;
      }
    }
  }
  if (copied != sourceStat.st_size || ::fsync(out.get()) != 0 || !out.Close()) {
    return fail();
  }
  if (!proceed(3)) {
    return false;
  }
  if (::rename(temporary.constData(), targetPath.constData()) != 0) {
    return fail();
  }
  // Make the rename itself durable.
  Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    ::fsync(dir.get());
  }
  proceed(4);
  return true;
}

}  // namespace ridor
