#pragma once

#include <cstddef>

namespace ridor {

// Writes all size bytes at data to the open descriptor fd, going on after a
// short write and after a signal that interrupted the call. Returns false on
// the first other error (errno tells which); what was written before it
// stays written.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace ridor
