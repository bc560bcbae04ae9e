/*
 * Tests the output side of the command line. CliJsonText and CliHumanText render a CliDocument,
 * InstallExitCode folds item results into one exit code, and ProgressLine formats one download
 * line. CliOutput routes text to two byte sinks, TerminalPort carries worker messages to a waiting
 * thread, and TerminalMessageBoxes turns message boxes into error lines. Captured gives CliOutput
 * two lambdas that append to its own buffers, so tests compare the exact bytes sent to standard
 * output and standard error. Parse and Keys read the JSON back with jsoncpp, so each object's full
 * key set can be checked, not only its values.
 */
#include "cli/CliDocument.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalPort.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <json/json.h>

#include <set>
#include <string>
#include <thread>

namespace ridor {
namespace {

// On text that is not valid JSON, this records a failure with the reader's message but still
// returns root, so the caller's own expectations go on and report their mismatches.
Json::Value Parse(const QByteArray& text) {
  Json::Value root;
  std::string errors;
  const Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.constData(), text.constData() + text.size(), &root, &errors)) << errors;
  return root;
}

// Member names are collected into a set, so key checks ignore the order in which the writer emits
// them.
std::set<std::string> Keys(const Json::Value& object) {
  const Json::Value::Members members = object.getMemberNames();
  return {members.begin(), members.end()};
}

// A network printer with an address; the document writes its connection as "network" and its kind
// as "printer".
DeviceInfo Printer() {
  DeviceInfo device;
  device.Vendor.set(QStringLiteral("Durorir"));
  device.Model.set(QStringLiteral("P300"));
  device.SN.set(QStringLiteral("SN-1"));
  device.ConnectType = ConnectNetworkPrinter;
  device.IP.set(QStringLiteral("10.77.0.22"));
  return device;
}

// ConnectType is left at its default, which the document writes as "usb" for both connection and
// kind.
DeviceInfo Usb() {
  DeviceInfo device;
  device.Vendor.set(QStringLiteral("Durorir"));
  device.Model.set(QStringLiteral("V100"));
  device.IP.set(QStringLiteral("stale"));  // a USB device has no address, whatever the record holds
  return device;
}

