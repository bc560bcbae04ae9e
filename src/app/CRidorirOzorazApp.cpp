#include "app/CRidorirOzorazApp.h"

#include "app/CommandLine.h"
#include "app/Log.h"
#include "app/TextHelpers.h"
#include "platform/DebugOutput.h"
#include "platform/FileReplace.h"
#include "platform/Process.h"
#include "platform/SystemFolders.h"

#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazApp - ";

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

void CRidorirOzorazApp::TurnLogOn() {
  const QString common = m_commonAppDataFolder();
  if (common.isEmpty()) {
    return;
  }
  const QString folder = common + QStringLiteral("/RidorirOzoraz");
  if (!PathExists(folder)) {
    CreateFolder(folder);  // a failure shows later as entries that cannot be written
  }
  g_strLogFilePath = folder + QStringLiteral("/RidorirOzoraz.log");
}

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

bool CRidorirOzorazApp::RunTempNewVersion(const QString& selfPath) {
  // The replacement is retried a bounded number of times (a busy disk, an
  // antivirus scan holding the folder); after that the installed program is
  // started as it is, so that the user is never left without one.
  constexpr int kAttempts = 30;
  constexpr auto kPause = std::chrono::milliseconds(1000);
  LogF("%sm_strOriginalExePath = %s", kPrefix, m_strOriginalExePath);
  if (m_strOriginalExePath.isEmpty() || selfPath.isEmpty()) {
    LogF("%sno executable to replace", kPrefix);
    return false;
  }
  bool replaced = false;
  for (int attempt = 1; attempt <= kAttempts && !replaced; ++attempt) {
    replaced = ReplaceFileAtomically(selfPath, m_strOriginalExePath);
    if (!replaced) {
      LogF("%sreplace executable failed (attempt %d)", kPrefix, attempt);
      if (attempt < kAttempts) {
        std::this_thread::sleep_for(kPause);
      }
    }
  }
  if (replaced) {
    LogF("%sexecutable replaced", kPrefix);
  }
  StartRelaunchedInstance(m_strOriginalExePath, NewVersion);
  return replaced;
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

int CRidorirOzorazApp::InitInstance(const QStringList& arguments) {
  m_devInfo.clear();
  ParseStartupArguments(arguments);
  WriteStartupBanner();
  switch (m_bSelfUpdateStartupMode) {
    case TempNewVersion:
      LogF("%stemp new version", kPrefix);
      RunTempNewVersion(RunningExecutablePath());
      break;
    case NewVersion:
      LogF("%snew version", kPrefix);
      break;
    default:
      LogF("%sNormal startup", kPrefix);
      break;
  }
  return 0;
}

}  // namespace ridor
