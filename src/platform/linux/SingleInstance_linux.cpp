#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace ridor {

namespace {

constexpr char kActivate = 'A';
constexpr char kActivated = 'Y';
constexpr char kNoWindow = 'N';

socklen_t AbstractAddress(const QString& name, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const QByteArray bytes = (QStringLiteral("RidorirOzoraz/") + name + u'/' + SingleInstanceMarker::SessionKey())
                               .toUtf8()
                               .left(static_cast<qsizetype>(sizeof address->sun_path) - 1);
  // sun_path[0] stays 0: the abstract namespace.
  std::memcpy(address->sun_path + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());
}

}  // namespace

struct SingleInstanceMarker::Impl {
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
      // Only the same user may ask (the abstract namespace has no file
      // permissions to do this for us).
      ucred peer{};
      socklen_t length = sizeof peer;
      char request = 0;
      if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
          (peer.uid == ::geteuid() || peer.uid == 0) && ::recv(client, &request, 1, 0) == 1 &&
          request == kActivate) {
        const char answer = handler && handler() ? kActivated : kNoWindow;
        ::send(client, &answer, 1, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }
};

SingleInstanceMarker::SingleInstanceMarker() : d(std::make_unique<Impl>()) {}

SingleInstanceMarker::~SingleInstanceMarker() {
  if (d->server.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeWrite, &wake, 1);
    d->server.join();
  }
  for (int fd : {d->listener, d->wakeRead, d->wakeWrite}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

SingleInstanceMarker::Result SingleInstanceMarker::Create(const QString& name, ActivateHandler handler) {
  if (d->listener >= 0) {
    return Result::Created;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return Result::Failed;
  }
  sockaddr_un address{};
  const socklen_t length = AbstractAddress(name, &address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? Result::AlreadyRunning : Result::Failed;
  }
  int wake[2];
  if (::listen(fd, 8) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    ::close(fd);
    return Result::Failed;
  }
  d->listener = fd;
  d->wakeRead = wake[0];
  d->wakeWrite = wake[1];
  d->handler = std::move(handler);
  d->server = std::thread([impl = d.get()] { impl->Serve(); });
  return Result::Created;
}

bool SingleInstanceMarker::RequestActivation(const QString& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  const socklen_t length = AbstractAddress(name, &address);
  bool activated = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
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