// Each block fills only the member for its subcommand. It then checks the top-level key set:
// schema, command and exit_code always appear, followed by the subcommand's own key. Error or
// problem appear only when they are set. An unset exitCode is still written.
TEST(CliDocument, EachSubcommandWritesItsKeysAndNoOthers) {
  CliDocument devices;
  devices.command = CliCommand::Devices;
  devices.devices = std::vector<DeviceInfo>{Printer(), Usb()};
  Json::Value root = Parse(CliJsonText(devices));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "devices"}));
  EXPECT_EQ(root["schema"].asInt(), kCliSchema);
  EXPECT_EQ(root["command"].asString(), "devices");
  ASSERT_EQ(root["devices"].size(), 2u);
  EXPECT_EQ(Keys(root["devices"][0]),
            (std::set<std::string>{"connection", "kind", "vendor", "model", "serial", "address"}));
  EXPECT_EQ(root["devices"][0]["connection"].asString(), "network");
  EXPECT_EQ(root["devices"][0]["kind"].asString(), "printer");
  EXPECT_EQ(root["devices"][0]["address"].asString(), "10.77.0.22");
  EXPECT_EQ(root["devices"][1]["connection"].asString(), "usb");
  EXPECT_EQ(root["devices"][1]["kind"].asString(), "usb");
  EXPECT_EQ(root["devices"][1]["address"].asString(), "");

  CliDocument updates;
  updates.command = CliCommand::Updates;
  updates.exitCode = kExitUpdates;
  // The first row has no installed version, and it is written as JSON null. The second row's "2.0"
  // comes out as a string, with up_to_date true.
  CliItemRow fresh{"P300", "Printer Driver", "1.05", "7.25MB", "driver", "P300 Printer (Network)", true, {}, false};
  CliItemRow current{"P300", "Tool", "2.0", "1MB", "generic", "", false, QStringLiteral("2.0"), true};
  updates.items = std::vector<CliItemRow>{fresh, current};
  root = Parse(CliJsonText(updates));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "items"}));
  EXPECT_EQ(root["exit_code"].asInt(), 2);
  EXPECT_EQ(Keys(root["items"][0]), (std::set<std::string>{"model", "name", "version", "size", "recipe", "queue",
                                                           "default", "installed_version", "up_to_date"}));
  EXPECT_TRUE(root["items"][0]["installed_version"].isNull());
  EXPECT_TRUE(root["items"][0]["default"].asBool());
  EXPECT_EQ(root["items"][1]["installed_version"].asString(), "2.0");
  EXPECT_TRUE(root["items"][1]["up_to_date"].asBool());

  CliDocument install;
  install.command = CliCommand::Install;
  install.exitCode = kExitItemsFailed;
  install.error = QStringLiteral("some items failed");
  // 7602176 bytes is 7.25 × 1048576, the size shown as "7.25MB" for the same item above. It is
  // read back as an unsigned 64-bit number. Each command the item ran becomes one entry of the
  // "ran" array.
  CliResultRow done{"P300", "Printer Driver",        "1.05", "installed", 7602176, 1.5, "", {"/w/setup.exe -s"},
                    0,      "P300 Printer (Network)"};
  // A failed download ran nothing, so "ran" is empty. Its error text and exit status of -1 are
  // written as given.
  CliResultRow failed{"P300", "Tool", "2.0", "download-failed", 0, 0.2, "HTTP 404", {}, -1, ""};
  install.results = std::vector<CliResultRow>{done, failed};
  root = Parse(CliJsonText(install));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "error", "results"}));
  EXPECT_EQ(Keys(root["results"][0]), (std::set<std::string>{"model", "name", "version", "status", "bytes", "seconds",
                                                             "error", "ran", "exit_status", "queue"}));
  EXPECT_EQ(root["results"][0]["bytes"].asUInt64(), 7602176u);
  EXPECT_EQ(root["results"][0]["ran"][0].asString(), "/w/setup.exe -s");
  EXPECT_EQ(root["results"][1]["error"].asString(), "HTTP 404");
  EXPECT_EQ(root["results"][1]["exit_status"].asInt(), -1);

  CliDocument update;
  update.command = CliCommand::SelfUpdate;
  // The command word is written hyphenated as "self-update", while the object key uses an
  // underscore.
  update.selfUpdate = CliSelfUpdate{"1.0.0.17", "1.0.0.18", true, false};
  root = Parse(CliJsonText(update));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "self_update"}));
  EXPECT_EQ(root["command"].asString(), "self-update");
  EXPECT_EQ(Keys(root["self_update"]), (std::set<std::string>{"current", "latest", "update_available", "replaced"}));

  CliDocument history;
  history.command = CliCommand::History;
  InstallRecordEntry entry;
  entry.model = QStringLiteral("P300");
  entry.item = QStringLiteral("Printer Driver");
  entry.ran = QStringList{QStringLiteral("a -s"), QStringLiteral("b")};
  entry.exitStatus = 0;
  entry.result = QStringLiteral("installed");
  history.history = std::vector<InstallRecordEntry>{entry};
  // A problem with the record gets its own "problem" key beside the history, not "error". Each
  // entry keeps all nine keys, even those left unset here.
  history.problem = QStringLiteral("the record was damaged");
  root = Parse(CliJsonText(history));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "history", "problem"}));
  EXPECT_EQ(Keys(root["history"][0]), (std::set<std::string>{"model", "item", "version", "url", "sha256", "ran",
                                                             "exit_status", "time", "result"}));
  EXPECT_EQ(root["history"][0]["ran"].size(), 2u);

  CliDocument mirror;
  mirror.command = CliCommand::Mirror;
  mirror.exitCode = kExitItemsFailed;
  mirror.error = QStringLiteral("some files were not mirrored");
  // No kind is set on this file, and it comes out as "package". So package is the default, and
  // only Program changes it.
  MirrorFile kept;
  kept.url = QStringLiteral("https://downloads.durorir.example/pkg/a.zip");
  kept.path = QStringLiteral("downloads.durorir.example/pkg/a.zip");
  kept.status = MirrorFile::Status::Kept;
  MirrorFile refused;
  refused.url = QStringLiteral("https://downloads.durorir.example/../x");
  refused.kind = MirrorFile::Kind::Program;
  refused.status = MirrorFile::Status::Refused;
  refused.error = QStringLiteral("the path has a segment that is empty");
  // The folder and the model list go into the mirror object beside the files, each file with its
  // url, path, kind, status, bytes and error.
  mirror.mirror = CliMirror{QStringLiteral("/srv/mirror"), {QStringLiteral("V100")}, {kept, refused}};
  root = Parse(CliJsonText(mirror));
  EXPECT_EQ(Keys(root), (std::set<std::string>{"schema", "command", "exit_code", "error", "mirror"}));
  EXPECT_EQ(root["command"].asString(), "mirror");
  EXPECT_EQ(Keys(root["mirror"]), (std::set<std::string>{"folder", "models", "files"}));
  ASSERT_EQ(root["mirror"]["files"].size(), 2u);
  EXPECT_EQ(Keys(root["mirror"]["files"][0]),
            (std::set<std::string>{"url", "path", "kind", "status", "bytes", "error"}));
  EXPECT_EQ(root["mirror"]["files"][0]["status"].asString(), "kept");
  EXPECT_EQ(root["mirror"]["files"][0]["kind"].asString(), "package");
  EXPECT_EQ(root["mirror"]["files"][1]["status"].asString(), "refused");
  EXPECT_EQ(root["mirror"]["files"][1]["kind"].asString(), "program");
  // Text mode: one line per file.
  EXPECT_EQ(CliHumanText(mirror).count(u'\n'), 2);
}

