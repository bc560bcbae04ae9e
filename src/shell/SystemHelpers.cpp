/*
 * Wraps platform services for the shell: a private temporary folder, OS checks, firewall rules for
 * the running executable, and error reports that go to both the log and a message box. Adding
 * rules sets a shared flag that removal consumes, so removal runs its commands at most once, and
 * only after an add that had commands.
 */
#include "shell/SystemHelpers.h"

#include "platform/Firewall.h"
#include "platform/OsInfo.h"
#include "platform/PrivateFolder.h"
#include "platform/Process.h"
#include "shell/Log.h"
#include "shell/MessageBoxService.h"

#include <atomic>

namespace ridor {

QString GetUpdateTempFolder() {
  const QString base = PrivateTempBase();
  if (base.isEmpty()) {
    return {};
  }
  // An empty base gives an empty path; otherwise "RidorirOzoraz" is appended after one slash, and
  // EnsurePrivateFolder decides the result.
  QString folder = base;
  if (!folder.endsWith(u'/')) {
    folder += u'/';
  }
  folder += QStringLiteral("RidorirOzoraz");
  return EnsurePrivateFolder(folder);
}

bool IsWinVistaOrLater() { return OsIsVersion6OrLater(); }

bool IsWow64() { return Is32BitProcessOn64BitOs(); }

namespace {

// Set once this process has changed the firewall, so that only such a
// process takes rules away again as it ends.
std::atomic<bool> g_firewallRulesAdded{false};

void RunFirewallCommands(const char* prefix, const char* what, const std::vector<ProcessCommand>& commands) {
  // The command texts are built only when the log is on; the commands run in order either way.
  if (IsLogOn()) {
    QStringList texts;
    for (const ProcessCommand& command : commands) {
      texts << command.Text();
    }
    LogF("%s%s", prefix, what);
    LogF("%sstrRegFirewallCmdParam = %s", prefix, texts.join(QStringLiteral(" & ")));
  }
  for (const ProcessCommand& command : commands) {
    RunAndWait(command);
  }
}

}  // namespace

void AddFirewallRules(const char* prefix) {
  const std::vector<ProcessCommand> commands = FirewallRuleCommands(RunningExecutablePath());
  if (!commands.empty()) {
    g_firewallRulesAdded = true;
  }
  RunFirewallCommands(prefix, "Add allowed program to firewall", commands);
}

void RemoveFirewallRules(const char* prefix) {
  // exchange clears the flag while reading it, so a second call returns at once.
  if (!g_firewallRulesAdded.exchange(false)) {
    return;
  }
  RunFirewallCommands(prefix, "Remove allowed program from firewall", FirewallRemovalCommands());
}

namespace {

void ReportErrorText(const char* prefix, const QString& text) {
  LogF("%s%s", prefix, text);
  ShowMessageBox(text, BoxIcon::Error);
}

}  // namespace

void ReportError(const char* prefix, FormatString<int> errorFormat, int code) {
  ReportErrorText(prefix, Format(errorFormat, code));
}

void ReportError(const char* prefix, FormatString<> text) { ReportErrorText(prefix, Format(text)); }

}  // namespace ridor
