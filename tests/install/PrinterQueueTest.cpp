/*
 * Exercises DurorirAddPort, DurorirAddPrinter and SpoolerQueueName against a private cupsd shared
 * by the suite, reached through the Spooler interface. Each test calls the install functions, then
 * checks the cupsd queue state, the port records read back with GetConfigInfo, and the lines
 * written to a per-test log file at the global g_strLogFilePath. The fixture helpers open a
 * transceive handle with OpenPrinter, send one command with XcvData and close the handle.
 * FailingCommand wraps the real spooler so that one command fails. RawListener acts as a network
 * printer that receives a raw job.
 */
#include "install/PrinterQueue.h"

#include "platform/Spooler.h"
#include "shell/Log.h"
#include "support/cups/PrivateCupsdSuite.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace ridor {
namespace {

using test::PrivateCupsd;

// Passed as the driver to DurorirAddPrinter and expected back as the new queue's make and model.
const QString kDriver = QString::fromLatin1(PrivateCupsd::kDriverName);

// One private cupsd for the whole suite.
class PrinterQueueTest : public test::PrivateCupsdSuite {
 protected:
  // gtest builds a fresh fixture for each test, so each test gets its own m_logDir and its own log
  // file.
  void SetUp() override {
    PrivateCupsdSuite::SetUp();
    // The install code writes its log to this global path; pointing it into the temporary
    // directory keeps each test's lines apart from every other test's.
    g_strLogFilePath = m_logDir.filePath("RidorirOzoraz.log");
  }
  // Clearing the path leaves no stale path into the directory that m_logDir removes when the
  // fixture is destroyed.
  void TearDown() override { g_strLogFilePath.clear(); }