TEST(CliDocument, TextsFromDevicesStayInsideTheirStrings) {
  // Names come from the network: quotes, backslashes, line breaks and
  // non-ASCII text must not break the document or add keys.
  DeviceInfo device = Printer();
  device.Model.set(QStringLiteral("P\"300\\\n\"x\": 1, \u00e9\u4e2d"));
  CliDocument document;
  document.command = CliCommand::Devices;
  document.devices = std::vector<DeviceInfo>{device};
  const Json::Value root = Parse(CliJsonText(document));
  // The model holds a quote, a backslash, a line break, a fragment shaped like a key, and
  // non-ASCII letters. It must read back as exactly the same text, and the object must still have
  // the six keys a normal device gets.
  EXPECT_EQ(QString::fromStdString(root["devices"][0]["model"].asString()), device.Model.str());
  EXPECT_EQ(Keys(root["devices"][0]).size(), 6u);
}

// Precedence: any Refused gives kExitRefused, whatever else happened. Otherwise any result other
// than Installed, including Pending and Cancelled, gives kExitItemsFailed. Only all-Installed or
// an empty list succeeds.
TEST(CliExitCodes, InstallExitCodeFromItemResults) {
  using R = ItemResult;
  const struct {
    std::vector<R> results;
    int exitCode;
  } cases[] = {
      {{}, kExitSuccess},  // every item unchanged: nothing ran
      {{R::Installed}, kExitSuccess},
      {{R::Installed, R::Installed}, kExitSuccess},
      {{R::Installed, R::InstallFailed}, kExitItemsFailed},
      {{R::DownloadFailed, R::Installed}, kExitItemsFailed},
      {{R::DownloadFailed}, kExitItemsFailed},
      {{R::Installed, R::Pending}, kExitItemsFailed},
      {{R::Cancelled}, kExitItemsFailed},
      {{R::Refused}, kExitRefused},
      {{R::InstallFailed, R::Refused, R::DownloadFailed}, kExitRefused},  // 5 over 4
      {{R::Refused, R::Installed}, kExitRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallExitCode(c.results), c.exitCode) << c.results.size();
  }
}

