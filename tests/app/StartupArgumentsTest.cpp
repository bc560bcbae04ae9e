/*
 * Tests ParseStartupArguments, which fills device info, startup mode and self-update paths from
 * KEY:value arguments and turns the log on for DEBUGMODE:1. It also tests
 * BuildRelaunchCommandLine, whose output, split with SplitCommandLine and parsed again, must give
 * back the same values. The fixture collects debugger output in m_debug, and the tests read the
 * app's members directly. g_strLogFilePath is global, and an empty value means the log is off.
 */
#include "AppTestFixture.h"
#include "app/CRidorirOzorazApp.h"
#include "platform/DebugOutput.h"
#include "shell/CommandLine.h"
#include "shell/Log.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace ridor {
namespace {

// Records the debugger output and keeps the log off unless a test turns it on.
class StartupArgumentsTest : public test::AppTestFixture {
 protected:
  // Each text sent to the debugger output is appended to m_debug, so tests can count and compare
  // the lines.
  StartupArgumentsTest() : AppTestFixture([this](const QString& text) { m_debug << text; }) {}

  QStringList m_debug;
};

TEST_F(StartupArgumentsTest, NoArgumentsMeansNormalStartWithNothingKnown) {
  CRidorirOzorazApp app = MakeApp();
  app.ParseStartupArguments({});
  EXPECT_EQ(app.m_bSelfUpdateStartupMode, NormalStartup);
  EXPECT_TRUE(app.m_devInfo.Vendor.empty());
  EXPECT_TRUE(app.m_devInfo.Model.empty());
  EXPECT_TRUE(app.m_devInfo.SN.empty());
  EXPECT_TRUE(g_strLogFilePath.isEmpty());
  EXPECT_TRUE(m_debug.isEmpty());
  // Without DEBUGMODE:1 nothing is created under the fixture's common folder m_dir.
  EXPECT_FALSE(QDir(m_dir.path() + "/RidorirOzoraz").exists());
}

// One row of the table: the arguments, then the expected vendor, model, serial, mode, original exe
// path and JSON path; an empty text means the field stays empty.
struct ArgumentCase {
  QStringList arguments;
  QString vendor, model, serial;
  int mode;
  QString originalExe, json;
};

TEST_F(StartupArgumentsTest, ReadsKeysAsTheRulesSay) {
  // The rows show the following rules. Keys match in any case and also inside a longer word, so
  // XPRODUCT sets the model. PRODUCT:MANUFACTURER:X sets only the vendor. For the mode, 7, text
  // and an overflowing number give 0, spaces and a plus sign are accepted, and 257 gives 1. The
  // later of two same keys wins, and unknown arguments are ignored.
  const ArgumentCase cases[] = {
      {{"product:ABC-123"}, "", "ABC-123", "", 0, "", ""},
      {{"XPRODUCT:ABC"}, "", "ABC", "", 0, "", ""},
      {{"PRODUCT:MANUFACTURER:X"}, "X", "", "", 0, "", ""},
      {{"SELFUPDATESTARTUPMODE:7"}, "", "", "", 0, "", ""},
      {{"SELFUPDATESTARTUPMODE:abc"}, "", "", "", 0, "", ""},
      {{"SELFUPDATESTARTUPMODE:  +2"}, "", "", "", 2, "", ""},
      {{"SELFUPDATESTARTUPMODE:257"}, "", "", "", 1, "", ""},  // low 8 bits
      {{"SELFUPDATESTARTUPMODE:99999999999"}, "", "", "", 0, "", ""},
      {{"PRODUCT:"}, "", "", "", 0, "", ""},
      {{"PRODUCT:A", "PRODUCT:B"}, "", "B", "", 0, "", ""},
      {{"Manufacturer:Durorir", "Product:V 100", "SerialNumber:s-1"}, "Durorir", "V 100", "s-1", 0, "", ""},
      {{"SelfUpdateOriginalExePath:/opt/x/RidorirOzoraz", "SELFUPDATEJSONFILEPATH:/tmp/a.json",
        "SELFUPDATESTARTUPMODE:2"},
       "",
       "",
       "",
       2,
       "/opt/x/RidorirOzoraz",
       "/tmp/a.json"},
      {{"--restart", "unrelated"}, "", "", "", 0, "", ""},
  };
  for (const ArgumentCase& c : cases) {
    CRidorirOzorazApp app = MakeApp();
    app.ParseStartupArguments(c.arguments);
    const std::string where = c.arguments.join(' ').toStdString();
    EXPECT_EQ(app.m_devInfo.Vendor.str(), c.vendor) << where;
    EXPECT_EQ(app.m_devInfo.Model.str(), c.model) << where;
    EXPECT_EQ(app.m_devInfo.SN.str(), c.serial) << where;
    EXPECT_EQ(app.m_bSelfUpdateStartupMode, c.mode) << where;
    EXPECT_EQ(app.m_strOriginalExePath, c.originalExe) << where;
    EXPECT_EQ(app.m_strJsonFilePath, c.json) << where;
    // No argument sets the IP or the connection type, which stays USB.
    EXPECT_TRUE(app.m_devInfo.IP.empty());
    EXPECT_EQ(app.m_devInfo.ConnectType, ConnectUsb);
  }
}

TEST_F(StartupArgumentsTest, SendsTheDeviceLineOnlyWhenThereWereArguments) {
  CRidorirOzorazApp app = MakeApp();
  app.ParseStartupArguments({"MANUFACTURER:Durorir", "PRODUCT:V100", "SERIALNUMBER:S1"});
  ASSERT_EQ(m_debug.size(), 1);
  // The three device values are joined with ", " and end with a newline, in one debugger line.
  EXPECT_EQ(m_debug.front(), "Durorir, V100, S1\n");
}

TEST_F(StartupArgumentsTest, OverlongValuesAreCutToTheirFields) {
  CRidorirOzorazApp app = MakeApp();
  app.ParseStartupArguments(
      {"MANUFACTURER:" + QString(70, 'v'), "PRODUCT:" + QString(100, 'm'), "SERIALNUMBER:" + QString(300, 's')});
  // The values are cut to 63, 63 and 127 characters.
  EXPECT_EQ(app.m_devInfo.Vendor.str(), QString(63, 'v'));
  EXPECT_EQ(app.m_devInfo.Model.str(), QString(63, 'm'));
  EXPECT_EQ(app.m_devInfo.SN.str(), QString(127, 's'));
  // A cut never leaves half of a surrogate pair behind.
  app.ParseStartupArguments({"PRODUCT:" + QString(62, 'm') + QString::fromUtf8("😀")});
  // 62 letters plus the emoji's two UTF-16 units make 64; cutting at 63 would split the pair, so
  // the whole emoji goes and 62 letters remain.
  EXPECT_EQ(app.m_devInfo.Model.str(), QString(62, 'm'));
}

TEST_F(StartupArgumentsTest, DebugModeOneTurnsTheLogOnAndOtherValuesDoNot) {
  {
    CRidorirOzorazApp app = MakeApp();
    app.ParseStartupArguments({"DEBUGMODE:2"});
    // Only the value 1 turns the log on; with 2, no path is set and no folder is made.
    EXPECT_TRUE(g_strLogFilePath.isEmpty());
    EXPECT_FALSE(QDir(m_dir.path() + "/RidorirOzoraz").exists());
  }
  {
    CRidorirOzorazApp app = MakeApp();
    // The lowercase key works, and the log path is the common folder plus
    // RidorirOzoraz/RidorirOzoraz.log.
    app.ParseStartupArguments({"debugmode:1"});
    EXPECT_EQ(g_strLogFilePath, m_dir.path() + "/RidorirOzoraz/RidorirOzoraz.log");
    EXPECT_TRUE(QDir(m_dir.path() + "/RidorirOzoraz").exists());
    // Relaunch lines of either mode pass DEBUGMODE:1 on, so the next instance logs too.
    EXPECT_TRUE(app.BuildRelaunchCommandLine("/p", 1).endsWith(" DEBUGMODE:1"));
    EXPECT_TRUE(app.BuildRelaunchCommandLine("/p", 2).endsWith(" DEBUGMODE:1"));
  }
  // The global path still holds the previous app's value and must be cleared, or the next check
  // would see it.
  g_strLogFilePath.clear();
  {
    // No common folder: the log stays off.
    CRidorirOzorazApp app([] { return QString(); });
    app.ParseStartupArguments({"DEBUGMODE:1"});
    EXPECT_TRUE(g_strLogFilePath.isEmpty());
  }
}

TEST_F(StartupArgumentsTest, RelaunchCommandLineHasThePartsInOrder) {
  CRidorirOzorazApp app = MakeApp();
  app.ParseStartupArguments({"MANUFACTURER:Durorir", "PRODUCT:V 100", "SERIALNUMBER:S1"});
  app.m_strOriginalExePath = "/opt/durorir/RidorirOzoraz";
  // Order: the quoted program, the three device keys with quoted values, the unquoted mode, then
  // the quoted original exe path and the JSON path, quoted even when empty.
  EXPECT_EQ(app.BuildRelaunchCommandLine("/home/u/.cache/RidorirOzoraz/RidorirOzoraz.exe", 1),
            "\"/home/u/.cache/RidorirOzoraz/RidorirOzoraz.exe\" MANUFACTURER:\"Durorir\" PRODUCT:\"V 100\" "
            "SERIALNUMBER:\"S1\" SELFUPDATESTARTUPMODE:1 SELFUPDATEORIGINALEXEPATH:\"/opt/durorir/RidorirOzoraz\" "
            "SELFUPDATEJSONFILEPATH:\"\"");
}

// What the next instance of the chain reads from a relaunch command line.
CRidorirOzorazApp Relaunched(const QString& commandLine, const QString& folder) {
  // The program name is split off first and dropped, as argv[0] would be, before the rest is
  // parsed by a fresh app that uses folder.
  QStringList argv = SplitCommandLine(commandLine);
  argv.removeFirst();
  CRidorirOzorazApp next([folder] { return folder; });
  next.ParseStartupArguments(argv);
  return next;
}

void ExpectSurvives(const CRidorirOzorazApp& app, const QString& folder) {
  // Both relaunch modes are checked. The program path contains a space and must still come back as
  // the single first token.
  for (int mode : {1, 2}) {
    const QString line = app.BuildRelaunchCommandLine("/opt/durorir dir/RidorirOzoraz", mode);
    EXPECT_EQ(SplitCommandLine(line).front(), "/opt/durorir dir/RidorirOzoraz");
    const CRidorirOzorazApp next = Relaunched(line, folder);
    const std::string where = line.toStdString();
    EXPECT_EQ(next.m_devInfo.Vendor.str(), app.m_devInfo.Vendor.str()) << where;
    EXPECT_EQ(next.m_devInfo.Model.str(), app.m_devInfo.Model.str()) << where;
    EXPECT_EQ(next.m_devInfo.SN.str(), app.m_devInfo.SN.str()) << where;
    EXPECT_EQ(next.m_bSelfUpdateStartupMode, mode) << where;
    EXPECT_EQ(next.m_strOriginalExePath, app.m_strOriginalExePath) << where;
    EXPECT_EQ(next.m_strJsonFilePath, app.m_strJsonFilePath) << where;
  }
}

TEST_F(StartupArgumentsTest, NastyValuesSurviveARelaunch) {
  // Each value tests the quoting: quotes, runs of backslashes before a quote or at the end, a tab,
  // outer spaces, non-ASCII text and the empty value.
  const QString nasty[] = {
      "V 100",
      "Say \"hi\"",
      "\"",
      "trailing\\",
      "two\\\\",
      "\\\"",
      "a\\\\\"b",
      "tab\tin",
      " lead and trail ",
      "ünïcödé 设备",
      "C:\\Program Files (x86)\\Durorir\\",
      "",
  };
  for (const QString& value : nasty) {
    CRidorirOzorazApp app = MakeApp();
    app.m_devInfo.Vendor.set(value);
    app.m_devInfo.Model.set(value);
    app.m_devInfo.SN.set(value);
    app.m_strOriginalExePath = value;
    app.m_strJsonFilePath = value;
    ExpectSurvives(app, m_dir.path());
  }
}

TEST_F(StartupArgumentsTest, RandomValuesSurviveARelaunch) {
  // The alphabet holds the characters the quoting has to handle: backslash, quote, two spaces,
  // tab, colon and slash, plus non-ASCII letters.
  const QString alphabet = QStringLiteral("\\\"  \tab:Z/é设");
  // The fixed seed gives the same 2000 rounds on every run, so a failure can be repeated.
  QRandomGenerator random(1216);
  auto next = [&](int maxLength) {
    QString value;
    // Lengths run from 0 to maxLength inclusive; up to 20 stays under the 63 and 127 cuts, so
    // values come back unchanged.
    const int length = static_cast<int>(random.bounded(maxLength + 1));
    for (int i = 0; i < length; ++i) {
      value.append(alphabet.at(static_cast<qsizetype>(random.bounded(static_cast<int>(alphabet.size())))));
    }
    return value;
  };
  for (int round = 0; round < 2000; ++round) {
    CRidorirOzorazApp app = MakeApp();
    app.m_devInfo.Vendor.set(next(20));
    app.m_devInfo.Model.set(next(20));
    app.m_devInfo.SN.set(next(20));
    app.m_strOriginalExePath = next(40);
    app.m_strJsonFilePath = next(40);
    ExpectSurvives(app, m_dir.path());
    // Stops at the first failing round instead of reporting the same fault thousands of times.
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
}  // namespace ridor