  QString Log() const {
    // A missing file, as after QFile::remove with nothing logged since, yields an empty string, so
    // checks for expected lines fail.
    QFile file(g_strLogFilePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  // The record the spooler holds for a port.
  std::optional<PortData1> Config(const QString& portName) {
    // The port is reached through a ",XcvPort <name>" handle; if that cannot be opened, no record
    // is returned.
    SpoolerHandle handle = 0;
    std::uint32_t error = 0;
    if (!m_spooler->OpenPrinter(",XcvPort " + portName, &handle, &error)) {
      return std::nullopt;
    }
    ConfigInfoData1 in;
    in.dwVersion = 1;
    PortData1 out;
    std::uint32_t needed = 0;
    const bool ok = m_spooler->XcvData(handle, "GetConfigInfo", &in, sizeof in, &out, sizeof out, &needed, &error);
    // The handle is closed whether or not the call succeeded, before the result is looked at.
    m_spooler->ClosePrinter(handle);
    return ok ? std::optional<PortData1>(out) : std::nullopt;
  }

  // A port added through the monitor, as another program would have made it.
  void AddPortRecord(const PortData1& data) {
    // Adding goes through the monitor handle rather than a port handle, so the record may hold any
    // name and host the test picks, even ones that disagree.
    SpoolerHandle monitor = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(m_spooler->OpenPrinter(",XcvMonitor Standard TCP/IP Port", &monitor, &error)) << error;
    std::uint32_t needed = 0;
    // The record is the whole input; AddPort gives no output, hence the null buffer of size zero.
    ASSERT_TRUE(m_spooler->XcvData(monitor, "AddPort", &data, sizeof data, nullptr, 0, &needed, &error)) << error;
    m_spooler->ClosePrinter(monitor);
  }

  // Names match without regard to case, so a port stored as ip_x counts for IP_x; a failed
  // enumeration records a test failure and leaves the count at 0.
  int PortsNamed(const QString& name) {
    std::vector<PortInfo2> ports;
    std::uint32_t needed = 0;
    std::uint32_t error = 0;
    EXPECT_TRUE(m_spooler->EnumPorts(&ports, &needed, &error));
    int n = 0;
    for (const PortInfo2& port : ports) {
      n += port.pPortName.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return n;
  }

  QTemporaryDir m_logDir;
};

// Builds the record another program would send: protocol 1, SNMP enabled with community public and
// device index 1, and cbSize set to the structure's own size. Only name, host and port number
// vary.
PortData1 Record(const char* name, const char* host, std::uint32_t port) {
  PortData1 data;
  data.sztPortName = QString(name);
  data.dwVersion = 1;
  data.dwProtocol = 1;
  data.cbSize = sizeof data;
  data.sztHostAddress = QString(host);
  data.sztSNMPCommunity = QStringLiteral("public");
  data.dwPortNumber = port;
  data.dwSNMPEnabled = 1;
  data.dwSNMPDevIndex = 1;
  return data;
}

TEST_F(PrinterQueueTest, NewAddressGetsPortAndQueueWithTheNamedDriver) {
  EXPECT_TRUE(DurorirAddPrinter(*m_spooler, "V100 Printer (Network)", kDriver, "10.1.2.3", "WinPrint", "9100"));
  const PrivateCupsd::QueueState queue = Cupsd().Queue("V100_Printer_(Network)");
  ASSERT_TRUE(queue.exists);
  EXPECT_EQ(queue.deviceUri, "socket://10.1.2.3:9100");
  EXPECT_EQ(queue.info, "V100 Printer (Network)");
  EXPECT_EQ(queue.makeAndModel, kDriver);

  const std::optional<PortData1> port = Config("IP_10.1.2.3");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->sztPortName.str(), "IP_10.1.2.3");
  EXPECT_EQ(port->sztHostAddress.str(), "10.1.2.3");
  EXPECT_EQ(port->dwPortNumber, 9100u);
  EXPECT_EQ(port->dwProtocol, 1u);
  EXPECT_EQ(port->dwSNMPEnabled, 1u);
  EXPECT_EQ(port->sztSNMPCommunity.str(), "public");
  EXPECT_EQ(port->dwSNMPDevIndex, 1u);

  // The log shows the port was not found (bfound = 0), was added, and the queue was then made on
  // IP_10.1.2.3.
  const QString log = Log();
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPrinter In\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - bfound = 0, 10.1.2.3, 9100\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPort Out, ret = 1\r\n"));
  EXPECT_TRUE(
      log.contains("] CRidorirOzorazDlg - modelname = V100 Printer (Network), PORTNAME = IP_10.1.2.3, processorname = "
                   "WinPrint\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPrinter Out, ret = 1\r\n"));

  // Asked again for the same address: found, read, left as it is.
  QFile::remove(g_strLogFilePath);
  EXPECT_TRUE(DurorirAddPort(*m_spooler, "10.1.2.3", "9100"));
  const QString again = Log();
  EXPECT_TRUE(again.contains("] CRidorirOzorazDlg - Found       \"IP_10.1.2.3\", Monitor = Standard TCP/IP Port\r\n"));
  EXPECT_TRUE(again.contains("] CRidorirOzorazDlg - sztHostAddress = 10.1.2.3\r\n"));
  // No "=>" line means nothing was reconfigured: a port already on the asked host and number is
  // only read.
  EXPECT_FALSE(again.contains("=>"));
  EXPECT_TRUE(again.contains("] CRidorirOzorazDlg - bfound = 1, 10.1.2.3, 9100\r\n"));
  // Still one port, so the second call added no duplicate.
  EXPECT_EQ(PortsNamed("IP_10.1.2.3"), 1);
}

TEST_F(PrinterQueueTest, PortNameInOtherCaseCountsAsFound) {
  AddPortRecord(Record("ip_10.1.2.4", "10.1.2.4", 9100));
  EXPECT_TRUE(DurorirAddPort(*m_spooler, "10.1.2.4", "9100"));
  const QString log = Log();
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - Port Name = \"IP_10.1.2.4\"\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - Found       \"ip_10.1.2.4\", Monitor = Standard TCP/IP Port\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - sztPortName  = ip_10.1.2.4\r\n"));
  // Host and number already match, so no ConfigPort is sent and no second port appears.
  EXPECT_FALSE(log.contains("ConfigPort"));
  EXPECT_EQ(PortsNamed("IP_10.1.2.4"), 1);
}

// The port calls check the caller's input block before asking cupsd, and a
// port handle outlives its port: once the port's last queue is gone, reading
// or configuring it fails with UnknownPort.
TEST_F(PrinterQueueTest, PortCallsRefuseShortInputAndAPortWhoseLastQueueIsGone) {
  ASSERT_TRUE(Cupsd().AddQueue("Going_Q", "socket://10.1.2.60:9100", ""));
  SpoolerHandle port = 0;
  SpoolerHandle monitor = 0;
  std::uint32_t error = 0;
  ASSERT_TRUE(m_spooler->OpenPrinter(",XcvPort IP_10.1.2.60", &port, &error)) << error;
  ASSERT_TRUE(m_spooler->OpenPrinter(",XcvMonitor Standard TCP/IP Port", &monitor, &error)) << error;
  ConfigInfoData1 in;
  in.dwVersion = 1;
  const PortData1 record = Record("IP_10.1.2.60", "10.1.2.60", 9101);
  PortData1 out;
  std::uint32_t needed = 0;
  // Each command is tried once with an input one byte shorter than its structure and once with a
  // null input of full size.
  const struct {
    SpoolerHandle handle;
    const char* command;
    const void* input;
    std::uint32_t inputSize;
  } shortInputs[] = {
      {port, "GetConfigInfo", &in, sizeof in - 1},      {port, "GetConfigInfo", nullptr, sizeof in},
      {port, "ConfigPort", &record, sizeof record - 1}, {port, "ConfigPort", nullptr, sizeof record},
      {monitor, "AddPort", &record, sizeof record - 1}, {monitor, "AddPort", nullptr, sizeof record},
  };
  for (const auto& c : shortInputs) {
    SCOPED_TRACE(std::string(c.command) + (c.input == nullptr ? " without input" : " with a short input"));
    // Resetting error keeps a value left over from the previous case from passing the check.
    error = 0;
    EXPECT_FALSE(m_spooler->XcvData(c.handle, c.command, c.input, c.inputSize, &out, sizeof out, &needed, &error));
    EXPECT_EQ(error, spooler_error::kInvalidParameter);
  }
  // The same handle with a full input still works, so each refusal above came from the input check
  // alone.
  EXPECT_TRUE(m_spooler->XcvData(port, "GetConfigInfo", &in, sizeof in, &out, sizeof out, &needed, &error)) << error;
  EXPECT_EQ(out.sztHostAddress.str(), "10.1.2.60");

  ASSERT_TRUE(Cupsd().DeleteQueue("Going_Q"));
  error = 0;
  EXPECT_FALSE(m_spooler->XcvData(port, "GetConfigInfo", &in, sizeof in, &out, sizeof out, &needed, &error));
  EXPECT_EQ(error, spooler_error::kUnknownPort);
  error = 0;
  EXPECT_FALSE(m_spooler->XcvData(port, "ConfigPort", &record, sizeof record, nullptr, 0, &needed, &error));
  EXPECT_EQ(error, spooler_error::kUnknownPort);
  // The refused ConfigPort did not bring the queue back.
  EXPECT_FALSE(Cupsd().Queue("Going_Q").exists);
  m_spooler->ClosePrinter(port);
  m_spooler->ClosePrinter(monitor);
}

// Old_Port_Q sits on the asked host but on port 9101; Elsewhere_Q has the same number on another
// host and must not move.
TEST_F(PrinterQueueTest, OtherPortNumberOfAQueueIsReconfiguredInPlace) {
  ASSERT_TRUE(Cupsd().AddQueue("Old_Port_Q", "socket://10.1.2.5:9101", "kept description"));
  ASSERT_TRUE(Cupsd().AddQueue("Elsewhere_Q", "socket://10.1.2.55:9101", "not on that port"));
  EXPECT_TRUE(DurorirAddPort(*m_spooler, "10.1.2.5", "9100"));
  const QString log = Log();
  // The port is found, its number 9101 is read, and ConfigPort moves it to 9100 with the host
  // unchanged.
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - dwPortNumber = 9101\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - sztHostAddress = 10.1.2.5 => 10.1.2.5\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - dwPortNumber   = 9101 => 9100\r\n"));
  const PrivateCupsd::QueueState queue = Cupsd().Queue("Old_Port_Q");
  EXPECT_EQ(queue.deviceUri, "socket://10.1.2.5:9100");
  // Reconfiguring rewrites only the device URI; the queue's description and make and model stay.
  EXPECT_EQ(queue.info, "kept description");
  EXPECT_EQ(queue.makeAndModel, kDriver);
  EXPECT_EQ(Cupsd().Queue("Elsewhere_Q").deviceUri, "socket://10.1.2.55:9101");
}

TEST_F(PrinterQueueTest, OtherHostChangesOnlyHostAndNumber) {
  // A port whose name and address disagree, with settings of its own.
  PortData1 data = Record("IP_10.1.2.6", "10.9.9.9", 9101);
  // These fields differ from what Record sets, so the checks below can tell a rewrite of the whole
  // record from a change of host and number only.
  data.dwSNMPEnabled = 0;
  data.sztSNMPCommunity = QStringLiteral("private");
  data.sztQueue = QStringLiteral("lp1");
  data.dwDoubleSpool = 1;
  AddPortRecord(data);
  ASSERT_TRUE(Cupsd().AddQueue("Other_Host_Q", "socket://10.9.9.9:9101", "on that port"));
  EXPECT_TRUE(DurorirAddPort(*m_spooler, "10.1.2.6", "9100"));
  const QString log = Log();
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - sztIPAddress = 10.9.9.9\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - sztHostAddress = 10.9.9.9 => 10.1.2.6\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - dwPortNumber   = 9101 => 9100\r\n"));
  EXPECT_EQ(Cupsd().Queue("Other_Host_Q").deviceUri, "socket://10.1.2.6:9100");
  const std::optional<PortData1> port = Config("IP_10.1.2.6");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->sztHostAddress.str(), "10.1.2.6");
  EXPECT_EQ(port->dwPortNumber, 9100u);
  // SNMP, community, queue, double spool and protocol read back as the port had them.
  EXPECT_EQ(port->dwSNMPEnabled, 0u);
  EXPECT_EQ(port->sztSNMPCommunity.str(), "private");
  EXPECT_EQ(port->sztQueue.str(), "lp1");
  EXPECT_EQ(port->dwDoubleSpool, 1u);
  EXPECT_EQ(port->dwProtocol, 1u);
}

