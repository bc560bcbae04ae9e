#pragma once

#include <QString>
#include <QStringList>

namespace ridor {

// One program to run with its arguments, started directly (never through a
// shell, so no argument can change what runs). program is an absolute path.
struct ProcessCommand {
  QString program;
  QStringList arguments;

  // The command as one line for the log: program and arguments separated by
  // blanks.
  [[nodiscard]] QString Text() const;
};

// Runs the command with standard input, output and error on /dev/null and
// waits without time limit until it has ended. Returns its exit status, or -1
// when it could not be started or did not exit normally. Any thread.
int RunAndWait(const ProcessCommand& command);

}  // namespace ridor