// Without a known total (expected 0), the line shows only name, bytes and speed. With a total it
// adds a 20-cell bar and a percentage padded to three places. At zero speed the time shows
// "--:--". Worked case: 1 MB of 4 MB at 1 MB/s is 25%, 5 of 20 cells, and 3 seconds left. For 60
// MB at 1 KB/s, 61440 seconds show as 17:04:00. For 3 GB at 1 KB/s, over 873 hours, the time shows
// "--:--".
TEST(ProgressLine, ShowsBytesSpeedAndTimeLeftWithinTheWidth) {
  const struct {
    std::uint64_t bytes, expected;
    double speed;
    const char* line;
  } cases[] = {
      {0, 0, 0.0, "Driver  0 B  0 B/s"},
      {1536, 0, 512.0, "Driver  1.5 KB  512 B/s"},
      {0, 4 << 20, 0.0, "Driver [....................]   0%  0 B / 4.0 MB  0 B/s  --:-- left"},
      {1 << 20, 4 << 20, 1 << 20, "Driver [#####...............]  25%  1.0 MB / 4.0 MB  1.0 MB/s  0:03 left"},
      {4 << 20, 4 << 20, 1 << 20, "Driver [####################] 100%  4.0 MB / 4.0 MB  1.0 MB/s  0:00 left"},
      {0, 3ull << 30, 1 << 10, "Driver [....................]   0%  0 B / 3.0 GB  1.0 KB/s  --:-- left"},
      {0, 60ull << 20, 1 << 10, "Driver [....................]   0%  0 B / 60.0 MB  1.0 KB/s  17:04:00 left"},
      // More than announced: never above 100%, no negative time.
      {5 << 20, 4 << 20, 1 << 20, "Driver [####################] 100%  5.0 MB / 4.0 MB  1.0 MB/s  --:-- left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(QStringLiteral("Driver"), c.bytes, c.expected, c.speed), QString::fromLatin1(c.line));
  }
  // The fifth argument is the width. A 200-character name at width 80 is cut with "...", so the
  // whole line stays under 80 characters.
  const QString longName(200, u'n');
  const QString cut = ProgressLine(longName, 1 << 20, 4 << 20, 1 << 20, 80);
  EXPECT_LT(cut.size(), 80);
  EXPECT_TRUE(cut.contains(QStringLiteral("...")));
}

// The lambdas capture this, so a Captured must outlive any CliOutput it makes; in these tests both
// are locals in that order.
struct Captured {
  QByteArray out;
  QByteArray err;
  CliOutput Make(bool json, bool terminal) {
    return CliOutput(
        json, terminal, [this](const QByteArray& b) { out += b; }, [this](const QByteArray& b) { err += b; });
  }
};

// In JSON mode bars are off even on a terminal. Line, Bar and Text reach neither stream. An error
// goes to standard error with the program prefix, its line breaks flattened to spaces. Only
// Document reaches standard output.
TEST(CliOutput, JsonKeepsStandardOutputForTheDocumentAlone) {
  Captured c;
  CliOutput output = c.Make(true, true);
  EXPECT_FALSE(output.DrawsBars());
  output.Line(QStringLiteral("downloading Driver"));
  output.Bar(QStringLiteral("Driver [###]"));
  output.Text(QStringLiteral("a\nb\n"));
  output.Error(QStringLiteral("Failed to open json file.\nsecond line"));
  output.Document("{}\n");
  EXPECT_EQ(c.out, QByteArray("{}\n"));
  EXPECT_EQ(c.err, QByteArray("ridorirozoraz-cli: Failed to open json file. second line\n"));
}

// On a terminal each bar is written as a carriage return, then the text, then the
// clear-to-end-of-line sequence, so the next bar overwrites it. A Line first ends the open bar
// with a newline. Outside JSON mode, Document is dropped. On a pipe, bars are never drawn, so
// nothing needs closing before the line.
TEST(CliOutput, BarIsRedrawnInPlaceAndPutAwayBeforeOtherLines) {
  Captured c;
  CliOutput terminal = c.Make(false, true);
  terminal.Bar(QStringLiteral("one"));
  terminal.Bar(QStringLiteral("two"));
  terminal.Line(QStringLiteral("installed Driver"));
  terminal.Document("{}\n");  // not JSON: dropped
  EXPECT_EQ(c.out, QByteArray("\rone\x1b[K\rtwo\x1b[K\ninstalled Driver\n"));

  Captured p;
  CliOutput pipe = p.Make(false, false);
  pipe.Bar(QStringLiteral("one"));
  pipe.Line(QStringLiteral("installed Driver"));
  EXPECT_EQ(p.out, QByteArray("installed Driver\n"));
}

// WaitMessage gives an empty result on timeout while nothing is posted. Messages arrive in the
// order they were posted, with their payload in std::any, and an empty std::any is allowed. The
// label and progress checks run after join, so they do not depend on when the worker wrote them.
TEST(TerminalPort, WorkersMessagesReachTheWaitingThreadInOrder) {
  TerminalPort port;
  EXPECT_FALSE(port.WaitMessage(std::chrono::milliseconds(1)));
  std::thread worker([&port] {
    port.Control(7)->SetTextAndRepaint(QStringLiteral("Installing"));
    port.SetProgressPos(1058, 40);
    port.PostAppMessage(1, QStringLiteral("/tmp/catalogue.json"));
    port.PostAppMessage(2, std::any());
  });
  const auto first = port.WaitMessage(std::chrono::seconds(30));
  const auto second = port.WaitMessage(std::chrono::seconds(30));
  worker.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->first, 1);
  EXPECT_EQ(std::any_cast<QString>(first->second), QStringLiteral("/tmp/catalogue.json"));
  EXPECT_EQ(second->first, 2);
  EXPECT_EQ(port.LabelText(7), QStringLiteral("Installing"));
  EXPECT_EQ(port.ProgressPos(1058), 40);
  EXPECT_EQ(port.Control(7), port.Control(7));  // one label per id, as long as the port lives
}

// Each Show writes one prefixed line to standard error and nothing to standard output. Count and
// Last keep track of the boxes shown, so a caller can report the last one.
TEST(TerminalMessageBoxes, BoxesBecomeErrorLinesAndAreRemembered) {
  Captured c;
  CliOutput output = c.Make(false, false);
  TerminalMessageBoxes boxes(output);
  boxes.Show(QStringLiteral("Error WinHttpConnect. GetLastError() : 7"), BoxIcon::Error);
  boxes.Show(QStringLiteral("Failed to read json file."), BoxIcon::Error);
  EXPECT_EQ(boxes.Count(), 2);
  EXPECT_EQ(boxes.Last(), QStringLiteral("Failed to read json file."));
  EXPECT_EQ(c.err, QByteArray("ridorirozoraz-cli: Error WinHttpConnect. GetLastError() : 7\n"
                              "ridorirozoraz-cli: Failed to read json file.\n"));
  EXPECT_TRUE(c.out.isEmpty());
}

}  // namespace
}  // namespace ridor
