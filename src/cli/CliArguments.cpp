/*
 * Turns the CLI's arguments into CliArguments and supplies the usage texts. ParseCliArguments
 * first notes --json and --log anywhere, then matches the first argument against kCommands (or
 * --help and --version), then walks the rest. Each long option is split at "=", checked against
 * OptionsOf for the subcommand, given a value when TakesValue asks for one, and applied by
 * ApplyOption. CheckCombinations runs last over the whole result. The first error stops parsing
 * and is returned in CliParse.error, together with whatever was read up to that point.
 */
#include "cli/CliArguments.h"

#include "mirror/MirrorJob.h"
#include "shell/Format.h"

#include <array>

namespace ridor {

namespace {

// Pairs each subcommand with its typed name, so kCommands serves both the parser's lookup and
// CliCommandName.
struct CommandName {
  CliCommand command;
  const char* name;
};

constexpr std::array<CommandName, 6> kCommands{{
    {CliCommand::Devices, "devices"},
    {CliCommand::Updates, "updates"},
    {CliCommand::Install, "install"},
    {CliCommand::SelfUpdate, "self-update"},
    {CliCommand::History, "history"},
    {CliCommand::Mirror, "mirror"},
}};

// The options each subcommand takes besides --json, --help and --log.
QStringList OptionsOf(CliCommand command) {
  // History and None fall through to an empty list, so any argument after "history" other than the
  // shared flags is refused.
  switch (command) {
    case CliCommand::Devices:
      return {QStringLiteral("--address")};
    case CliCommand::Updates:
      return {QStringLiteral("--model"), QStringLiteral("--address")};
    case CliCommand::Install:
      return {QStringLiteral("--model"), QStringLiteral("--address"),   QStringLiteral("--items"),
              QStringLiteral("--all"),   QStringLiteral("--reinstall"), QStringLiteral("--accept-license")};
    case CliCommand::SelfUpdate:
      return {QStringLiteral("--check")};
    case CliCommand::Mirror:
      return {QStringLiteral("--models"), QStringLiteral("--to")};
    case CliCommand::History:
    case CliCommand::None:
      break;
  }
  return {};
}

// Every option not named here is a flag, and a flag written with "=" such as "--all=1" is refused
// by the parser.
bool TakesValue(const QString& option) {
  return option == QStringLiteral("--address") || option == QStringLiteral("--model") ||
         option == QStringLiteral("--items") || option == QStringLiteral("--models") ||
         option == QStringLiteral("--to");
}

// Reads one option of a subcommand; an error text when it is not valid.
QString ApplyOption(CliArguments& out, const QString& option, const QString& value) {
  if (option == QStringLiteral("--address")) {
    if (!IsPlainIpv4Address(value)) {
      return Format("malformed IPv4 address '%s'", value);
    }
    // devices collects every --address, while updates and install take one, read back through
    // Address(), so a second one there is an error.
    if (out.command != CliCommand::Devices && !out.addresses.isEmpty()) {
      return QStringLiteral("--address may be given once");
    }
    out.addresses << value;
  } else if (option == QStringLiteral("--model")) {
    if (!out.model.isEmpty()) {
      return QStringLiteral("--model may be given once");
    }
    out.model = value;
  } else if (option == QStringLiteral("--items")) {
    // "--items A, B" gives A and B after trimming, while "A,,B" is refused. Repeated --items
    // append, and duplicates are kept.
    for (const QString& name : value.split(u',')) {
      const QString trimmed = name.trimmed();
      if (trimmed.isEmpty()) {
        return Format("empty item name in '%s'", value);
      }
      out.items << trimmed;
    }
  } else if (option == QStringLiteral("--models")) {
    for (const QString& name : value.split(u',')) {
      const QString trimmed = name.trimmed();
      if (trimmed.isEmpty()) {
        return Format("empty model name in '%s'", value);
      }
      // The length is counted in UTF-16 units of the trimmed name.
      if (trimmed.size() > kMaxMirrorModelLength) {
        return Format("model name '%s' is longer than %d characters", trimmed, static_cast<int>(kMaxMirrorModelLength));
      }
      // Duplicates are dropped, so "--models V1,V1" counts once. The limit is checked after each
      // option on the combined, deduplicated list, which includes names from earlier --models.
      if (!out.models.contains(trimmed)) {
        out.models << trimmed;
      }
    }
    if (out.models.size() > kMaxMirrorModels) {
      return Format("at most %d models at once", static_cast<int>(kMaxMirrorModels));
    }
  } else if (option == QStringLiteral("--to")) {
    if (!out.folder.isEmpty()) {
      return QStringLiteral("--to may be given once");
    }
    out.folder = value;
  } else if (option == QStringLiteral("--all")) {
    out.all = true;
  } else if (option == QStringLiteral("--reinstall")) {
    out.reinstall = true;
  } else if (option == QStringLiteral("--accept-license")) {
    out.acceptLicense = true;
  } else if (option == QStringLiteral("--check")) {
    out.checkOnly = true;
  }
  // An empty text means the option was taken.
  return {};
}

QString CheckCombinations(const CliArguments& out) {
  // The requirement is skipped with --help so that "mirror --help" can show its usage.
  if (out.command == CliCommand::Mirror && !out.help && (out.models.isEmpty() || out.folder.isEmpty())) {
    return QStringLiteral("mirror needs --models and --to");
  }
  // Only updates and install accept --model, so this applies to them alone.
  if (!out.model.isEmpty() && !out.addresses.isEmpty()) {
    return QStringLiteral("--model and --address exclude each other");
  }
  if (out.all && !out.items.isEmpty()) {
    return QStringLiteral("--items and --all exclude each other");
  }
  return {};
}

}  // namespace

const char* CliCommandName(CliCommand command) {
  for (const CommandName& entry : kCommands) {
    if (entry.command == command) {
      return entry.name;
    }
  }
  // CliCommand::None has no entry and yields an empty name.
  return "";
}

CliParse ParseCliArguments(const QStringList& arguments) {
  CliParse parse;
  CliArguments& out = parse.arguments;
  // --json and --log first, wherever they stand: a usage error of a start
  // that asked for JSON is still answered with a document.
  for (const QString& argument : arguments) {
    // The scan covers every argument, including values. "--model --json" sets json even though
    // "--json" then becomes the model.
    out.json = out.json || argument == QStringLiteral("--json");
    out.log = out.log || argument == QStringLiteral("--log");
  }
  if (arguments.isEmpty()) {
    parse.error = QStringLiteral("a subcommand is missing (devices, updates, install, self-update, history, mirror)");
    return parse;
  }
  qsizetype at = 0;
  const QString first = arguments.front();
  // The names are distinct, so at most one entry matches, and the loop needs no break.
  for (const CommandName& entry : kCommands) {
    if (first == QString::fromLatin1(entry.name)) {
      out.command = entry.command;
    }
  }
  if (out.command == CliCommand::None) {
    // Without a subcommand only --help, -h and --version are accepted, and each must stand alone.
    // With "--version x" the error is set but version stays true.
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h")) {
      out.help = true;
    } else if (first == QStringLiteral("--version")) {
      out.version = true;
    } else if (first.startsWith(u'-')) {
      parse.error = Format("unknown option '%s' (a subcommand comes first)", first);
      return parse;
    } else {
      parse.error = Format("unknown subcommand '%s'", first);
      return parse;
    }
    if (arguments.size() > 1) {
      parse.error = Format("unexpected argument '%s'", arguments.at(1));
    }
    return parse;
  }
  ++at;
  const QStringList known = OptionsOf(out.command);
  for (; at < arguments.size(); ++at) {
    QString option = arguments.at(at);
    std::optional<QString> value;
    // Only arguments starting with "--" are split, and only when "=" comes after the start.
    // "--model=V100" gives option "--model" and value "V100". "-h=x" stays whole and is refused as
    // unknown.
    if (const qsizetype equals = option.indexOf(u'='); option.startsWith(QStringLiteral("--")) && equals > 0) {
      value = option.mid(equals + 1);
      option = option.left(equals);
    }
    if (option == QStringLiteral("--json") || option == QStringLiteral("--log") || option == QStringLiteral("--help") ||
        option == QStringLiteral("-h")) {
      if (value) {
        parse.error = Format("option '%s' takes no value", option);
        return parse;
      }
      // --help after the subcommand only sets the flag, and parsing goes on, so later errors are
      // still reported.
      out.help = out.help || option == QStringLiteral("--help") || option == QStringLiteral("-h");
      continue;
    }
    // Anything outside the subcommand's list is refused. It is an unknown option when it starts
    // with "-" and an unexpected argument otherwise.
    if (!known.contains(option)) {
      parse.error = option.startsWith(u'-') ? Format("unknown option '%s' for %s", option, CliCommandName(out.command))
                                            : Format("unexpected argument '%s'", option);
      return parse;
    }
    if (TakesValue(option)) {
      if (!value) {
        // The next argument is taken as the value whatever it is, so "--to --json" makes "--json"
        // the folder.
        if (at + 1 >= arguments.size()) {
          parse.error = Format("option '%s' needs a value", option);
          return parse;
        }
        value = arguments.at(++at);
      }
      // "--to=" and an empty next argument both fail here.
      if (value->isEmpty()) {
        parse.error = Format("option '%s' needs a value", option);
        return parse;
      }
    } else if (value) {
      parse.error = Format("option '%s' takes no value", option);
      return parse;
    }
    // Flags reach ApplyOption with an empty value, which they ignore.
    parse.error = ApplyOption(out, option, value.value_or(QString()));
    if (!parse.error.isEmpty()) {
      return parse;
    }
  }
  // Combinations are checked only after every argument was read, so the order of options does not
  // matter.
  parse.error = CheckCombinations(out);
  return parse;
}

