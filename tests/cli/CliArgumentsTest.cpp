/*
 * Checks ParseCliArguments, which turns a list of command-line words into a CliParse holding
 * either the read arguments or a one-line error, and IsPlainIpv4Address, the address check that
 * parsing relies on. Args builds the QStringList input from C strings, so each case can be written
 * as a brace list. Rejected inputs are matched on a part of their error text. Accepted inputs are
 * checked field by field in parse.arguments. Further tests pin that the json flag and the
 * subcommand survive a failed parse, and that the kMaxMirrorModels limit is enforced.
 */
#include "cli/CliArguments.h"

#include "mirror/MirrorJob.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace ridor {
namespace {

// Converts each literal from UTF-8 and keeps the order, so a case reads as the words a user would
// type.
QStringList Args(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) {
    list << QString::fromUtf8(text);
  }
  return list;
}

// Matching only a part of the error lets the wording around it change without breaking the case.
struct BadCase {
  std::initializer_list<const char*> args;
  const char* error;  // a part of the one-line error
};

// Each case shows one rule. A subcommand must come first, and options belong to their subcommand.
// A value must be present and not empty. Single-value options may not repeat, paired options
// exclude each other, and flags refuse an "=value". The address cases reject an octet above 255,
// too few or too many parts, a space on either side, a leading zero, an empty part, a sign and a
// host name.
TEST(CliArguments, BadInputIsOneLineErrorNamingTheProblem) {
  const BadCase cases[] = {
      {{}, "subcommand is missing"},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"--json"}, "unknown option '--json' (a subcommand comes first)"},
      {{"--version", "devices"}, "unexpected argument 'devices'"},
      {{"devices", "--model", "V100"}, "unknown option '--model' for devices"},
      {{"history", "--all"}, "unknown option '--all' for history"},
      {{"self-update", "--items", "x"}, "unknown option '--items' for self-update"},
      {{"install", "stray"}, "unexpected argument 'stray'"},
      {{"devices", "--address", "10.0.0.256"}, "malformed IPv4 address '10.0.0.256'"},
      {{"devices", "--address", "1.2.3"}, "malformed IPv4 address '1.2.3'"},
      {{"devices", "--address", " 1.2.3.4"}, "malformed IPv4 address ' 1.2.3.4'"},
      {{"devices", "--address", "1.2.3.4 "}, "malformed IPv4 address '1.2.3.4 '"},
      {{"devices", "--address", "01.2.3.4"}, "malformed IPv4 address '01.2.3.4'"},
      {{"devices", "--address", "1.2.3.4.5"}, "malformed IPv4 address '1.2.3.4.5'"},
      {{"devices", "--address", "1..3.4"}, "malformed IPv4 address '1..3.4'"},
      {{"devices", "--address", "+1.2.3.4"}, "malformed IPv4 address '+1.2.3.4'"},
      {{"devices", "--address", "example.com"}, "malformed IPv4 address 'example.com'"},
      {{"devices", "--address"}, "option '--address' needs a value"},
      {{"devices", "--address="}, "option '--address' needs a value"},
      {{"updates", "--model"}, "option '--model' needs a value"},
      {{"install", "--items"}, "option '--items' needs a value"},
      {{"install", "--items", "a,,b"}, "empty item name in 'a,,b'"},
      {{"updates", "--model", "V100", "--address", "10.0.0.1"}, "--model and --address exclude each other"},
      {{"install", "--address", "10.0.0.1", "--model=V100"}, "--model and --address exclude each other"},
      {{"updates", "--address", "10.0.0.1", "--address", "10.0.0.2"}, "--address may be given once"},
      {{"install", "--model", "A", "--model", "B"}, "--model may be given once"},
      {{"install", "--all", "--items", "x"}, "--items and --all exclude each other"},
      {{"install", "--reinstall=yes"}, "option '--reinstall' takes no value"},
      {{"history", "--json=1"}, "option '--json' takes no value"},
      {{"mirror", "--to", "/srv/mirror"}, "mirror needs --models and --to"},
      {{"mirror", "--models", "V100"}, "mirror needs --models and --to"},
      {{"mirror", "--models", "V100,,P300", "--to", "/srv"}, "empty model name in 'V100,,P300'"},
      {{"mirror", "--models", "V100", "--to", "/a", "--to", "/b"}, "--to may be given once"},
      {{"mirror", "--models", "V100", "--to", "/a", "--model", "V1"}, "unknown option '--model' for mirror"},
      {{"mirror", "--models", "0123456789012345678901234567890123456789012345678901234567890123", "--to", "/a"},
       "longer than 63 characters"},
  };
  // When a check fails, the message shows the joined arguments and the actual error. A line break
  // anywhere in the error counts as a failure, because the error must fit on one line.
  for (const BadCase& c : cases) {
    const CliParse parse = ParseCliArguments(Args(c.args));
    EXPECT_TRUE(parse.error.contains(QString::fromUtf8(c.error)))
        << Args(c.args).join(u' ').toStdString() << " -> " << parse.error.toStdString();
    EXPECT_FALSE(parse.error.contains(u'\n'));
  }
}