// Passes everything to the real spooler except one transceive command, which
// fails as a spooler that goes away in the middle of the walk would.
class FailingCommand final : public Spooler {
 public:
  // The wrapped spooler is held by reference and must outlive this object.
  FailingCommand(Spooler& real, QString command) : m_real(real), m_command(std::move(command)) {}
  bool EnumPorts(std::vector<PortInfo2>* p, std::uint32_t* n, std::uint32_t* e) override {
    return m_real.EnumPorts(p, n, e);
  }
  bool OpenPrinter(const QString& name, SpoolerHandle* h, std::uint32_t* e) override {
    return m_real.OpenPrinter(name, h, e);
  }
  bool XcvData(SpoolerHandle h, const QString& c, const void* in, std::uint32_t inSize, void* out,
               std::uint32_t outSize, std::uint32_t* needed, std::uint32_t* e) override {
    // The chosen command never reaches the real spooler; it fails with kServerUnavailable, which
    // the test below expects in the log as Err = 1722.
    if (c == m_command) {
      *e = spooler_error::kServerUnavailable;
      return false;
    }
    return m_real.XcvData(h, c, in, inSize, out, outSize, needed, e);
  }
  void ClosePrinter(SpoolerHandle h) override { m_real.ClosePrinter(h); }
  bool AddPrinter(const PrinterInfo2& info, std::uint32_t* e) override { return m_real.AddPrinter(info, e); }

