/*
 * Thin wrappers over platform calls: a per-user temporary folder for updates, operating-system
 * queries, firewall rules for the running executable, and an error report that both logs and shows
 * a message box. AddFirewallRules builds its commands from the running executable's path, logs
 * them joined by " & " only when logging is on, then runs each one in order and waits for it.
 */
#include "app/SystemHelpers.h"

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "platform/Firewall.h"
#include "platform/OsInfo.h"
#include "platform/PrivateFolder.h"
#include "platform/Process.h"

namespace ridor {

// An empty base gives an empty result. The slash is added only when missing, so "/tmp" and "/tmp/"
// both lead to "/tmp/RidorirOzoraz".
QString GetUpdateTempFolder() {
  const QString base = PrivateTempBase();
  if (base.isEmpty()) {
    return {};
  }
  QString folder = base;
  if (!folder.endsWith(u'/')) {
    folder += u'/';
  }
  folder += QStringLiteral("RidorirOzoraz");
  return EnsurePrivateFolder(folder);
}

bool IsWinVistaOrLater() { return OsIsVersion6OrLater(); }

bool IsWow64() { return Is32BitProcessOn64BitOs(); }

void AddFirewallRules(const char* prefix) {
  const std::vector<ProcessCommand> commands = FirewallRuleCommands(RunningExecutablePath());
  if (IsLogOn()) {
    QStringList texts;
    for (const ProcessCommand& command : commands) {
      texts << command.Text();
    }
    LogF("%sAdd allowed program to firewall", prefix);
    LogF("%sstrRegFirewallCmdParam = %s", prefix, texts.join(QStringLiteral(" & ")));
  }
  for (const ProcessCommand& command : commands) {
    RunAndWait(command);
  }
}

// The formatted text is logged with the prefix and shown unchanged in the error box.
void ReportError(const char* prefix, const char* errorFormat, int code) {
  const QString text = Format(errorFormat, code);
  LogF("%s%s", prefix, text);
  ShowMessageBox(text, BoxIcon::Error);
}

}  // namespace ridor
