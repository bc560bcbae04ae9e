/*
 * Runs a command with its standard streams on /dev/null and waits for it, returning its exit
 * status, or -1 when it could not start, could not be waited on or did not exit normally.
 */
#include "platform/ProcessRun.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace ridor {

QString ProcessCommand::Text() const {
  QStringList parts{program};
  parts += arguments;
  return parts.join(u' ');
}

int RunAndWait(const ProcessCommand& command) {
  // storage owns the argument bytes and argv only points into them, so storage must outlive the
  // spawn.
  std::vector<QByteArray> storage;
  storage.push_back(command.program.toLocal8Bit());
  for (const QString& argument : command.arguments) {
    storage.push_back(argument.toLocal8Bit());
  }
  std::vector<char*> argv;
  for (QByteArray& item : storage) {
    argv.push_back(item.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // argv[0] is used as the path itself, with no PATH search.
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return -1;
  }
  int status = 0;
  // A signal that interrupts waitpid retries the wait.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ridor
