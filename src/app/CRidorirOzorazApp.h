#pragma once

#include "app/TextHelpers.h"
#include "discovery/DeviceInfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace ridor {

// Launch modes of an instance.
enum StartupModes : std::uint8_t {
  NormalStartup = 0,      // started by the user or another program
  TempNewVersion = 1,     // the downloaded new version, replacing the installed one
  NewVersion = 2,         // the installed new version, started by mode 1
};

// The application object: one per process, filled during start-up on the
// process's first thread and only read afterwards.
class CRidorirOzorazApp {
 public:
  // commonAppDataFolder answers where machine-wide application data lives
  // (the log goes below it); production passes the platform's answer, tests
  // a folder of their own.
  explicit CRidorirOzorazApp(std::function<QString()> commonAppDataFolder = {});

  // Reads the arguments that follow the program path into the members below.
  // Never fails: unknown arguments are ignored, bad values fall back to
  // defaults. Turns the diagnostic log on for "DEBUGMODE:1".
  void ParseStartupArguments(const QStringList& arguments);

  // The command line with which this instance starts the next one of the
  // self-update chain (mode 1 or 2). Every value is quoted so that the next
  // instance receives it unchanged.
  [[nodiscard]] QString BuildRelaunchCommandLine(const QString& programPath, int mode) const;

  // Starts the next instance of the self-update chain: programPath with the
  // command line of BuildRelaunchCommandLine for that mode, split by the same
  // rules. Does not wait; false when the program could not be started.
  bool StartRelaunchedInstance(const QString& programPath, int mode) const;

  // Instance B of the self-update chain (mode 1), running the downloaded new
  // version from selfPath: puts a copy of it in place of the installed
  // executable m_strOriginalExePath and starts that in mode 2. Returns
  // whether the installed executable was replaced.
  bool RunTempNewVersion(const QString& selfPath);

  // The five banner entries that open a logged run.
  void WriteStartupBanner() const;

  // The start-up routine; returns the process's exit status.
  int InitInstance(const QStringList& arguments);

  DeviceInfo m_devInfo;
  std::uint8_t m_bSelfUpdateStartupMode = NormalStartup;
  QString m_strOriginalExePath;
  QString m_strJsonFilePath;
  std::uint16_t m_wUILanguage = 0;
  double m_dpiZoomInRatio = 1.0;

 private:
  void TurnLogOn();

  std::function<QString()> m_commonAppDataFolder;
};

}  // namespace ridor