 private:
  Spooler& m_real;
  QString m_command;
};

TEST_F(PrinterQueueTest, ReadOrReconfigureFailureStillTriesTheQueue) {
  ASSERT_TRUE(Cupsd().AddQueue("Port_Source_Q", "socket://10.1.2.7:9100", ""));
  // Only GetConfigInfo fails, so the port for Port_Source_Q is found but cannot be read, and
  // DurorirAddPort returns false.
  FailingCommand failing(*m_spooler, "GetConfigInfo");
  EXPECT_FALSE(DurorirAddPort(failing, "10.1.2.7", "9100"));
  EXPECT_TRUE(Log().contains("] CRidorirOzorazDlg - GetConfigInfo Failed, Err = 1722\r\n"));
  // DurorirAddPrinter still makes the queue, on the port as it stands, although its port step
  // failed.
  EXPECT_TRUE(DurorirAddPrinter(failing, "GCI Printer (Network)", kDriver, "10.1.2.7", "WinPrint", "9100"));
  EXPECT_EQ(Cupsd().Queue("GCI_Printer_(Network)").deviceUri, "socket://10.1.2.7:9100");

  // A real refusal: the address a port is to take must be a dotted IPv4
  // address, so a host name never reaches a device URI.
  QFile::remove(g_strLogFilePath);
  ASSERT_TRUE(Cupsd().AddQueue("Named_Host_Q", "socket://printer7.example:9101", ""));
  // The host is given in upper case and the processor empty; the log below shows port
  // IP_PRINTER7.example and processor WinPrint, so an empty processor becomes WinPrint.
  EXPECT_TRUE(DurorirAddPrinter(*m_spooler, "Named Printer (Network)", kDriver, "PRINTER7.example", "", "9100"));
  const QString log = Log();
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - dwPortNumber   = 9101 => 9100\r\n"));
  // The port on printer7.example is asked to move from 9101 to 9100, and ConfigPort refuses
  // because its host is not a dotted IPv4 address.
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - ConfigPort Failed, Err = 87\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPort Out, ret = 0\r\n"));
  // The queue is still made, on the port as it is.
  EXPECT_TRUE(log.contains("PORTNAME = IP_PRINTER7.example, processorname = WinPrint\r\n"));
  // After the refusal the old queue stays on 9101, and the new queue takes that same unchanged
  // URI.
  EXPECT_EQ(Cupsd().Queue("Named_Host_Q").deviceUri, "socket://printer7.example:9101");
  EXPECT_EQ(Cupsd().Queue("Named_Printer_(Network)").deviceUri, "socket://printer7.example:9101");
}