QString CliUsage(CliCommand command) {
  switch (command) {
    case CliCommand::Devices:
      return QStringLiteral(
          "usage: ridorirozoraz-cli devices [--address IPv4]... [--json] [--log]\n"
          "Searches USB, the network's scanners and printers and mDNS, and each --address.\n");
    case CliCommand::Updates:
      return QStringLiteral(
          "usage: ridorirozoraz-cli updates [--model M | --address IPv4] [--json] [--log]\n"
          "Lists what the vendor's catalogue offers for the device (or every device found).\n"
          "Exit status 2 when an offered item is not installed in its offered version.\n");
    case CliCommand::Install:
      return QStringLiteral(
          "usage: ridorirozoraz-cli install [--model M | --address IPv4] [--items NAME,... | --all]\n"
          "                                 [--reinstall] --accept-license [--json] [--log]\n"
          "Downloads, verifies and installs the items (by default the first one offered) for the\n"
          "device named, or for every device found;\n"
          "items already installed in their offered version are left unchanged unless --reinstall.\n");
    case CliCommand::SelfUpdate:
      return QStringLiteral(
          "usage: ridorirozoraz-cli self-update [--check] [--json] [--log]\n"
          "Checks for a newer RidorirOzoraz and, without --check, installs it after verifying it.\n"
          "Exit status 2 with --check when a newer version is offered.\n");
    case CliCommand::History:
      return QStringLiteral(
          "usage: ridorirozoraz-cli history [--json] [--log]\n"
          "Shows the install record.\n");
    case CliCommand::Mirror:
      return QStringLiteral(
          "usage: ridorirozoraz-cli mirror --models M[,M...] --to DIR [--json] [--log]\n"
          "Copies the vendor's catalogues of the models (and the program's own update entry), the\n"
          "packages they offer and the program's installer into DIR, laid out as DIR/<host>/<path>\n"
          "for a web server that PCs name in /etc/ridorirozoraz/settings.ini. Packages already in\n"
          "DIR with the vendor's size are kept. Needs no root; DIR must exist.\n"
          "Exit status 4 when some files failed or were refused.\n");
    case CliCommand::None:
      break;
  }
  // CliCommand::None and any unlisted value end here with the program-wide text, which alone lists
  // the exit statuses.
  return QStringLiteral(
      "usage: ridorirozoraz-cli <subcommand> [options]\n"
      "       ridorirozoraz-cli --help | --version\n"
      "subcommands: devices, updates, install, self-update, history, mirror (each takes --json, --log and\n"
      "  --help)\n"
      "exit status: 0 success or nothing to do, 1 failure, 2 updates available, 3 no device found,\n"
      "  4 some items failed, 5 refused by the signature check, 64 usage, 75 another instance runs,\n"
      "  77 not root, 130 interrupted\n");
}

}  // namespace ridor
