#pragma once

#include <QByteArray>

namespace ridor {

// What a program run from a terminal or a script needs from the system: the
// stop signals, the standard streams and whether they are a terminal.

// Installs the handlers of SIGINT and SIGTERM. A handler only counts the
// signal (an atomic word that the main thread polls); everything else, the
// stop of a run included, is the main thread's. Call once, before any worker
// starts.
void InstallStopSignalHandlers();

// The signal that arrived first since InstallStopSignalHandlers (SIGINT or
// SIGTERM), or 0 when none did. Any thread.
int ReceivedStopSignal();

// Keeps standard output for WriteStandardOutput alone: the stream moves to a
// descriptor of its own, and descriptor 1 then leads to standard error, so
// that whatever else prints to standard output (a routine's record lines, a
// library's notes) can never mix into what a script reads there. Call once,
// first thing, before any worker starts.
void ReserveStandardOutput();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// Writes bytes whole to standard output, or to standard error, and flushes.
void WriteStandardOutput(const QByteArray& bytes);
void WriteStandardError(const QByteArray& bytes);

}  // namespace ridor
