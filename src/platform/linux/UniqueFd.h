#pragma once

#include <unistd.h>

namespace ridor {

// An open file descriptor of the Linux layer, closed when the object goes;
// -1 holds none. Moves, never copies.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  ~UniqueFd() { Reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  // Hands the descriptor over: the caller closes it.
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }
  // Closes now, telling whether close succeeded (a write's last error shows
  // there).
  bool Close() { return ::close(Release()) == 0; }

 private:
  int m_fd;
};

}  // namespace ridor