TEST_F(PrinterQueueTest, AddressThatIsNoIPv4AddressMakesNoPort) {
  // Each address breaks the form differently: an octet over 255, a path, a port suffix, a query,
  // and a leading zero.
  for (const char* address : {"10.1.2.300", "10.1.2.8/x", "10.1.2.8:80", "host?x=1", "010.1.2.8"}) {
    SCOPED_TRACE(address);
    QFile::remove(g_strLogFilePath);
    EXPECT_FALSE(DurorirAddPort(*m_spooler, address, "9100"));
    EXPECT_TRUE(Log().contains("] CRidorirOzorazDlg - AddPort Failed, Err = 87\r\n"));
    EXPECT_EQ(PortsNamed(QString("IP_") + address), 0);
  }
}

TEST_F(PrinterQueueTest, UnreachableServerPausesAndFails) {
  // A spooler aimed at a loopback port where no server answers; the log checks below show
  // enumeration returning no ports and OpenPrinter failing.
  std::unique_ptr<Spooler> nowhere = CreateSpooler({"127.0.0.1", test::FreeLoopbackPort()});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DurorirAddPrinter(*nowhere, "Lost Printer (Network)", kDriver, "10.1.2.10", "WinPrint", "9100"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The bound is just under three seconds, so the pause before failing is checked without
  // depending on exact timing.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2990));
  const QString log = Log();
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - pcReturned = 0\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - OpenPrinter Failed, Err = 1722\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPort Out, ret = 0\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - AddPrinter fail, GetLastError() = 1722\r\n"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - DurorirAddPrinter Out, ret = 0\r\n"));
}

TEST_F(PrinterQueueTest, ExistingQueueFailsAndStaysUntouched) {
  ASSERT_TRUE(Cupsd().AddQueue("Taken_Printer_(Network)", "socket://10.1.2.11:9100", "original"));
  // The exact name and its lower-case form both clash with the taken queue, so the clash is found
  // without regard to case.
  for (const char* name : {"Taken Printer (Network)", "taken printer (network)"}) {
    SCOPED_TRACE(name);
    QFile::remove(g_strLogFilePath);
    EXPECT_FALSE(DurorirAddPrinter(*m_spooler, name, kDriver, "10.1.2.12", "WinPrint", "9100"));
    EXPECT_TRUE(Log().contains("] CRidorirOzorazDlg - AddPrinter fail, GetLastError() = 1802\r\n"));
    const PrivateCupsd::QueueState queue = Cupsd().Queue("Taken_Printer_(Network)");
    // The failed attempt with another address leaves the existing queue's URI and description as
    // they were.
    EXPECT_EQ(queue.deviceUri, "socket://10.1.2.11:9100");
    EXPECT_EQ(queue.info, "original");
  }
}

