#include "platform/Firewall.h"

#include "platform/SystemTool.h"

#include <QFile>

namespace ridor {

namespace {

// Source ports of the replies the device discovery waits for: the scanner
// query (5549), the printer query (55555), SNMP (161) and mDNS (5353).
constexpr int kDiscoveryReplyPorts[] = {5549, 55555, 161, 5353};

bool UfwEnabled() {
  QFile conf(QStringLiteral("/etc/ufw/ufw.conf"));
  if (!conf.open(QIODevice::ReadOnly)) {
    return false;
  }
  while (!conf.atEnd()) {
    const QByteArray line = conf.readLine().trimmed();
    if (line == "ENABLED=yes" || line == "ENABLED=\"yes\"") {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<ProcessCommand> FirewallRuleCommands(const QString& executablePath) {
  Q_UNUSED(executablePath);
  std::vector<ProcessCommand> commands;
  if (const QString firewallCmd = SystemToolPath(QStringLiteral("firewall-cmd"));
      !firewallCmd.isEmpty() && RunAndWait({firewallCmd, {QStringLiteral("--state")}}) == 0) {
    // firewalld: the running rules and the saved ones. Adding a port that is
    // already allowed changes nothing, so running this again is harmless.
    QStringList ports;
    for (const int port : kDiscoveryReplyPorts) {
      ports << QStringLiteral("--add-source-port=%1/udp").arg(port);
    }
    commands.push_back({firewallCmd, ports});
    commands.push_back({firewallCmd, QStringList{QStringLiteral("--permanent")} + ports});
    return commands;
  }
  if (const QString ufw = SystemToolPath(QStringLiteral("ufw")); !ufw.isEmpty() && UfwEnabled()) {
    // ufw skips a rule it already has.
    for (const int port : kDiscoveryReplyPorts) {
      commands.push_back({ufw,
                          {QStringLiteral("allow"), QStringLiteral("proto"), QStringLiteral("udp"),
                           QStringLiteral("from"), QStringLiteral("any"), QStringLiteral("port"),
                           QString::number(port), QStringLiteral("comment"), QStringLiteral("RidorirOzoraz")}});
    }
  }
  return commands;
}

}  // namespace ridor
