#pragma once

#include <QStringList>

namespace ridor {

// The command line from its arguments (those after the program's path) to
// its exit code: the usage check, the root check, the single-instance
// marker, the log, the stop signals, the subcommand and its output. Runs on
// the process's first thread.
int RunCommandLine(const QStringList& arguments);

}  // namespace ridor
