/*
 * Tests InitInstance by passing StartupSteps whose callbacks are lambdas over a Script. Each step
 * records its name in Script::calls and returns the answer the script sets, so tests check which
 * steps run, in what order and with what data. The tests show this order: the connection check,
 * then the single-instance marker, then argument reading and the log. After that come the
 * self-update check, firewall rules, the license, device selection when no model was given, and
 * the main dialog. Each test gets a fresh marker name, so instances from other tests never meet.
 */
#include "AppTestFixture.h"
#include "app/CRidorirOzorazApp.h"
#include "platform/DebugOutput.h"
#include "platform/SingleInstance.h"
#include "shell/Log.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <QUuid>
#include <cstdlib>

namespace ridor {
namespace {

// Records which steps ran, in order, and answers them as the test says.
struct Script {
  // These are the answers the steps give; the defaults lead to a full start.
  bool connected = true;
  SelfUpdateOutcome selfUpdate;
  bool licenseAccepted = true;
  int selectResult = 1;
  DeviceInfo selected;
  bool ownWindow = true;

  // These fields record what the steps were called with.
  QStringList calls;
  QString selfUpdateModel;
  DeviceInfo mainDevice;
  QString mainJson;
  QString relaunchProgram;
  int sleeps = 0;
};

// The lambdas capture s by reference, so the Script must outlive both the returned steps and the
// InitInstance call.
StartupSteps StepsFor(Script& s, const QString& markerName) {
  StartupSteps steps;
  steps.checkConnection = [&s](const QString&) {
    s.calls << "connect";
    return s.connected;
  };
  steps.showLink = [&s](int a, int b) { s.calls << QStringLiteral("link %1 %2").arg(a).arg(b); };
  steps.showError = [&s](const QString& text) { s.calls << "error " + text; };
  steps.runSelfUpdate = [&s](const QString& model) {
    s.calls << "selfupdate";
    s.selfUpdateModel = model;
    return s.selfUpdate;
  };
  steps.addFirewallRules = [&s](const QString& prefix) { s.calls << "firewall " + prefix; };
  steps.runLicense = [&s] {
    s.calls << "license";
    return s.licenseAccepted;
  };
  // Only result 1 copies the scripted device into the caller's device; other results leave it
  // unchanged.
  steps.runSelectDevice = [&s](DeviceInfo& device) {
    s.calls << "select";
    if (s.selectResult == 1) {
      device = s.selected;
    }
    return s.selectResult;
  };
  steps.runMainDialog = [&s](const DeviceInfo& device, const QString& json) {
    s.calls << "main";
    s.mainDevice = device;
    s.mainJson = json;
  };
  // This step records nothing in calls; it answers another instance's activation request.
  steps.activateOwnWindow = [&s] { return s.ownWindow; };
  steps.startRelaunch = [&s](const QString& program, int mode) {
    s.calls << QStringLiteral("relaunch %1").arg(mode);
    s.relaunchProgram = program;
    return true;
  };
  // Pauses are counted, not waited for, so retry loops finish at once.
  steps.sleep = [&s](int) { ++s.sleeps; };
  steps.markerName = markerName;
  return steps;
}

class StartupSequenceTest : public test::AppTestFixture {
 protected:
  void SetUp() override {
    AppTestFixture::SetUp();
    m_marker = "RidorirOzoraz.exe-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  }

  QString m_marker;
};

TEST_F(StartupSequenceTest, WithoutConnectionOnlyTheLinkDialogShowsAndNoMarkerIsMade) {
  Script s;
  s.connected = false;
  CRidorirOzorazApp app = MakeApp();
  EXPECT_FALSE(app.InitInstance({"PRODUCT:V100", "DEBUGMODE:1"}, StepsFor(s, m_marker)));
  // A failed check shows only the link dialog, before the marker is made or the arguments are
  // read.
  EXPECT_EQ(s.calls, (QStringList{"connect", "link 140 138"}));
  EXPECT_EQ(app.Marker(), nullptr);
  EXPECT_TRUE(g_strLogFilePath.isEmpty());  // the arguments were never read
}

TEST_F(StartupSequenceTest, ANormalStartWithAModelSkipsTheDeviceSelection) {
  Script s;
  s.selfUpdate.jsonFilePath = "/cache/RidorirOzoraz_V 100.json";
  CRidorirOzorazApp app = MakeApp();
  // With a model given, device selection is skipped, and the model goes to the self-update check
  // and the main dialog.
  app.InitInstance({"PRODUCT:V 100", "SERIALNUMBER:S1", "DEBUGMODE:1"}, StepsFor(s, m_marker));
  EXPECT_EQ(s.calls, (QStringList{"connect", "selfupdate", "firewall CRidorirOzorazApp - ", "license", "main"}));
  EXPECT_EQ(s.selfUpdateModel, "V 100");
  EXPECT_EQ(s.mainDevice.Model.str(), "V 100");
  EXPECT_EQ(s.mainJson, "/cache/RidorirOzoraz_V 100.json");
  ASSERT_NE(app.Marker(), nullptr);

  // The log opens with the banner and the launch mode line.
  QFile log(m_dir.filePath("RidorirOzoraz/RidorirOzoraz.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QStringList entries;
  for (const QByteArray& line : log.readAll().split('\n')) {
    if (!line.isEmpty()) {
      entries << QString::fromLatin1(line.mid(23)).chopped(1);  // without stamp and CR
    }
  }
  ASSERT_GE(entries.size(), 6);
  EXPECT_EQ(entries.mid(0, 6),
            (QStringList{"", "----------------Startup----------------------", "",
                         "CRidorirOzorazApp - m_devInfo.Vendor: , m_devInfo.Model: V 100, m_devInfo.SN: S1",
                         "CRidorirOzorazApp - m_bSelfUpdateStartupMode = 0", "CRidorirOzorazApp - Normal startup"}));
}

// With no PRODUCT argument, the self-update check gets the placeholder ABC123456. The main dialog
// gets the selected device and its JsonPath instead of the self-update's JSON file.
TEST_F(StartupSequenceTest, WithoutAModelTheCheckAsksForThePlaceholderAndTheSelectedDeviceBringsTheCatalogue) {
  Script s;
  s.selfUpdate.jsonFilePath = "/cache/RidorirOzoraz_ABC123456.json";
  s.selected.Model.set("V200");
  s.selected.JsonPath.set("/cache/RidorirOzoraz_V200.json");
  CRidorirOzorazApp app = MakeApp();
  app.InitInstance({}, StepsFor(s, m_marker));
  EXPECT_EQ(s.calls,
            (QStringList{"connect", "selfupdate", "firewall CRidorirOzorazApp - ", "license", "select", "main"}));
  EXPECT_EQ(s.selfUpdateModel, "ABC123456");
  EXPECT_EQ(s.mainDevice.Model.str(), "V200");
  EXPECT_EQ(s.mainJson, "/cache/RidorirOzoraz_V200.json");
}

TEST_F(StartupSequenceTest, EndsWhereTheUserSaysNo) {
  struct Case {
    bool license;
    int select;
    QStringList calls;
  };
  // A refused license ends right after the license step, and select result 2 ends after selection;
  // any other result, such as 5, goes on to the main dialog.
  const Case cases[] = {
      {false, 1, {"connect", "selfupdate", "firewall CRidorirOzorazApp - ", "license"}},
      {true, 2, {"connect", "selfupdate", "firewall CRidorirOzorazApp - ", "license", "select"}},
      {true,
       5,
       {"connect", "selfupdate", "firewall CRidorirOzorazApp - ", "license", "select",
        "main"}},  // another result goes on
  };
  for (const Case& c : cases) {
    Script s;
    s.licenseAccepted = c.license;
    s.selectResult = c.select;
    CRidorirOzorazApp app = MakeApp();
    app.InitInstance({}, StepsFor(s, m_marker));
    EXPECT_EQ(s.calls, c.calls);
  }
}

TEST_F(StartupSequenceTest, ModeTwoSetsTheFirewallAndSkipsTheCheck) {
  Script s;
  CRidorirOzorazApp app = MakeApp();
  app.InitInstance({"PRODUCT:V100", "SELFUPDATESTARTUPMODE:2", "SELFUPDATEJSONFILEPATH:/cache/a.json"},
                   StepsFor(s, m_marker));
  // In mode 2 the self-update step is skipped, and the main dialog gets the JSON path from the
  // command line.
  EXPECT_EQ(s.calls, (QStringList{"connect", "firewall CRidorirOzorazApp - ", "license", "main"}));
  EXPECT_EQ(s.mainJson, "/cache/a.json");
}

TEST_F(StartupSequenceTest, AReadyUpdateStartsTheNewVersionInModeOneAndEnds) {
  Script s;
  // The outcome names a JSON file, is marked ready and names a downloaded program; that program is
  // relaunched in mode 1, and nothing after it runs.
  s.selfUpdate = {"/cache/RidorirOzoraz_V100.json", true, "/cache/RidorirOzoraz.exe"};
  CRidorirOzorazApp app = MakeApp();
  app.InitInstance({"PRODUCT:V100"}, StepsFor(s, m_marker));
  EXPECT_EQ(s.calls, (QStringList{"connect", "selfupdate", "relaunch 1"}));
  EXPECT_EQ(s.relaunchProgram, "/cache/RidorirOzoraz.exe");
  EXPECT_EQ(app.m_strJsonFilePath, "/cache/RidorirOzoraz_V100.json");
  // The running test binary is app_tests, so it becomes the original exe path that is handed on.
  EXPECT_TRUE(app.m_strOriginalExePath.endsWith("/app_tests"));  // the running executable
}

// A mode-1 start that anyone may make (through pkexec, with the program as
// installed): the running executable is not the download in the working
// folder, so nothing is replaced, whatever file the command line names.
TEST_F(StartupSequenceTest, AModeOneStartOutsideTheWorkingFolderReplacesNothing) {
  // For this one start, TMPDIR points at an empty temporary folder; it is unset right after
  // InitInstance.
  QTemporaryDir temp;
  ::setenv("TMPDIR", temp.path().toLocal8Bit().constData(), 1);
  const QString victim = m_dir.filePath("victim");
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me\n");
  }
  Script s;
  CRidorirOzorazApp app = MakeApp();
  EXPECT_FALSE(app.InitInstance({"SELFUPDATESTARTUPMODE:1", "SELFUPDATEORIGINALEXEPATH:" + victim, "DEBUGMODE:1"},
                                StepsFor(s, m_marker)));
  ::unsetenv("TMPDIR");
  // The start ends after the connection step, and the victim file keeps its text.
  EXPECT_EQ(s.calls, (QStringList{"connect"}));
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "keep me\n");
  QFile log(m_dir.filePath("RidorirOzoraz/RidorirOzoraz.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray logged = log.readAll();
  EXPECT_TRUE(logged.contains("CRidorirOzorazApp - temp new version"));
  EXPECT_TRUE(logged.contains("CRidorirOzorazApp - not started as the downloaded new version, nothing replaced"));
  EXPECT_FALSE(logged.contains("executable replaced"));
}

TEST_F(StartupSequenceTest, ASecondStartShowsTheFirstOnesWindowAndEnds) {
  for (bool firstHasWindow : {true, false}) {
    Script first;
    first.ownWindow = firstHasWindow;
    SingleInstanceMarker holder;
    StartupSteps firstSteps = StepsFor(first, m_marker);
    // The marker is held with the first script's activateOwnWindow, so the second start's requests
    // are answered by first.ownWindow.
    ASSERT_EQ(holder.Create(m_marker, firstSteps.activateOwnWindow), SingleInstanceMarker::Result::Created);

    Script second;
    CRidorirOzorazApp app = MakeApp();
    app.InitInstance({"PRODUCT:V100", "DEBUGMODE:1"}, StepsFor(second, m_marker));
    EXPECT_EQ(second.calls, QStringList{"connect"});
    EXPECT_EQ(app.Marker(), nullptr);
    // The second start ended before reading its arguments, so DEBUGMODE:1 never turned the log on.
    EXPECT_TRUE(g_strLogFilePath.isEmpty());
    // One look when the window is there; eleven looks, ten pauses, while the
    // first instance is still starting.
    EXPECT_EQ(second.sleeps, firstHasWindow ? 0 : 10);
  }
}

}  // namespace
}  // namespace ridor
