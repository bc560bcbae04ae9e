#include "app/CRidorirOzorazApp.h"

#include "platform/DebugOutput.h"
#include "platform/Locale.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/Sockets.h"
#include "platform/SystemFolders.h"
#include "selfupdate/HandOver.h"
#include "shell/BuildSettings.h"
#include "shell/CommandLine.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "shell/SystemHelpers.h"
#include "shell/TextHelpers.h"

#include <array>
#include <utility>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazApp - ";

// Dialog results as the dialogs report them.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

enum class Key { Manufacturer, Product, SerialNumber, StartupMode, OriginalExePath, JsonFilePath, DebugMode };

struct KeyText {
  Key key;
  const char* text;
};

// Looked for in this order; the first one found in an argument wins.
constexpr std::array<KeyText, 7> kKeys{{
    {Key::Manufacturer, "MANUFACTURER:"},
    {Key::Product, "PRODUCT:"},
    {Key::SerialNumber, "SERIALNUMBER:"},
    {Key::StartupMode, "SELFUPDATESTARTUPMODE:"},
    {Key::OriginalExePath, "SELFUPDATEORIGINALEXEPATH:"},
    {Key::JsonFilePath, "SELFUPDATEJSONFILEPATH:"},
    {Key::DebugMode, "DEBUGMODE:"},
}};

}  // namespace

CRidorirOzorazApp::CRidorirOzorazApp(std::function<QString()> commonAppDataFolder)
    : m_commonAppDataFolder(commonAppDataFolder ? std::move(commonAppDataFolder)
                                                : std::function<QString()>(&CommonAppDataFolder)) {}

CRidorirOzorazApp::~CRidorirOzorazApp() = default;
CRidorirOzorazApp::CRidorirOzorazApp(CRidorirOzorazApp&&) noexcept = default;
CRidorirOzorazApp& CRidorirOzorazApp::operator=(CRidorirOzorazApp&&) noexcept = default;

void CRidorirOzorazApp::TurnLogOn() { ridor::TurnLogOn(m_commonAppDataFolder()); }

void CRidorirOzorazApp::ParseStartupArguments(const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    m_devInfo.clear();
  }
  for (const QString& argument : arguments) {
    const QString upper = AsciiUpper(argument);
    for (const KeyText& key : kKeys) {
      const QString keyText = QString::fromLatin1(key.text);
      const qsizetype at = upper.indexOf(keyText);
      if (at < 0) {
        continue;
      }
      const QString value = argument.mid(at + keyText.size());
      switch (key.key) {
        case Key::Manufacturer:
          m_devInfo.Vendor.set(value);
          break;
        case Key::Product:
          m_devInfo.Model.set(value);
          break;
        case Key::SerialNumber:
          m_devInfo.SN.set(value);
          break;
        case Key::StartupMode:
          m_bSelfUpdateStartupMode = static_cast<std::uint8_t>(ParseDecimal(value) & 0xFF);
          break;
        case Key::OriginalExePath:
          m_strOriginalExePath = value;
          break;
        case Key::JsonFilePath:
          m_strJsonFilePath = value;
          break;
        case Key::DebugMode:
          if ((ParseDecimal(value) & 0xFF) == 1) {
            TurnLogOn();
          }
          break;
      }
      break;  // the first key found wins
    }
  }
  if (!arguments.isEmpty()) {
    DebugOutput(Format("%s, %s, %s\n", m_devInfo.Vendor.str(), m_devInfo.Model.str(), m_devInfo.SN.str()));
  }
  if (m_bSelfUpdateStartupMode > NewVersion) {
    m_bSelfUpdateStartupMode = NormalStartup;
  }
}

QString CRidorirOzorazApp::BuildRelaunchCommandLine(const QString& programPath, int mode) const {
  QStringList parts;
  parts << QuoteForCommandLine(programPath);
  parts << QStringLiteral("MANUFACTURER:") + QuoteForCommandLine(m_devInfo.Vendor.str());
  parts << QStringLiteral("PRODUCT:") + QuoteForCommandLine(m_devInfo.Model.str());
  parts << QStringLiteral("SERIALNUMBER:") + QuoteForCommandLine(m_devInfo.SN.str());
  parts << QStringLiteral("SELFUPDATESTARTUPMODE:") + QString::number(mode);
  parts << QStringLiteral("SELFUPDATEORIGINALEXEPATH:") + QuoteForCommandLine(m_strOriginalExePath);
  parts << QStringLiteral("SELFUPDATEJSONFILEPATH:") + QuoteForCommandLine(m_strJsonFilePath);
  if (IsLogOn()) {
    parts << QStringLiteral("DEBUGMODE:1");
  }
  return parts.join(u' ');
}

bool CRidorirOzorazApp::StartRelaunchedInstance(const QString& programPath, int mode) const {
  QStringList argv = SplitCommandLine(BuildRelaunchCommandLine(programPath, mode));
  if (argv.isEmpty()) {
    return false;
  }
  const QString program = argv.takeFirst();
  return StartProcess(program, argv);
}