// Walks each subcommand once with valid input. "--address" may repeat for devices, and the spaced
// and "=" forms are both collected in order. "--items" splits on commas and trims, so "Driver,
// Paper Port" gives two names. "--models" also drops the repeat, so "V100, P300,V100" gives V100
// and P300.
TEST(CliArguments, EveryOptionOfEverySubcommandIsRead) {
  CliParse parse = ParseCliArguments(Args({"devices", "--address", "10.77.0.22", "--address=192.168.1.0", "--json"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::Devices);
  EXPECT_EQ(parse.arguments.addresses, Args({"10.77.0.22", "192.168.1.0"}));
  EXPECT_TRUE(parse.arguments.json);

  parse = ParseCliArguments(Args({"updates", "--model", "V 100", "--log"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::Updates);
  EXPECT_EQ(parse.arguments.model, QStringLiteral("V 100"));
  EXPECT_TRUE(parse.arguments.log);
  EXPECT_FALSE(parse.arguments.json);

  parse = ParseCliArguments(
      Args({"install", "--address=0.0.0.0", "--items", "Driver, Paper Port", "--reinstall", "--accept-license"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::Install);
  // Only the address shape is checked, so the all-zero address is accepted and Address() hands it
  // back.
  EXPECT_EQ(parse.arguments.Address(), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(parse.arguments.items, Args({"Driver", "Paper Port"}));
  EXPECT_TRUE(parse.arguments.reinstall);
  EXPECT_TRUE(parse.arguments.acceptLicense);
  EXPECT_FALSE(parse.arguments.all);

  parse = ParseCliArguments(Args({"install", "--all", "--model", "P300"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_TRUE(parse.arguments.all);
  EXPECT_FALSE(parse.arguments.acceptLicense);  // never assumed

  parse = ParseCliArguments(Args({"self-update", "--check"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::SelfUpdate);
  EXPECT_TRUE(parse.arguments.checkOnly);

  parse = ParseCliArguments(Args({"history", "--help"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::History);
  EXPECT_TRUE(parse.arguments.help);

  parse = ParseCliArguments(Args({"mirror", "--models", "V100, P300,V100", "--to=/srv/mirror", "--json"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_EQ(parse.arguments.command, CliCommand::Mirror);
  EXPECT_EQ(parse.arguments.models, Args({"V100", "P300"}));
  EXPECT_EQ(parse.arguments.folder, QStringLiteral("/srv/mirror"));

  parse = ParseCliArguments(Args({"mirror", "--help"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_TRUE(parse.arguments.help);

  // "--version" needs no subcommand and leaves command at None. The bad cases show that a word
  // after it is refused.
  parse = ParseCliArguments(Args({"--version"}));
  ASSERT_EQ(parse.error, QString());
  EXPECT_TRUE(parse.arguments.version);
  EXPECT_EQ(parse.arguments.command, CliCommand::None);
}

// The parser keeps what it read before the bad option, so a caller can still answer in JSON for
// the named subcommand.
TEST(CliArguments, JsonIsNotedEvenWhenTheArgumentsAreWrong) {
  const CliParse parse = ParseCliArguments(Args({"install", "--json", "--bogus"}));
  EXPECT_FALSE(parse.error.isEmpty());
  EXPECT_TRUE(parse.arguments.json);
  EXPECT_EQ(parse.arguments.command, CliCommand::Install);
}

// The loop runs from 0 through kMaxMirrorModels inclusive, one name more than allowed. With the 64
// named in the expected error, that is M0 to M64, 65 names.
TEST(CliArguments, TooManyMirrorModelsAreRefused) {
  QStringList models;
  for (int i = 0; i <= kMaxMirrorModels; ++i) {
    models << QStringLiteral("M%1").arg(i);
  }
  const CliParse parse = ParseCliArguments({QStringLiteral("mirror"), QStringLiteral("--models"), models.join(u','),
                                            QStringLiteral("--to"), QStringLiteral("/srv")});
  EXPECT_TRUE(parse.error.contains(QStringLiteral("at most 64 models"))) << parse.error.toStdString();
}

// The good addresses cover both ends of the octet range. The bad ones include a trailing newline,
// a four-digit octet, a hex prefix, a minus sign, commas, and a first part that is not ASCII
// digits.
TEST(CliArguments, PlainIpv4Addresses) {
  for (const char* good : {"0.0.0.0", "255.255.255.255", "10.77.0.22", "1.2.3.4"}) {
    EXPECT_TRUE(IsPlainIpv4Address(QString::fromLatin1(good))) << good;
  }
  for (const char* bad : {"", "256.1.1.1", "1.2.3.", ".1.2.3", "1.2.3.4\n", "1.2.3.1000", "0x1.2.3.4", "1.2.3.-4",
                          "1,2,3,4", "\xd9\xa1.2.3.4"}) {
    EXPECT_FALSE(IsPlainIpv4Address(QString::fromUtf8(bad))) << bad;
  }
}

}  // namespace
}  // namespace ridor
