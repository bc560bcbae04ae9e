/*
 * Runs the install worker's driver recipe against a private cupsd and checks which items end up
 * with a network print queue. Each case packs a driver setup, an optional answer file and a
 * refer.ini whose DriverPath points below the fixture's program-files folder, where an INF may
 * give a DriverName. After one run over all cases, the test asks cupsd for each queue by its
 * spooler name and checks the device URI and info, the item's Installed mark and the queue named
 * in the run's report. It then checks the log for the INF lookup and counts the setup calls.
 */
#include "install/InstallFixture.h"
#include "platform/Spooler.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/cups/PrivateCupsdSuite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace ridor {
namespace {

using test::InstallFixture;
using test::PrivateCupsd;
using test::RecordingDialog;

// The driver recipe's printer step against a real private cupsd: which
// devices and packages get a network queue.
class InstallPrinterTest : public test::PrivateCupsdSuite {
 protected:
  void SetUp() override {
    PrivateCupsdSuite::SetUp();
    // The fixture is checked only after the suite's own set-up, so a fixture that could not be
    // built stops the test before any package exists.
    ASSERT_TRUE(m_fixture.Ok());
  }

  // The INF the driver's own setup would have put below the program files.
  void InstallInf(const QString& driverPath, const QString& fileName, const QByteArray& content) {
    // The folder is ProgramFilesFolder/driverPath/Printer/Driver. For example, "Durorir/V100"
    // gives the same folder the log check near the end expects.
    const QString folder = m_fixture.ProgramFilesFolder() + "/" + driverPath + "/Printer/Driver";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile inf(folder + "/" + fileName);
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    inf.write(content);
  }

  // Only the model, connection type and IP are set. In the cases below, only the network
  // connection types lead to a queue; the USB case does not.
  static DeviceInfo Device(const QString& model, std::uint8_t connectType, const QString& ip) {
    DeviceInfo device;
    device.Model = model;
    device.ConnectType = connectType;
    device.IP = ip;
    return device;
  }

