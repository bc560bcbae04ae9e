#include "platform/SingleInstance.h"

#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ridor {

namespace {

constexpr char kActivate = 'A';
constexpr char kActivated = 'Y';
constexpr char kNoWindow = 'N';

// The marker's file name in the marker folder: one per name and login user.
QByteArray MarkerPath(const QString& name) {
  const QString folder = SingleInstanceMarker::MarkerFolder();
  if (folder.isEmpty()) {
    return {};
  }
  return (folder + u'/' + name + u'-' + SingleInstanceMarker::SessionKey()).toLocal8Bit();
}

// The endpoint that carries activation requests: a socket file beside the
// lock. False when the path does not fit a socket address.
bool SocketAddress(const QByteArray& markerPath, sockaddr_un* address, socklen_t* length) {
  const QByteArray path = markerPath + ".sock";
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address->sun_path) {
    return false;
  }
  std::memcpy(address->sun_path, path.constData(), static_cast<size_t>(path.size()));
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// Only root or this user may be asked or may ask: the folder already keeps
// everyone else out; this keeps a mistake in it from mattering.
bool TrustedPeer(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && (peer.uid == ::geteuid() || peer.uid == 0);
}

// A folder (not a link) owned by this user that nobody else can enter.
bool IsOwnClosedFolder(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0077) == 0;
}

constexpr int kHeld = -2;

// Opens and locks the marker's lock file: its descriptor, kHeld when another
// process holds the lock, -1 on failure. The owner removes the file when it
// ends; a lock taken on a file that was removed meanwhile is no marker, so
// the lock counts only while the file at path is the one locked.
int LockMarkerFile(const QByteArray& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int lock = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
      return -1;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(lock);
      return error == EWOULDBLOCK ? kHeld : -1;
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(lock, &locked) == 0 && ::lstat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      return lock;
    }
    ::close(lock);
  }
  return -1;
}

}  // namespace

struct SingleInstanceMarker::Impl {
  int lock = -1;
  QByteArray lockPath;
  QByteArray socketPath;
  int listener = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread server;
  ActivateHandler handler;

  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      if (fds[1].revents != 0) {
        return;  // the marker is being released
      }
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        continue;
      }
      char request = 0;
      if (TrustedPeer(client) && ::recv(client, &request, 1, 0) == 1 && request == kActivate) {
        const char answer = handler && handler() ? kActivated : kNoWindow;
        ::send(client, &answer, 1, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }
};

SingleInstanceMarker::SingleInstanceMarker() : m_impl(std::make_unique<Impl>()) {}

SingleInstanceMarker::~SingleInstanceMarker() {
  if (m_impl->server.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_impl->wakeWrite, &wake, 1);
    m_impl->server.join();
  }
  if (m_impl->listener >= 0) {
    // Still under the lock, so no newer owner's files are removed; one that
    // opened the lock file meanwhile finds it gone once it holds the lock,
    // and makes a new one (LockMarkerFile).
    ::unlink(m_impl->socketPath.constData());
    ::unlink(m_impl->lockPath.constData());
  }
  for (int fd : {m_impl->listener, m_impl->wakeRead, m_impl->wakeWrite, m_impl->lock}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

SingleInstanceMarker::Result SingleInstanceMarker::Create(const QString& name, ActivateHandler handler) {
  if (m_impl->listener >= 0) {
    return Result::Created;
  }
  // The marker is a lock on a file in a folder only this user (root, for the
  // program) can write: another local user can neither take the name first
  // nor answer in its place. The kernel drops the lock when the process ends,
  // however it ends.
  const QByteArray path = MarkerPath(name);
  sockaddr_un address{};
  socklen_t length = 0;
  if (path.isEmpty() || !SocketAddress(path, &address, &length)) {
    return Result::Failed;
  }
  const QByteArray lockPath = path + ".lock";
  const int lock = LockMarkerFile(lockPath);
  if (lock < 0) {
    return lock == kHeld ? Result::AlreadyRunning : Result::Failed;
  }
  // A socket file left by an owner that was killed is ours to replace.
  ::unlink(address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int wake[2];
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
      ::pipe2(wake, O_CLOEXEC) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    ::close(lock);
    return Result::Failed;
  }
  m_impl->lock = lock;
  m_impl->lockPath = lockPath;
  m_impl->socketPath = QByteArray(address.sun_path);
  m_impl->listener = fd;
  m_impl->wakeRead = wake[0];
  m_impl->wakeWrite = wake[1];
  m_impl->handler = std::move(handler);
  m_impl->server = std::thread([impl = m_impl.get()] { impl->Serve(); });
  return Result::Created;
}

bool SingleInstanceMarker::RequestActivation(const QString& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  socklen_t length = 0;
  bool activated = false;
  if (SocketAddress(MarkerPath(name), &address, &length) &&
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && TrustedPeer(fd) &&
      ::send(fd, &kActivate, 1, MSG_NOSIGNAL) == 1) {
    pollfd pfd{fd, POLLIN, 0};
    char answer = 0;
    // The first instance answers from its GUI thread; a busy one may take a moment.
    if (::poll(&pfd, 1, 5000) == 1 && ::recv(fd, &answer, 1, 0) == 1) {
      activated = answer == kActivated;
    }
  }
  ::close(fd);
  return activated;
}

bool SingleInstanceMarker::HeldInAnotherSession(const QString& name) {
  // More marker files than any machine has login users: the folder is root's
  // alone, so this only bounds a mistake.
  constexpr int kMaxMarkers = 256;
  const QString folder = MarkerFolder();
  if (folder.isEmpty()) {
    return false;
  }
  const QString own = name + u'-' + SessionKey() + QStringLiteral(".lock");
  const QStringList markers =
      QDir(folder).entryList({name + QStringLiteral("-*.lock")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  int looked = 0;
  for (const QString& marker : markers) {
    if (marker == own) {
      continue;
    }
    if (++looked > kMaxMarkers) {
      break;
    }
    const QByteArray path = (folder + u'/' + marker).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      continue;
    }
    // A shared lock is refused only while an owner holds its exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (held) {
      return true;
    }
  }
  return false;
}

QString SingleInstanceMarker::MarkerFolder() {
  // Root (the program always runs as root) keeps it in the system's runtime
  // folder, which only root may write; any other user in its own runtime
  // folder, else in its private temporary folder.
  QByteArray base;
  if (::geteuid() == 0) {
    base = "/run";
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
             runtime != nullptr && runtime[0] == '/' && IsOwnClosedFolder(runtime)) {
    base = runtime;
  } else {
    base = PrivateTempBase().toLocal8Bit();
  }
  if (base.isEmpty()) {
    return {};
  }
  const QByteArray folder = base + "/RidorirOzoraz";
  if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  return IsOwnClosedFolder(folder) ? QString::fromLocal8Bit(folder) : QString();
}

QString SingleInstanceMarker::SessionKey() {
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return QString::fromLatin1(value);
    }
  }
  return QString::number(::getuid());
}

}  // namespace ridor
