#pragma once

#include "devices/DeviceInfo.h"
#include "selfupdate/HandOver.h"
#include "shell/TextHelpers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace ridor {

// Launch modes of an instance.
enum StartupModes : std::uint8_t {
  NormalStartup = 0,   // started by the user or another program
  TempNewVersion = 1,  // the downloaded new version, replacing the installed one
  NewVersion = 2,      // the installed new version, started by mode 1
};

class SingleInstanceMarker;

// What the self-update check leaves for the start-up sequence.
struct SelfUpdateOutcome {
  QString jsonFilePath;  // the catalogue file it fetched; empty when none
  bool updateReady = false;
  QString installerFilePath;  // the downloaded new executable
};

// The steps of the start-up sequence that show a dialog or reach the outside
// world. The application fills each with the real one; tests replace some.
// All run on the process's first thread.
struct StartupSteps {
  std::function<bool(const QString& url)> checkConnection;
  // The link dialog with two string ids.
  std::function<void(int firstId, int secondId)> showLink;
  // A message box (text, error icon) before the program ends.
  std::function<void(const QString& text)> showError;
  std::function<SelfUpdateOutcome(const QString& model)> runSelfUpdate;
  std::function<void(const QString& prefix)> addFirewallRules;
  std::function<bool()> runLicense;
  // The device selection dialog: its result, and the selected device copied
  // into the record on OK.
  std::function<int(DeviceInfo& device)> runSelectDevice;
  std::function<void(const DeviceInfo& device, const QString& jsonFilePath)> runMainDialog;
  // Brings the window of this instance to the front; false when it has none.
  std::function<bool()> activateOwnWindow;
  // Starts the next instance of the self-update chain.
  std::function<bool(const QString& program, int mode)> startRelaunch;
  // Waits between two looks for the first instance's window.
  std::function<void(int milliseconds)> sleep;
  QString markerName = QStringLiteral("RidorirOzoraz.exe");
};

// The application object: one per process, filled during start-up on the
// process's first thread and only read afterwards.
class CRidorirOzorazApp {
 public:
  // commonAppDataFolder answers where machine-wide application data lives
  // (the log goes below it); production passes the platform's answer, tests
  // a folder of their own.
  explicit CRidorirOzorazApp(std::function<QString()> commonAppDataFolder = {});
  ~CRidorirOzorazApp();
  CRidorirOzorazApp(CRidorirOzorazApp&&) noexcept;
  CRidorirOzorazApp& operator=(CRidorirOzorazApp&&) noexcept;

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
  // executable m_strOriginalExePath and starts that in mode 2. Only when
  // selfPath is rules.downloadedExecutable (a file private to this user),
  // m_strOriginalExePath is rules.installedProgram and the file verifies with
  // the installed program's publisher; otherwise it logs why and ends without
  // touching a file or starting anything. Returns whether the installed
  // executable was replaced.
  bool RunTempNewVersion(const QString& selfPath, const HandOverRules& rules);

  // The five banner entries that open a logged run.
  void WriteStartupBanner() const;

  // The start-up sequence: every dialog of the program, one after the other,
  // then the end. Runs on the process's first thread after the QApplication
  // exists. Returns false, as the framework expects: there is no message loop
  // after it.
  bool InitInstance(const QStringList& arguments, StartupSteps steps);
  // Releases what start-up holds (the single-instance marker).
  void ExitInstance();

  // The single-instance marker; null before step 5 and when this instance
  // ended as a second one.
  [[nodiscard]] const SingleInstanceMarker* Marker() const { return m_marker.get(); }

  DeviceInfo m_devInfo;
  std::uint8_t m_bSelfUpdateStartupMode = NormalStartup;
  QString m_strOriginalExePath;
  QString m_strJsonFilePath;
  std::uint16_t m_wUILanguage = 0;
  double m_dpiZoomInRatio = 1.0;

 private:
  void TurnLogOn();

  std::function<QString()> m_commonAppDataFolder;
  std::unique_ptr<SingleInstanceMarker> m_marker;
};

}  // namespace ridor