  test::LogCapture m_log;
  InstallFixture m_fixture;
  RecordingDialog m_dialog;
};

TEST_F(InstallPrinterTest, NetworkDevicesGetAQueueWhenEverythingIsThere) {
  // The [Strings] DriverName is the driver name the private cupsd offers. Without it, no queue
  // could be made even for a well-formed package.
  const QByteArray infText = QByteArray("[Version]\r\nSignature=\"$Windows NT$\"\r\n[Strings]\r\nDriverName = \"") +
                             PrivateCupsd::kDriverName + "\"\r\n";
  InstallInf("Durorir/V100", "b.inf", infText);
  // Both INFs share one folder, so the worker must choose between them. The log check near the end
  // expects a.INF.
  InstallInf("Durorir/V100", "a.INF", infText);  // first by name, whatever the case of its extension
  // This INF has a [Strings] section but no DriverName. It backs case N8.
  InstallInf("Durorir/NoName", "x.inf", "[Strings]\r\nOther=1\r\n");
  const QString setup = m_fixture.Installer("setup");
  const QString referIni = m_fixture.PlainFile("[DATA]\r\nDriverPath=Durorir\\V100\r\n");
  const QString emptyDriverPath = m_fixture.PlainFile("[DATA]\r\nDriverPath=\r\n");
  const QString noInf = m_fixture.PlainFile("[DATA]\r\nDriverPath=Durorir\\Missing\r\n");
  // This refer.ini uses a lower-case section and key, blanks around "=" and a forward slash. It
  // leads to the NoName folder, whose INF has no DriverName, so N8 expects no queue.
  const QString noName = m_fixture.PlainFile("[data]\r\ndriverpath = Durorir/NoName\r\n");
  const QString iss = m_fixture.PlainFile("answers\n");

  const struct {
    const char* model;
    std::uint8_t connectType;
    QStringList entries;
    bool queue;
  } cases[] = {
      {"N1",
       ConnectNetworkPrinter,
       {"D/", "D/setup.exe=" + setup, "D/setup.iss=" + iss, "D/refer.ini=" + referIni},
       true},
      {"N2",
       ConnectNetworkScanner,
       {"D/", "D/setup.exe=" + setup, "D/setup.iss=" + iss, "D/refer.ini=" + referIni},
       true},
      // No answer file runs no installer, but the printer step still runs.
      {"N3", ConnectNetworkPrinter, {"D/", "D/setup.exe=" + setup, "D/refer.ini=" + referIni}, true},
      {"U1", ConnectUsb, {"D/", "D/setup.exe=" + setup, "D/setup.iss=" + iss, "D/refer.ini=" + referIni}, false},
      {"N4", ConnectNetworkPrinter, {"D/", "D/setup.iss=" + iss, "D/refer.ini=" + referIni}, false},  // no setup.exe
      {"N5", ConnectNetworkPrinter, {"D/", "D/setup.exe=" + setup}, false},                           // no refer.ini
      {"N6", ConnectNetworkPrinter, {"D/", "D/setup.exe=" + setup, "D/refer.ini=" + emptyDriverPath}, false},
      {"N7", ConnectNetworkPrinter, {"D/", "D/setup.exe=" + setup, "D/refer.ini=" + noInf}, false},
      {"N8", ConnectNetworkPrinter, {"D/", "D/setup.exe=" + setup, "D/refer.ini=" + noName}, false},
  };
  // The run is built by hand, not with InstallFixture helpers, because each case needs its own
  // device on its item.
  UpdateRun run;
  run.mainDialog = &m_dialog;
  int row = 0;
  for (const auto& c : cases) {
    const QString model = QString::fromLatin1(c.model);
    run.selection.push_back(InstallFixture::Item(
        "Printer Driver", m_dialog, row, Device(model, c.connectType, QStringLiteral("192.0.2.%1").arg(row + 10))));
    // Each package is tied to its item by row. A package named MODEL.zip unpacks into
    // WorkingFolder/MODEL, as the N5 log line expects.
    run.downloadedFiles.Append({row, m_fixture.Package(model + ".zip", c.entries)});
    ++row;
  }
  InstallEnvironment env = m_fixture.Environment();
  // The worker makes queues through the suite's spooler, which talks to the private cupsd.
  env.spooler = m_spooler.get();
  test::RunInstallWorker(run, env);

  row = 0;
  for (const auto& c : cases) {
    // The queue is looked up under the spooler name derived from "MODEL Printer (Network)". That
    // display text comes back as the queue's info.
    const QString queue = SpoolerQueueName(QString::fromLatin1(c.model) + " Printer (Network)");
    const PrivateCupsd::QueueState state = Cupsd().Queue(queue);
    EXPECT_EQ(state.exists, c.queue) << c.model;
    if (c.queue) {
      EXPECT_EQ(state.deviceUri, QStringLiteral("socket://192.0.2.%1:9100").arg(row + 10)) << c.model;
      EXPECT_EQ(state.info, QString::fromLatin1(c.model) + " Printer (Network)");
    }
    // Every item is marked installed, including those that got no queue. A missing printer step
    // does not fail the item.
    EXPECT_EQ(run.selection[static_cast<std::size_t>(row)].Installed, 1) << c.model;
    // The outcome names the queue that was made.
    EXPECT_EQ(run.report.At(static_cast<std::size_t>(row)).queue,
              c.queue ? QString::fromLatin1(c.model) + " Printer (Network)" : QString())
        << c.model;
    ++row;
  }
  // Only N1, N2 and U1 hold both setup.exe and setup.iss. N3 lacks the answer file and N4 lacks
  // setup.exe, so three setup calls are recorded.
  const QString log = m_log.Whole();
  const QString n1Folder = m_fixture.ProgramFilesFolder() + "/Durorir/V100/Printer/Driver";
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - PrinterInfPath: " + n1Folder + "/a.INF"));
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - Wildcard: " + n1Folder + "/*.inf"));
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - DriverName: " + QString::fromLatin1(PrivateCupsd::kDriverName)));
  // N5 has no refer.ini. The worker logs the path it looked for under WorkingFolder/N5/D together
  // with "Found: 0".
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - PrinterReferIniPath: " + m_fixture.WorkingFolder() +
                           "/N5/D/refer.ini, Found: 0"));
  // The driver's setup ran for every package that has one and an answer file.
  EXPECT_EQ(m_fixture.Records().count(), 3);
}

}  // namespace
}  // namespace ridor
