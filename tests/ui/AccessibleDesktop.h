#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <vector>

namespace ridor::test {

// The desktop a screen reader works on, private to the test process: an X
// server (Xvfb), a session bus and the AT-SPI bus launcher on it, each
// started here and stopped by its PID (and by the kernel should the test
// die first). The Qt application is created on it with Qt's accessibility
// switched on, so the accessibility events the dialogs send are really sent
// (the offscreen platform drops them). Where a tool is missing the
// application stays offscreen and Active() is false.
class AccessibleDesktop : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  // Qt's accessibility is active (waits a moment for the bus to settle).
  static bool Active();

 private:
  std::vector<pid_t> m_pids;
};

}  // namespace ridor::test
