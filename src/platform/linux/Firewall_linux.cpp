/*
 * Builds the command lines that open the local UDP discovery reply ports to the on-link subnets,
 * and those that remove such rules again, for the packet filter that is active. ActiveBackend
 * picks the tool and LocalSubnets derives subnets from the interfaces that are up. For each
 * backend, a removal function finds earlier rules by their mark (the rich-rule pattern, or the
 * RidorirOzoraz comment for ufw and nft), and a rule function makes new ones. Removals always come
 * before additions, so running the list replaces old rules instead of stacking them. Only the
 * queries that read the current state run tools here; the returned commands are left to the
 * caller.
 */
#include "platform/Firewall.h"

#include "platform/DiscoveryPorts.h"
#include "platform/LocalAddresses.h"
#include "platform/SystemTool.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace ridor {

namespace {

// The mark carried in ufw and nft rule comments, by which their removal functions recognise these
// rules.
const QString kRuleName = QStringLiteral("RidorirOzoraz");

// The source-port rules older builds added with firewalld, in the running and
// the saved configuration.
constexpr int kOldSourcePorts[] = {5549, 55555, 161, 5353};

// Reads ufw's config file instead of running ufw: only an ENABLED line set to yes, quoted or not,
// counts, and an unreadable file means disabled.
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

// A nonzero result from RunAndCapture yields empty output, so callers find no rules rather than
// parsing partial text.
QByteArray Query(const QString& tool, const QStringList& arguments) {
  QByteArray output;
  if (RunAndCapture({tool, arguments}, &output) != 0) {
    output.clear();
  }
  return output;
}

struct Subnet {
  AddressFamily family;
  QString text;  // "10.213.0.0/24"
};

// The on-link prefixes of the up, non-loopback interfaces: where the
// discovery's devices answer from.
std::vector<Subnet> LocalSubnets() {
  std::vector<Subnet> subnets;
  for (const LocalAddress& address : UpInterfaceAddresses()) {
    // Addresses without a known prefix (negative length) cannot give a subnet; loopback is never
    // where the devices answer from.
    if (address.loopback || address.prefixLength < 0) {
      continue;
    }
    const bool v4 = address.family == AddressFamily::IPv4;
    const int bits = std::min(address.prefixLength, v4 ? 32 : 128);
    std::array<std::uint8_t, 16> network = address.bytes;
    for (int bit = bits; bit < (v4 ? 32 : 128); ++bit) {
      network[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    }
    char text[INET6_ADDRSTRLEN] = {};
    // For IPv4, inet_ntop reads only the first four bytes of network.
    inet_ntop(v4 ? AF_INET : AF_INET6, network.data(), text, sizeof text);
    Subnet subnet{address.family, QStringLiteral("%1/%2").arg(QString::fromLatin1(text)).arg(bits)};
    // Two addresses in one subnet, on one interface or several, yield a single entry.
    if (std::none_of(subnets.begin(), subnets.end(), [&](const Subnet& s) { return s.text == subnet.text; })) {
      subnets.push_back(subnet);
    }
  }
  return subnets;
}

// A single port prints as its number, a range as first and last joined by the separator the tool
// expects ('-' for firewalld and nft, ':' for ufw); for example, 5000 to 5010 becomes "5000-5010"
// or "5000:5010".
QString LocalPortText(const DiscoveryReplyPorts& ports, QChar rangeSeparator) {
  if (ports.localFirst == ports.localLast) {
    return QString::number(ports.localFirst);
  }
  return QString::number(ports.localFirst) + rangeSeparator + QString::number(ports.localLast);
}

// Names the tools print back to us go into their argument vectors again;
// anything but a plain name is left alone.
bool PlainName(const QString& text) {
  // Anchored at both ends and needing at least one character, so empty text, spaces and quotes all
  // fail.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/-]+$"));
  return plain.match(text).hasMatch();
}

// --- firewalld ---------------------------------------------------------

QStringList RichRules(const std::vector<Subnet>& subnets) {
  QStringList rules;
  for (const Subnet& subnet : subnets) {
    for (const DiscoveryReplyPorts& ports : kDiscoveryReplyPorts) {
      rules << QStringLiteral("rule family=\"%1\" source address=\"%2\" port port=\"%3\" protocol=\"udp\" accept")
                   .arg(subnet.family == AddressFamily::IPv4 ? QStringLiteral("ipv4") : QStringLiteral("ipv6"),
                        subnet.text, LocalPortText(ports, u'-'));
    }
  }
  return rules;
}

bool IsOurRichRule(const QString& rule) {
  // Built once from the same port texts as RichRules, escaped for the pattern, so it accepts the
  // rules RichRules makes for any subnet and nothing with other ports or extra words.
  static const QRegularExpression ours([] {
    QStringList ports;
    for (const DiscoveryReplyPorts& p : kDiscoveryReplyPorts) {
      ports << QRegularExpression::escape(LocalPortText(p, u'-'));
    }
    return QStringLiteral(
               "^rule family=\"ipv[46]\" source address=\"[0-9A-Fa-f.:/]+\" port port=\"(%1)\" "
               "protocol=\"udp\" accept$")
        .arg(ports.join(u'|'));
  }());
  return ours.match(rule).hasMatch();
}

std::vector<ProcessCommand> FirewalldRemoval(const QString& tool) {
  std::vector<ProcessCommand> commands;
  QStringList rich;
  // Each listed rich rule is a line of its own; all matching rules go into a single firewall-cmd
  // call.
  for (const QByteArray& line : Query(tool, {QStringLiteral("--list-rich-rules")}).split('\n')) {
    const QString rule = QString::fromUtf8(line).trimmed();
    if (IsOurRichRule(rule)) {
      rich << QStringLiteral("--remove-rich-rule=") + rule;
    }
  }
  if (!rich.isEmpty()) {
    commands.push_back({tool, rich});
  }
  // The runtime and the permanent configuration are listed separately, runtime first, and each
  // gets its own removal call, with or without --permanent.
  for (const bool permanent : {false, true}) {
    const QStringList prefix = permanent ? QStringList{QStringLiteral("--permanent")} : QStringList{};
    // simplified turns newlines and runs of spaces into single spaces, so split(' ') gives one
    // "port/udp" entry per element, such as "5353/udp", which is compared as a whole.
    const QList<QByteArray> listed =
        Query(tool, prefix + QStringList{QStringLiteral("--list-source-ports")}).simplified().split(' ');
    QStringList old;
    for (const int port : kOldSourcePorts) {
      const QByteArray entry = QByteArray::number(port) + "/udp";
      if (listed.contains(entry)) {
        old << QStringLiteral("--remove-source-port=") + QString::fromLatin1(entry);
      }
    }
    if (!old.isEmpty()) {
      commands.push_back({tool, prefix + old});
    }
  }
  return commands;
}

// --- ufw ---------------------------------------------------------------

// ufw keeps the comment with the rule and prints each added rule as the
// command that made it: "ufw allow ... comment 'RidorirOzoraz'".
std::vector<ProcessCommand> UfwRemoval(const QString& tool) {
  std::vector<ProcessCommand> commands;
  const QString tail = QStringLiteral(" comment '%1'").arg(kRuleName);
  for (const QByteArray& line : Query(tool, {QStringLiteral("show"), QStringLiteral("added")}).split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (!text.startsWith(QStringLiteral("ufw ")) || !text.endsWith(tail)) {
      continue;
    }
    const QStringList words = text.mid(4, text.size() - 4 - tail.size()).split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty() && std::all_of(words.begin(), words.end(), PlainName)) {
      commands.push_back({tool, QStringList{QStringLiteral("delete")} + words});
    }
  }
  return commands;
}

std::vector<ProcessCommand> UfwRules(const QString& tool, const std::vector<Subnet>& subnets) {
  std::vector<ProcessCommand> commands;
  for (const Subnet& subnet : subnets) {
    for (const DiscoveryReplyPorts& ports : kDiscoveryReplyPorts) {
      // Unlike the firewalld rule, this one matches the peer's source port as well as the local
      // destination port or range; the comment carries the mark that UfwRemoval looks for.
      commands.push_back({tool,
                          {QStringLiteral("allow"), QStringLiteral("proto"), QStringLiteral("udp"),
                           QStringLiteral("from"), subnet.text, QStringLiteral("port"), QString::number(ports.peerPort),
                           QStringLiteral("to"), QStringLiteral("any"), QStringLiteral("port"),
                           LocalPortText(ports, u':'), QStringLiteral("comment"), kRuleName}});
    }
  }
  return commands;
}

// --- nftables ----------------------------------------------------------

QJsonArray NftList(const QString& tool, const QString& what) {
  // A failed run, output that is not JSON, or a missing "nftables" key each give an empty array,
  // so callers do nothing.
  return QJsonDocument::fromJson(Query(tool, {QStringLiteral("-j"), QStringLiteral("list"), what}))
      .object()
      .value(QStringLiteral("nftables"))
      .toArray();
}

std::vector<ProcessCommand> NftRemoval(const QString& tool) {
  std::vector<ProcessCommand> commands;
  for (const QJsonValue& entry : NftList(tool, QStringLiteral("ruleset"))) {
    // Entries that are not rules (metainfo, tables, chains) have no "rule" object and yield an
    // empty one, whose comment never matches.
    const QJsonObject rule = entry.toObject().value(QStringLiteral("rule")).toObject();
    if (rule.value(QStringLiteral("comment")).toString() != kRuleName) {
      continue;
    }
    const QStringList where = {rule.value(QStringLiteral("family")).toString(),
                               rule.value(QStringLiteral("table")).toString(),
                               rule.value(QStringLiteral("chain")).toString()};
    if (std::all_of(where.begin(), where.end(), PlainName)) {
      // nft deletes a rule by family, table, chain and handle; the names are checked because they
      // go back onto the command line.
      commands.push_back({tool, QStringList{QStringLiteral("delete"), QStringLiteral("rule")} + where +
                                    QStringList{QStringLiteral("handle"),
                                                QString::number(rule.value(QStringLiteral("handle")).toInteger())}});
    }
  }
  return commands;
}

// One rule per reply kind and address family, inserted at the head of every
// input chain whose policy drops.
std::vector<ProcessCommand> NftRules(const QString& tool, const std::vector<Subnet>& subnets) {
  std::vector<ProcessCommand> commands;
  for (const QJsonValue& entry : NftList(tool, QStringLiteral("chains"))) {
    const QJsonObject chain = entry.toObject().value(QStringLiteral("chain")).toObject();
    const QString family = chain.value(QStringLiteral("family")).toString();
    const QString table = chain.value(QStringLiteral("table")).toString();
    const QString name = chain.value(QStringLiteral("name")).toString();
    // Only chains hooked at input with a drop policy get rules; tables and chains whose names are
    // not plain are skipped because they return as arguments.
    if (chain.value(QStringLiteral("hook")).toString() != QStringLiteral("input") ||
        chain.value(QStringLiteral("policy")).toString() != QStringLiteral("drop") || !PlainName(table) ||
        !PlainName(name)) {
      continue;
    }
    for (const AddressFamily addressFamily : {AddressFamily::IPv4, AddressFamily::IPv6}) {
      const bool v4 = addressFamily == AddressFamily::IPv4;
      // An inet chain takes rules for both families, an ip chain only IPv4, and an ip6 chain only
      // IPv6.
      if (family != QStringLiteral("inet") && family != (v4 ? QStringLiteral("ip") : QStringLiteral("ip6"))) {
        continue;
      }
      QStringList sources;
      for (const Subnet& subnet : subnets) {
        if (subnet.family == addressFamily) {
          sources << subnet.text;
        }
      }
      // No subnet of this family would make an empty address set, so no rule is made.
      if (sources.isEmpty()) {
        continue;
      }
      for (const DiscoveryReplyPorts& ports : kDiscoveryReplyPorts) {
        // nft joins its arguments into one rule text.
        commands.push_back({tool,
                            {QStringLiteral("insert"), QStringLiteral("rule"), family, table, name,
                             v4 ? QStringLiteral("ip") : QStringLiteral("ip6"), QStringLiteral("saddr"),
                             QStringLiteral("{ %1 }").arg(sources.join(QStringLiteral(", "))), QStringLiteral("udp"),
                             QStringLiteral("sport"), QString::number(ports.peerPort), QStringLiteral("udp"),
                             QStringLiteral("dport"), LocalPortText(ports, u'-'), QStringLiteral("accept"),
                             QStringLiteral("comment"), QStringLiteral("\"%1\"").arg(kRuleName)}});
      }
    }
  }
  return commands;
}

enum class Backend { None, Firewalld, Ufw, Nftables };

// Tried in a fixed order, and the first that is present and active wins: firewalld only when
// firewall-cmd --state exits with 0, ufw only when its config says enabled, and nft whenever the
// tool exists. *tool ends as the chosen tool's path, which is empty for None.
Backend ActiveBackend(QString* tool) {
  if (*tool = SystemToolPath(QStringLiteral("firewall-cmd"));
      !tool->isEmpty() && RunAndWait({*tool, {QStringLiteral("--state")}}) == 0) {
    return Backend::Firewalld;
  }
  if (*tool = SystemToolPath(QStringLiteral("ufw")); !tool->isEmpty() && UfwEnabled()) {
    return Backend::Ufw;
  }
  if (*tool = SystemToolPath(QStringLiteral("nft")); !tool->isEmpty()) {
    return Backend::Nftables;
  }
  return Backend::None;
}

// Moves the commands of from to the end of to, keeping their order.
void Append(std::vector<ProcessCommand>& to, std::vector<ProcessCommand> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

std::vector<ProcessCommand> FirewallRuleCommands(const QString& executablePath) {
  // These rules match addresses and ports, not a program, so the path plays no part.
  Q_UNUSED(executablePath);
  QString tool;
  const Backend backend = ActiveBackend(&tool);
  const std::vector<Subnet> subnets = LocalSubnets();
  std::vector<ProcessCommand> commands;
  // With no subnets, each backend makes no add command, so only the removals remain.
  switch (backend) {
    case Backend::Firewalld: {
      Append(commands, FirewalldRemoval(tool));
      QStringList add;
      for (const QString& rule : RichRules(subnets)) {
        add << QStringLiteral("--add-rich-rule=") + rule;
      }
      if (!add.isEmpty()) {
        commands.push_back({tool, add});
      }
      break;
    }
    case Backend::Ufw:
      Append(commands, UfwRemoval(tool));
      Append(commands, UfwRules(tool, subnets));
      break;
    case Backend::Nftables:
      Append(commands, NftRemoval(tool));
      Append(commands, NftRules(tool, subnets));
      break;
    case Backend::None:
      break;
  }
  return commands;
}

std::vector<ProcessCommand> FirewallRemovalCommands() {
  QString tool;
  std::vector<ProcessCommand> commands;
  // nftables adds nothing in the switch because the nft removal below runs for every backend;
  // doing it here too would list the same rules twice.
  switch (ActiveBackend(&tool)) {
    case Backend::Firewalld:
      Append(commands, FirewalldRemoval(tool));
      break;
    case Backend::Ufw:
      Append(commands, UfwRemoval(tool));
      break;
    case Backend::Nftables:
    case Backend::None:
      break;
  }
  // Rules of the nftables backend outlive a switch to firewalld or ufw
  // within the same boot: take them away whichever filter is active now.
  if (const QString nft = SystemToolPath(QStringLiteral("nft")); !nft.isEmpty()) {
    Append(commands, NftRemoval(nft));
  }
  return commands;
}

}  // namespace ridor
