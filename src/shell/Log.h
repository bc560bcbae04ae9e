#pragma once

#include "shell/Format.h"

#include <QString>

namespace ridor {

// Full path of the diagnostic log file; empty means the log is off. Set once
// while the start-up arguments are read, before any worker exists, and only
// read afterwards, so it needs no lock.
extern QString g_strLogFilePath;

// Appends one entry "[YYYY-MM-DD, HH:MM:SS] text\r\n" to the file at path.
// Never fails towards the caller: an entry that cannot be written is dropped.
// Callable from any thread and from several processes at once; every entry
// lands whole at the end of the file.
void WriteLog(QString path, QString text);

// The bytes WriteLog writes for one entry (exposed for tests).
QByteArray LogLineBytes(const QString& stamp, const QString& text);

inline bool IsLogOn() { return !g_strLogFilePath.isEmpty(); }

// Turns the log on ("DEBUGMODE:1" in the program, --log in the command line):
// g_strLogFilePath becomes RidorirOzoraz/RidorirOzoraz.log below
// commonAppDataFolder (platform/SystemFolders.h). The log is root's alone: a
// folder that is a link or another user's leaves it off, and so does an empty
// commonAppDataFolder. Returns whether the log is on. Called while the
// arguments are read, before any worker exists.
bool TurnLogOn(const QString& commonAppDataFolder);

// The call-site rule: with the log off nothing is formatted at all. The
// format is checked at compile time, as Format's is.
template <typename... Args>
void LogF(CheckedFormat<Args...> format, const Args&... args) {
  if (g_strLogFilePath.isEmpty()) {
    return;
  }
  WriteLog(g_strLogFilePath, Format(format, args...));
}

inline void LogText(const QString& text) {
  if (!g_strLogFilePath.isEmpty()) {
    WriteLog(g_strLogFilePath, text);
  }
}

// The In and Out lines of a worker routine or a done handler: "<prefix><name>
// In" to the log and, when toDebugger is set, "<name> In\n" to the debugger
// output. prefix is the class prefix such as "CRidorirOzorazDlg - ".
void LogRoutineIn(const char* prefix, const char* routine, bool toDebugger = true);
void LogRoutineOut(const char* prefix, const char* routine, bool toDebugger = true);

}  // namespace ridor
