#include "platform/Terminal.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace ridor {

namespace {

// Written by the handler only: a lock-free atomic is safe to store from a
// signal handler.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Where WriteStandardOutput writes: standard output, or its copy made by
// KeepStandardOutputForOwnOutput.
int g_outputFd = STDOUT_FILENO;

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, signal);
}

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

void KeepStandardOutputForOwnOutput() {
  // The copy is not inherited by installers and other children: they write
  // to descriptor 1, which is standard error's from here on.
  const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) {
    return;  // no standard output at all: nothing to keep
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(copy);
    return;
  }
  g_outputFd = copy;
}

bool StandardOutputIsTerminal() { return ::isatty(g_outputFd) == 1; }

void WriteStandardOutput(const QByteArray& bytes) { WriteAll(g_outputFd, bytes); }

void WriteStandardError(const QByteArray& bytes) { WriteAll(STDERR_FILENO, bytes); }

}  // namespace ridor
