/*
 * Starts a private X server, a session bus and the AT-SPI bus launcher as child processes, then
 * creates the Qt application on that display with accessibility forced on. Start forks and execs
 * each tool and reads the first line it writes to descriptor 3, which is its display number or bus
 * address. The bus starts only once the display exists. Each PID is kept for TearDown to stop in
 * reverse order, and without both addresses the application falls back to offscreen.
 */
#include "AccessibleDesktop.h"

#include "GuiTestApp.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ridor::test {

namespace {

constexpr int kReportFd = 3;

// Starts argv with its output on /dev/null; what it writes to descriptor 3
// (its display or bus address) comes back through report. Returns the PID,
// or -1.
pid_t Start(const std::vector<std::string>& argv, std::string* report) {
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the exec'd program; only the copy dup2 makes on
  // descriptor 3 survives, because dup2 clears that flag on the new descriptor.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    dup2(pipeFds[1], kReportFd);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // With the write end closed here, the read below sees end of file once the child exits or closes
  // descriptor 3, so a tool that dies early ends the wait.
  close(pipeFds[1]);
  if (pid > 0 && report != nullptr) {
    // The first line, within ten seconds.
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
      report->push_back(c);
    }
  }
  close(pipeFds[0]);
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

void AccessibleDesktop::SetUp() {
  std::string display;
  const pid_t x = Start(
      {"Xvfb", "-displayfd", std::to_string(kReportFd), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, &display);
  std::string bus;
  const pid_t dbus =
      x > 0 && !display.empty()
          ? Start({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(kReportFd)}, &bus)
          : -1;
  for (pid_t pid : {x, dbus}) {
    if (pid > 0) {
      m_pids.push_back(pid);
    }
  }
  if (display.empty() || bus.empty()) {
    test::EnsureGuiApp();  // offscreen: names and roles only
    return;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  const pid_t launcher = Start({"/usr/libexec/at-spi-bus-launcher"}, nullptr);
  if (launcher > 0) {
    m_pids.push_back(launcher);
  }
  // Must be set before EnsureGuiApp creates the application, which is when Qt picks its platform.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  test::EnsureGuiApp();
}

void AccessibleDesktop::TearDown() {
  // The last started goes first.
  for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it) {
    Stop(*it);
  }
  m_pids.clear();
}

bool AccessibleDesktop::Active() {
  // Up to 250 rounds, each with a 20 ms sleep, so at least five seconds pass before giving up.
  for (int i = 0; i < 250 && !QAccessible::isActive(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return QAccessible::isActive();
}

}  // namespace ridor::test
