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

// Keeps standard output for what WriteStandardOutput writes: from then on
// anything else that writes to file descriptor 1 (the mDNS reader prints the
// records it reads, a library may print its diagnostics) reaches standard
// error, so that a document on standard output stays whole. Call once, first
// thing, before any thread starts.
void KeepStandardOutputForOwnOutput();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// Writes bytes whole to standard output, or to standard error, and flushes.
void WriteStandardOutput(const QByteArray& bytes);
void WriteStandardError(const QByteArray& bytes);

}  // namespace ridor
