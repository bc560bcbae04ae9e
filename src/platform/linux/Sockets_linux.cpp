/*
 * Reports whether an IPv4 UDP socket can be created, closing the probe socket at once.
 */
#include "platform/Sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

namespace ridor {

bool SocketsLayerWorks() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace ridor
