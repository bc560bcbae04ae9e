// The command line as a script meets it: the real executable, started with
// its arguments, judged by its exit code and its two output streams. Only
// what ends before any search, transfer or record is run here; the whole
// subcommands run in the demo world.

#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QProcess>

#include <json/json.h>

#include <unistd.h>

namespace ridor {
namespace {

struct Ended {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

Ended RunCli(const QStringList& arguments, const QStringList& prefix = {}) {
  QProcess process;
  QStringList argv = prefix;
  argv << QStringLiteral(CLI_PATH) << arguments;
  process.start(argv.takeFirst(), argv);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
          process.readAllStandardError()};
}

Json::Value Document(const QByteArray& text) {
  Json::Value root;
  std::string errors;
  const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.constData(), text.constData() + text.size(), &root, &errors)) << text.toStdString();
  return root;
}

// One line on standard error: "ridorirozoraz-cli: <problem>".
void ExpectOneErrorLine(const QByteArray& err, const char* part) {
  EXPECT_TRUE(err.startsWith("ridorirozoraz-cli: ")) << err.toStdString();
  EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
  EXPECT_TRUE(err.contains(part)) << err.toStdString();
}

TEST(CliProcess, BadArgumentsExitWithTheUsageCodeAndOneLine) {
  const struct {
    QStringList args;
    const char* part;
  } cases[] = {
      {{}, "subcommand is missing"},
      {{"upgrade"}, "unknown subcommand 'upgrade'"},
      {{"devices", "--bogus"}, "unknown option '--bogus' for devices"},
      {{"devices", "--address", "10.0.0.256"}, "malformed IPv4 address '10.0.0.256'"},
      {{"updates", "--address", "1.2.3"}, "malformed IPv4 address '1.2.3'"},
      {{"install", "--address", " 1.2.3.4"}, "malformed IPv4 address ' 1.2.3.4'"},
      {{"install", "--model"}, "option '--model' needs a value"},
      {{"install", "--model", "P300", "--address", "10.77.0.22"}, "--model and --address exclude each other"},
  };
  for (const auto& c : cases) {
    const Ended ended = RunCli(c.args);
    EXPECT_EQ(ended.exitCode, 64) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(ended.out.isEmpty()) << ended.out.toStdString();
    ExpectOneErrorLine(ended.err, c.part);
  }
}

TEST(CliProcess, UsageErrorWithJsonIsStillOneDocument) {
  const Ended ended = RunCli({"install", "--json", "--items", "a,,b"});
  EXPECT_EQ(ended.exitCode, 64);
  const Json::Value root = Document(ended.out);
  EXPECT_EQ(root["schema"].asInt(), 1);
  EXPECT_EQ(root["command"].asString(), "install");
  EXPECT_EQ(root["exit_code"].asInt(), 64);
  EXPECT_NE(root["error"].asString().find("empty item name"), std::string::npos);
  EXPECT_FALSE(root.isMember("results"));
  ExpectOneErrorLine(ended.err, "empty item name");
}

TEST(CliProcess, HelpAndVersionNeedNoRights) {
  const Ended help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("usage: ridorirozoraz-cli <subcommand>"));
  EXPECT_TRUE(help.out.contains("77 not root"));
  const Ended mirrorHelp = RunCli({"mirror", "--help"});
  EXPECT_EQ(mirrorHelp.exitCode, 0);
  EXPECT_TRUE(mirrorHelp.out.contains("--models M[,M...] --to DIR")) << mirrorHelp.out.toStdString();
  const Ended installHelp = RunCli({"install", "--help"});
  EXPECT_EQ(installHelp.exitCode, 0);
  EXPECT_TRUE(installHelp.out.contains("--accept-license"));
  const Ended version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.startsWith("ridorirozoraz-cli 1.")) << version.out.toStdString();
  EXPECT_TRUE(help.err.isEmpty() && installHelp.err.isEmpty() && version.err.isEmpty());
}

TEST(CliProcess, WithoutRootNothingRunsAndTheCodeIs77) {
  if (::geteuid() != 0) {
    const Ended ended = RunCli({"history", "--json"});
    EXPECT_EQ(ended.exitCode, 77);
    return;
  }
  // As nobody: the command line never asks for elevation itself.
  const QStringList asNobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  for (const char* command : {"devices", "install", "self-update", "history"}) {
    const Ended ended = RunCli({QString::fromLatin1(command), "--json", "--accept-license"}, asNobody);
    if (QByteArray(command) != "install") {
      // --accept-license belongs to install only: a usage error comes first.
      EXPECT_EQ(ended.exitCode, 64) << command;
      continue;
    }
    EXPECT_EQ(ended.exitCode, 77) << ended.err.toStdString();
    EXPECT_EQ(Document(ended.out)["error"].asString(), "must be run as root");
    ExpectOneErrorLine(ended.err, "must be run as root");
  }
  const Ended plain = RunCli({"history"}, asNobody);
  EXPECT_EQ(plain.exitCode, 77);
  EXPECT_TRUE(plain.out.isEmpty());

  // The mirror job needs no root: it goes as far as its folder, which is
  // missing here, before any transfer.
  const Ended mirror = RunCli({"mirror", "--models", "V100", "--to", "/nonexistent/mirror", "--json"}, asNobody);
  EXPECT_EQ(mirror.exitCode, 1) << mirror.err.toStdString();
  EXPECT_EQ(Document(mirror.out)["command"].asString(), "mirror");
  EXPECT_EQ(Document(mirror.out)["error"].asString(), "the folder /nonexistent/mirror does not exist");
  ExpectOneErrorLine(mirror.err, "does not exist");
}

TEST(CliProcess, AnotherInstanceHoldingTheMarkerGives75) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the command line checks the marker only as root";
  }
  // This process plays the running program: it holds the program's marker.
  SingleInstanceMarker program;
  ASSERT_EQ(program.Create(QStringLiteral("RidorirOzoraz.exe"), {}), SingleInstanceMarker::Result::Created);
  // The same login session, and another one (an administrator's sudo while
  // a desktop user's program runs): the marker is per session, the
  // command line still never runs beside it.
  const QStringList sessions[] = {{}, {QStringLiteral("/usr/bin/env"), QStringLiteral("SUDO_UID=424242")}};
  for (const QStringList& session : sessions) {
    for (const char* command : {"devices", "history", "self-update"}) {
      const Ended ended = RunCli({QString::fromLatin1(command), "--json"}, session);
      EXPECT_EQ(ended.exitCode, 75) << command << session.join(' ').toStdString() << ended.err.toStdString();
      EXPECT_EQ(Document(ended.out)["exit_code"].asInt(), 75);
      ExpectOneErrorLine(ended.err, "another RidorirOzoraz is running");
    }
  }
}

}  // namespace
}  // namespace ridor