TEST_F(PrinterQueueTest, EmptyAddressMakesNoPortAndTheQueueFails) {
  // An empty address skips the port step entirely, so AddPrinter gets an empty port name and
  // fails.
  EXPECT_FALSE(DurorirAddPrinter(*m_spooler, "NoIp Printer (Network)", kDriver, "", "", "9100"));
  const QString log = Log();
  EXPECT_FALSE(log.contains("DurorirAddPort"));
  EXPECT_TRUE(log.contains("] CRidorirOzorazDlg - AddPrinter fail, GetLastError() = 1796\r\n"));
  EXPECT_TRUE(log.contains(
      "] CRidorirOzorazDlg - modelname = NoIp Printer (Network), PORTNAME = , processorname = WinPrint\r\n"));
  EXPECT_FALSE(Cupsd().Queue("NoIp_Printer_(Network)").exists);
}

TEST_F(PrinterQueueTest, DriverThatIsNotInstalledFails) {
  // The address is valid, so only the driver name that is not installed stops the queue.
  EXPECT_FALSE(
      DurorirAddPrinter(*m_spooler, "NoDrv Printer (Network)", "Durorir Unknown Driver", "10.1.2.13", "", "9100"));
  EXPECT_TRUE(Log().contains("] CRidorirOzorazDlg - AddPrinter fail, GetLastError() = 1797\r\n"));
  EXPECT_FALSE(Cupsd().Queue("NoDrv_Printer_(Network)").exists);
}

TEST_F(PrinterQueueTest, ModelTextCannotLeaveTheQueueName) {
  const QString queueName = "Evil/../M#1 ?\"x\\ Printer (Network)";
  // Slash, hash, space, question mark, quote and backslash each become an underscore, while dots
  // and parentheses stay: "Evil/../M#1" turns into "Evil_.._M_1".
  EXPECT_EQ(SpoolerQueueName(queueName), "Evil_.._M_1___x__Printer_(Network)");
  EXPECT_TRUE(DurorirAddPrinter(*m_spooler, queueName, kDriver, "10.1.2.14", "WinPrint", "9100"));
  const PrivateCupsd::QueueState queue = Cupsd().Queue("Evil_.._M_1___x__Printer_(Network)");
  ASSERT_TRUE(queue.exists);
  // The description keeps the text exactly; only the name is rewritten.
  EXPECT_EQ(queue.info, queueName);
  // A 200-character name is cut to 127 characters.
  EXPECT_EQ(SpoolerQueueName(QString(200, 'a')).size(), 127);
}

// A model name a device chose, with a line break, became the queue's
// description and, through cupsd's printers.conf, the queue's device URI at
// cupsd's next start. The spooler sends no value with a control character:
// the queue is not made, the failure is logged, and after a restart the
// queues cupsd keeps still point where they pointed.
TEST_F(PrinterQueueTest, ControlCharactersNeverReachTheServer) {
  // Made before the refused names, this queue is checked after the restart to show that it keeps
  // its URI.
  ASSERT_TRUE(DurorirAddPrinter(*m_spooler, "Kept Printer (Network)", kDriver, "10.1.2.40", "WinPrint", "9100"));
  // Ends the queue's section in printers.conf after a device URI of its own;
  // the lines cupsd writes after the description go to a section of no use.
  const QString injected = "\nDeviceURI socket://10.6.6.6:9100\n</Printer>\n<Printer Decoy>\nInfo x";
  const QString names[] = {
      "V1" + injected + " Printer (Network)",               // line feed
      "V2\rX Printer (Network)",                            // carriage return
      "V3\tX Printer (Network)",                            // tab
      "V4\x7fX Printer (Network)",                          // DEL
      "V5" + QString(QChar(0x85)) + "X Printer (Network)",  // C1 next line
  };
  // Each name must be refused with code 87 before cupsd sees it, leaving no queue under its
  // rewritten name.
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile::remove(g_strLogFilePath);
    EXPECT_FALSE(DurorirAddPrinter(*m_spooler, name, kDriver, "10.1.2.41", "WinPrint", "9100"));
    EXPECT_TRUE(Log().contains("] CRidorirOzorazDlg - AddPrinter fail, GetLastError() = 87\r\n"));
    EXPECT_FALSE(Cupsd().Queue(SpoolerQueueName(name)).exists);
  }
  // The same through the printer's own name, driver name and processor.
  std::uint32_t error = 0;
  // The same refusal holds for a direct AddPrinter call whose driver name ends in a line feed.
  PrinterInfo2 info;
  info.pPrinterName = "V6 Printer (Network)";
  info.pPortName = "IP_10.1.2.40";
  info.pDriverName = kDriver + "\n";
  info.pPrintProcessor = "WinPrint";
  info.pDatatype = "RAW";
  EXPECT_FALSE(m_spooler->AddPrinter(info, &error));
  EXPECT_EQ(error, spooler_error::kInvalidParameter);

  QString restartError;
  ASSERT_TRUE(Cupsd().Restart(&restartError)) << restartError.toStdString();
  const PrivateCupsd::QueueState kept = Cupsd().Queue("Kept_Printer_(Network)");
  ASSERT_TRUE(kept.exists);
  EXPECT_EQ(kept.deviceUri, "socket://10.1.2.40:9100");
  EXPECT_FALSE(Cupsd().Queue(SpoolerQueueName(names[0])).exists);
  EXPECT_FALSE(Cupsd().Queue("V6_Printer_(Network)").exists);

  // What the refusal prevents: the same description sent to cupsd by another
  // client takes the queue's device URI over at the next start.
  ASSERT_TRUE(Cupsd().AddQueue("Injected", "socket://10.1.2.42:9100", "V1" + injected));
  // Before the restart the live queue still shows the URI it was given.
  EXPECT_EQ(Cupsd().Queue("Injected").deviceUri, "socket://10.1.2.42:9100");
  ASSERT_TRUE(Cupsd().Restart(&restartError)) << restartError.toStdString();
  // After the restart the injected DeviceURI line has taken effect.
  EXPECT_EQ(Cupsd().Queue("Injected").deviceUri, "socket://10.6.6.6:9100");
}

