#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ridor {

// Starting other programs. The program and its arguments are passed as an
// argument vector: nothing is interpreted by a shell.

// Starts program with arguments and returns without waiting (the way one
// instance of the self-update chain starts the next). False when the program
// could not be started.
bool StartProcess(const QString& program, const QStringList& arguments);

// Starts program hidden (no terminal, standard streams on /dev/null), waits
// without a time limit until it has ended and returns true; false when it
// could not be started. The exit code is not examined by the callers, but is
// handed back when exitCode is given (-1 when the program did not exit
// normally).
bool RunHiddenAndWait(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// One program to run with its arguments, started directly (never through a
// shell, so no argument can change what runs). program is an absolute path.
struct ProcessCommand {
  QString program;
  QStringList arguments;

  // The command as one line for the log: program and arguments separated by
  // blanks.
  [[nodiscard]] QString Text() const;
};

// RunHiddenAndWait for a command: its exit status, or -1 when it could not be
// started or did not exit normally. Any thread.
int RunAndWait(const ProcessCommand& command);

// RunAndWait that also hands back what the command wrote to its standard
// output (at most maxBytes; the rest is read and dropped so the command never
// blocks). For querying administration tools such as nft.
int RunAndCapture(const ProcessCommand& command, QByteArray* output, qsizetype maxBytes = 16 * 1024 * 1024);

// Full path of the running executable; empty when it cannot be had.
QString RunningExecutablePath();

}  // namespace ridor
