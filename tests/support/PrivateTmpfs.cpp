#include "support/PrivateTmpfs.h"

#include <QFile>

#include <sched.h>
#include <sys/mount.h>

#include <thread>

namespace ridor::test {

bool OnPrivateTmpfs(const QString& folder, const char* size, const std::function<void()>& body) {
  bool mounted = false;
  std::thread thread([&] {
    // Private propagation first, so that the mount below never reaches the
    // machine's own mount table.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return;
    }
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray options = QByteArray("mode=0700,size=") + size;
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
      return;
    }
    mounted = true;
    body();
    ::umount2(path.constData(), MNT_DETACH);
  });
  thread.join();
  return mounted;
}

}  // namespace ridor::test
