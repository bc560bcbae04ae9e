/*
 * Writes a whole buffer to a descriptor, looping over short writes and EINTR; any other error
 * returns false, possibly after part was written.
 */
#include "platform/FileWrite.h"

#include <unistd.h>

#include <cerrno>

namespace ridor {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace ridor
