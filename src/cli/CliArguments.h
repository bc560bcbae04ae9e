#pragma once

#include "shell/TextHelpers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ridor {

// The command line's subcommands.
enum class CliCommand { None, Devices, Updates, Install, SelfUpdate, History, Mirror };

// The subcommand's name as typed and as the JSON "command" key writes it.
const char* CliCommandName(CliCommand command);

// What the arguments of one start ask for.
struct CliArguments {
  CliCommand command = CliCommand::None;
  bool help = false;           // --help: the usage of the subcommand (or of the program)
  bool version = false;        // --version (before any subcommand)
  bool json = false;           // --json: one JSON document on standard output
  bool log = false;            // --log: the diagnostic log, as "DEBUGMODE:1" turns it on
  QStringList addresses;       // devices: every --address; updates, install: at most one
  QString model;               // updates, install: --model
  QStringList items;           // install: --items, split at ","
  bool all = false;            // install: --all
  bool reinstall = false;      // install: --reinstall
  bool acceptLicense = false;  // install: --accept-license
  bool checkOnly = false;      // self-update: --check
  QStringList models;          // mirror: --models, split at ","
  QString folder;              // mirror: --to

  // The one device option of updates and install, when one was given.
  [[nodiscard]] std::optional<QString> Address() const {
    return addresses.isEmpty() ? std::nullopt : std::optional<QString>(addresses.front());
  }
};

// The outcome of reading the arguments: the request, or a one-line usage
// error (without the program's name) when the arguments are not valid.
struct CliParse {
  CliArguments arguments;
  QString error;  // empty when the arguments are valid
};

// Reads the arguments that follow the program's path. Options take their
// value as the next argument or after "=" (--model=V100). Unknown
// subcommands and options, a missing or empty value, an address that is not
// a plain dotted IPv4 address, and options that exclude each other are
// errors; mirror needs --models and --to. --json and --log are noted even when the arguments are otherwise
// wrong, so that a usage error can still be answered as JSON.
CliParse ParseCliArguments(const QStringList& arguments);

// The usage text of a subcommand (CliCommand::None: of the whole program).
QString CliUsage(CliCommand command);

}  // namespace ridor