// Accepts one connection on a loopback port and keeps what arrives until the
// peer closes.
class RawListener {
 public:
  // Binding port 0 lets the kernel pick a free port, read back with getsockname; if any step
  // fails, m_port stays 0 and the test stops at its ASSERT_NE.
  RawListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 1) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
    // The thread accepts one peer and reads until end of stream; m_done is set only after the peer
    // closes, so Done() means the whole job is in m_received.
    m_thread = std::thread([this] {
      const int peer = ::accept(m_fd, nullptr, nullptr);
      // accept fails, for instance after the destructor's shutdown with no peer yet, and the
      // thread then ends without setting m_done.
      if (peer < 0) {
        return;
      }
      char buffer[65536];
      for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) {
        m_received.append(buffer, n);
      }
      ::close(peer);
      m_done = true;
    });
  }
  ~RawListener() {
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
  }
  int Port() const { return m_port; }
  bool Done() const { return m_done; }
  const QByteArray& Received() const { return m_received; }  // read only once Done()

 private:
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
  // Atomic because the test thread polls it while the listener thread sets it.
  std::atomic<bool> m_done{false};
  // Written by the listener thread without a lock; other threads read it only after Done().
  QByteArray m_received;
};

TEST_F(PrinterQueueTest, JobOnTheNewQueueArrivesByteForByte) {
  RawListener listener;
  ASSERT_NE(listener.Port(), 0);
  // The listener's port becomes the queue's port number, so the socket URI points straight at it.
  ASSERT_TRUE(DurorirAddPrinter(*m_spooler, "Loop Printer (Network)", kDriver, "127.0.0.1", "WinPrint",
                                QString::number(listener.Port())));
  ASSERT_EQ(Cupsd().Queue("Loop_Printer_(Network)").deviceUri, QString("socket://127.0.0.1:%1").arg(listener.Port()));
  QByteArray job;
  // 100000 bytes, more than the 65536-byte read buffer; i=1 gives 7 and i=256 gives (1792+1)&255 =
  // 1, so lost, doubled or reordered bytes change the comparison.
  for (int i = 0; i < 100000; ++i) {
    job.append(static_cast<char>((i * 7 + i / 256) & 0xFF));
  }
  ASSERT_GT(Cupsd().PrintRaw("Loop_Printer_(Network)", job), 0);
  // Polls every 100 ms for up to 90 seconds; on a timeout the last 3000 characters of cupsd's
  // error log are printed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!listener.Done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(listener.Done()) << Cupsd().ErrorLog().right(3000).toStdString();
  // Compares byte for byte; on a mismatch the received size is shown.
  EXPECT_TRUE(listener.Received() == job) << listener.Received().size() << " bytes arrived";
}

}  // namespace
}  // namespace ridor