bool CRidorirOzorazApp::RunTempNewVersion(const QString& selfPath, const HandOverRules& rules) {
  LogF("%sm_strOriginalExePath = %s", kPrefix, m_strOriginalExePath);
  if (m_strOriginalExePath.isEmpty() || selfPath.isEmpty()) {
    LogF("%sno executable to replace", kPrefix);
    return false;
  }
  // A refused new version starts nothing. After the bounded retries the
  // installed program is started as it is, so that the user is never left
  // without one.
  const HandOverResult result = ReplaceInstalledProgram(selfPath, m_strOriginalExePath, rules, kPrefix);
  if (result == HandOverResult::Refused) {
    return false;
  }
  StartRelaunchedInstance(rules.installedProgram, NewVersion);
  return result == HandOverResult::Replaced;
}

void CRidorirOzorazApp::WriteStartupBanner() const {
  if (!IsLogOn()) {
    return;
  }
  LogText(QString());
  LogText(QStringLiteral("----------------Startup----------------------"));
  LogText(QString());
  LogF("%sm_devInfo.Vendor: %s, m_devInfo.Model: %s, m_devInfo.SN: %s", kPrefix, m_devInfo.Vendor.str(),
       m_devInfo.Model.str(), m_devInfo.SN.str());
  LogF("%sm_bSelfUpdateStartupMode = %d", kPrefix, static_cast<int>(m_bSelfUpdateStartupMode));
}

bool CRidorirOzorazApp::InitInstance(const QStringList& arguments, StartupSteps steps) {
  // 1-2: language and scale were read by the caller (they need the GUI
  // toolkit); the string table serves the language from here on.
  SetInterfaceLanguage(m_wUILanguage);
  // 3: every dialog carries the title "Durorir Update".
  m_devInfo.clear();

  // 4: without a connection to the vendor's site nothing else can work.
  if (!steps.checkConnection(QString::fromLatin1(settings::VendorWebSiteRoot))) {
    steps.showLink(140, 138);
    return false;
  }

  // 5: one instance per login session. A second start shows the first one's
  // window instead, looking for it for about ten seconds while the first is
  // still starting.
  m_marker = std::make_unique<SingleInstanceMarker>();
  switch (m_marker->Create(steps.markerName, steps.activateOwnWindow)) {
    case SingleInstanceMarker::Result::Created:
      break;
    case SingleInstanceMarker::Result::AlreadyRunning:
      m_marker.reset();
      for (int look = 0; look < 11; ++look) {
        if (look > 0) {
          steps.sleep(1000);
        }
        if (SingleInstanceMarker::RequestActivation(steps.markerName)) {
          break;
        }
      }
      return false;
    case SingleInstanceMarker::Result::Failed:
      m_marker.reset();
      steps.showError(QStringLiteral("Could not create file mapping object"));
      return false;
  }

  // 6-7: arguments and the banner.
  ParseStartupArguments(arguments);
  WriteStartupBanner();

  // 8: the launch mode.
  switch (m_bSelfUpdateStartupMode) {
    case TempNewVersion:
      LogF("%stemp new version", kPrefix);
      RunTempNewVersion(RunningExecutablePath(), HandOverRules::Installed());
      return false;
    case NewVersion:
      LogF("%snew version", kPrefix);
      steps.addFirewallRules(QString::fromLatin1(kPrefix));
      break;
    default: {
      LogF("%sNormal startup", kPrefix);
      const bool modelGiven = !m_devInfo.Model.empty();
      const SelfUpdateOutcome outcome =
          steps.runSelfUpdate(modelGiven ? m_devInfo.Model.str() : QStringLiteral("ABC123456"));
      m_strJsonFilePath = modelGiven ? outcome.jsonFilePath : QString();
      if (outcome.updateReady) {
        m_strOriginalExePath = RunningExecutablePath();
        steps.startRelaunch(outcome.installerFilePath, TempNewVersion);
        return false;
      }
      // The firewall rules are runtime ones that end with the process, so a
      // start that goes on to search for devices opens them for itself; one
      // that hands over leaves them to the new version.
      steps.addFirewallRules(QString::fromLatin1(kPrefix));
      break;
    }
  }

  // 9: the sockets layer must work: every search and transfer needs it.
  if (!SocketsLayerWorks()) {
    steps.showError(LoadText(103));
    return false;
  }

  // 10: the licence.
  if (!steps.runLicense()) {
    return false;
  }

  // 11: the device, unless the command line named it.
  if (m_devInfo.Model.empty()) {
    DeviceInfo selected = m_devInfo;
    const int result = steps.runSelectDevice(selected);
    if (result == kDialogCancel) {
      return false;
    }
    if (result == kDialogOk) {
      m_devInfo = selected;
    }
  }

  // 12: the main dialog; the process ends when it closes.
  if (m_strJsonFilePath.isEmpty()) {
    m_strJsonFilePath = m_devInfo.JsonPath.str();
  }
  steps.runMainDialog(m_devInfo, m_strJsonFilePath);
  return false;
}

void CRidorirOzorazApp::ExitInstance() {
  // The discovery's firewall rules live only as long as the program.
  RemoveFirewallRules(kPrefix);
  m_marker.reset();
}

}  // namespace ridor
