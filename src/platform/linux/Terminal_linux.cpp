#include "platform/Terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace ridor {

namespace {

// Written by the handler only: a lock-free atomic is safe to store from a
// signal handler.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, signal);
}

// Where WriteStandardOutput writes: descriptor 1 until ReserveStandardOutput.
std::atomic<int> g_outputFd{STDOUT_FILENO};

void WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // a closed pipe: the reader is gone, nothing to tell it
    }
    data += n;
    left -= n;
  }
}

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and waits are restarted: the main thread notices the signal on its
  // next poll, the workers through the run's own cancel flags.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // A reader that closes the pipe early must not kill the run half way.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

int ReceivedStopSignal() { return g_stopSignal.load(); }

void ReserveStandardOutput() {
  std::fflush(stdout);
  const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (kept < 0) {
    return;  // no descriptor to spare: standard output stays shared
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(kept);
    return;
  }
  g_outputFd.store(kept);
}

bool StandardOutputIsTerminal() { return ::isatty(g_outputFd.load()) == 1; }

void WriteStandardOutput(const QByteArray& bytes) { WriteAll(g_outputFd.load(), bytes); }

void WriteStandardError(const QByteArray& bytes) { WriteAll(STDERR_FILENO, bytes); }

}  // namespace ridor
