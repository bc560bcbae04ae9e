#pragma once

#include <QString>

namespace ridor {

// An exclusive advisory lock on a lock file, held from construction until
// destruction (on Linux an flock on the open file, which the kernel releases
// when the holder ends, however it ends, so a killed writer never leaves it
// taken). Every FileLock opens the file itself, so two threads of one process
// exclude each other as two processes do. The file is created 0600 when
// missing; a symbolic link at path is never followed and nothing but a plain
// file is locked. Construction waits for the lock; any thread.
class FileLock {
 public:
  explicit FileLock(const QString& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // True when the lock is held; otherwise Error() tells why it is not.
  [[nodiscard]] bool IsHeld() const { return m_fd >= 0; }
  [[nodiscard]] QString Error() const { return m_error; }

 private:
  int m_fd = -1;
  QString m_error;
};

}  // namespace ridor
