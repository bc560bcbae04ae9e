/*
 * Starts programs through posix_spawn, either visible with inherited streams or hidden with its
 * streams on /dev/null in a session of its own. Spawn builds the argument vector and file actions
 * that every entry point shares. The waiting calls reap the child through WaitForExit, and
 * RunAndCapture reads the child's standard output through a pipe before it waits.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

extern char** environ;

namespace ridor {

namespace {

// Holds the local-encoded bytes of program and arguments plus a null-terminated pointer array into
// them; pointers are taken only once storage stops growing, so a reallocation cannot leave them
// dangling.
struct ArgumentVector {
  explicit ArgumentVector(const QString& program, const QStringList& arguments) {
    storage.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments) {
      storage.push_back(argument.toLocal8Bit());
    }
    for (QByteArray& bytes : storage) {
      pointers.push_back(bytes.data());
    }
    pointers.push_back(nullptr);
  }
  std::vector<QByteArray> storage;
  std::vector<char*> pointers;
};

// outputFd: when not -1, the child's standard output goes there instead of
// /dev/null (hidden starts only).
pid_t Spawn(const QString& program, const QStringList& arguments, bool hidden, int outputFd = -1) {
  ArgumentVector argv(program, arguments);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (hidden) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
      // dup2 onto descriptor 1 clears close-on-exec for the copy, so a pipe end made with
      // O_CLOEXEC still reaches the child as its output.
      posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A session of its own: no controlling terminal, like a hidden window.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  }
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, argv.storage.front().constData(), &actions, &attributes, argv.pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

}  // namespace

// Returns as soon as the child has started, without waiting.
bool StartProcess(const QString& program, const QStringList& arguments) { return Spawn(program, arguments, false) > 0; }

namespace {

// The exit status of pid once it has ended; -1 when it did not exit normally.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// True means the program started; exitCode then holds its status, or -1 if it ended by a signal or
// could not be waited on.
bool RunHiddenAndWait(const QString& program, const QStringList& arguments, int* exitCode) {
  const pid_t pid = Spawn(program, arguments, true);
  if (pid <= 0) {
    return false;
  }
  const int status = WaitForExit(pid);
  if (exitCode != nullptr) {
    *exitCode = status;
  }
  return true;
}

QString ProcessCommand::Text() const {
  QStringList parts{program};
  parts += arguments;
  return parts.join(u' ');
}

int RunAndWait(const ProcessCommand& command) {
  int exitCode = -1;
  return RunHiddenAndWait(command.program, command.arguments, &exitCode) ? exitCode : -1;
}

int RunAndCapture(const ProcessCommand& command, QByteArray* output, qsizetype maxBytes) {
  output->clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  // The parent's copy of the write end must close right after the spawn, or the read below would
  // never see end of file.
  const pid_t pid = Spawn(command.program, command.arguments, true, fds[1]);
  ::close(fds[1]);
  if (pid <= 0) {
    ::close(fds[0]);
    return -1;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Zero is end of file, reached once the child and anything holding its output have closed it;
    // other errors also end the read.
    if (n <= 0) {
      break;
    }
    // Output past maxBytes is read and dropped, so the child never blocks on a full pipe; with
    // maxBytes 100 and 80 bytes kept, a 50-byte read appends 20.
    const qsizetype room = maxBytes - output->size();
    output->append(buffer, std::min<qsizetype>(room, n));
  }
  ::close(fds[0]);
  // Waiting only after the pipe is drained keeps a child with much output from deadlocking against
  // this wait.
  return WaitForExit(pid);
}

QString RunningExecutablePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so exactly n bytes are taken.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) {
    return {};
  }
  return QString::fromLocal8Bit(buffer, n);
}

}  // namespace ridor
