/*
 * Runs network discovery end to end in a network-namespace lab: the broadcast scan, and the
 * typed-address worker, which tries the scanner query and then the printer query plus SNMP. The
 * replies come from responders and an snmpd started in the device namespace. Each test starts what
 * it needs through m_lab and runs discovery inside a ClientScope, so the sockets open in the
 * client namespace. It then checks the DeviceList, or the one message the worker posted, and the
 * log entries that LogCapture collects. ShortWaits keeps every silent wait short, so tests that
 * get no reply still finish quickly.
 */
#include "devices/DeviceList.h"
#include "discovery/IpDiscovery.h"
#include "platform/UdpSocket.h"

#include "support/LogChecks.h"
#include "support/NetnsLabSuite.h"
#include "support/RecordingDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace ridor {
namespace {

// Short waits: the stand-ins answer at once, and a silent SNMP agent must not
// cost (3 + 1) x 6 seconds here.
IpDiscoveryOptions ShortWaits() {
  IpDiscoveryOptions options;
  options.replyWaitMs = 700;
  options.snmp.timeoutMs = 1000;
  // By the formula above, a silent agent now costs (1 + 1) x 1 = 2 seconds per request.
  options.snmp.retries = 1;
  return options;
}

// m_lab, inherited from the suite, starts, stops and places the processes that the tests talk to.
class IpDiscoveryNetns : public test::NetnsLabSuite {
 protected:
  // Starts the scanner stand-in with its replies; returns its query log.
  QString StartScanner(const std::vector<std::string>& replies) {
    // An empty path means the responder did not start; EXPECT_FALSE flags that without stopping
    // the test.
    const QString log = m_lab.StartResponder("scanner", replies);
    EXPECT_FALSE(log.isEmpty()) << "the scanner stand-in did not start";
    return log;
  }

  void StartPrinter(const std::string& ipText, const std::string& model) {
    // The printer responder is given the address text and then the model text it should report.
    EXPECT_FALSE(m_lab.StartResponder("printer", {ipText, model}).isEmpty()) << "the printer stand-in did not start";
  }

  // A private snmpd answering the Printer MIB's vendor object with vendor.
  pid_t StartSnmpd(const QString& vendor) {
    // Each start gets its own numbered directory, so a loop that starts snmpd twice never reuses
    // the last config, log or pid file.
    const QString dir = m_lab.WorkDir() + "/snmpd-" + QString::number(++m_snmpdRuns);
    QDir().mkpath(dir);
    QFile conf(dir + "/snmpd.conf");
    EXPECT_TRUE(conf.open(QIODevice::WriteOnly));
    // The agent listens only on the device address and answers the public community only from the
    // lab's /24 network; the override returns the given text for the vendor object.
    conf.write(QStringLiteral("agentAddress udp:%1:161\n"
                              "rocommunity public 10.213.0.0/24\n"
                              "override .1.3.6.1.2.1.43.9.2.1.8.1.1 octet_str \"%2\"\n")
                   .arg(NetnsLab::kDeviceAddress, vendor)
                   .toUtf8());
    conf.close();
    const std::string d = dir.toStdString();
    // -f keeps snmpd in the foreground, -Lf sends its log to the run directory, and -C makes it
    // skip the default config files, so only this config is read.
    const pid_t pid = m_lab.StartInDevice({"env", "SNMP_PERSISTENT_DIR=" + d, "snmpd", "-f", "-Lf", d + "/snmpd.log",
                                           "-C", "-c", d + "/snmpd.conf", "-p", d + "/snmpd.pid"});
    EXPECT_GT(pid, 0);
    // Waits up to 20 seconds for the version banner, so no query goes out before the agent is up.
    EXPECT_TRUE(NetnsLab::WaitForFile(dir + "/snmpd.log", 20000, "NET-SNMP version"));
    return pid;
  }

  // Runs the typed-address worker in the client namespace; returns the one
  // record it posted (null when it posted none).
  std::shared_ptr<DeviceInfo> SearchAt(const QString& address, const DeviceList& list,
                                       std::vector<QString>* fetched = nullptr) {
    test::RecordingDialog dialog;
    SearchDeviceByIpParams params;
    params.dialog = &dialog;
    params.list = &list;
    params.strIPAddr = address;
    params.options = ShortWaits();
    // Fakes the catalogue fetch: it records each model asked for and returns a path built from the
    // model, which tests compare with JsonPath.
    params.fetchCatalogue = [fetched](const QString& model, QString* path) {
      if (fetched != nullptr) {
        fetched->push_back(model);
      }
      *path = "/tmp/ridor-test/RidorirOzoraz_" + model + ".json";
      return true;
    };
    {
      // The worker is called directly, so it runs on this thread inside the client namespace until
      // the scope closes.
      NetnsLab::ClientScope client(m_lab);
      EXPECT_TRUE(client.Entered());
      SearchDeviceByIPThreadProc(params);
    }
    const auto messages = dialog.Posted();
    // Every search in these tests expects exactly one message, even when nothing is found; in that
    // case the payload holds an empty pointer.
    EXPECT_EQ(messages.size(), 1u);
    if (messages.size() != 1) {
      return nullptr;
    }
    // std::any_cast throws std::bad_any_cast if the payload is not a shared_ptr<DeviceInfo>.
    EXPECT_EQ(messages[0].n, 2);
    return std::any_cast<std::shared_ptr<DeviceInfo>>(messages[0].payload);
  }

  // Counts snmpd starts within one test, giving each start a fresh directory.
  int m_snmpdRuns = 0;
};

TEST_F(IpDiscoveryNetns, BroadcastAdmitsTheVendorsScannerAndLogsEveryOtherReply) {
  test::LogCapture log;
  // Four replies: a JSON-form reply, one of another form, a fixed-length reply with a foreign VID,
  // and one with the vendor's VID; only the last is admitted.
  StartScanner({"json", "other", "fixed:1234:X9:F1", "fixed:3D2F:V100  :SN1"});
  DeviceList list;
  bool goOn = false;
  {
    NetnsLab::ClientScope client(m_lab);
    ASSERT_TRUE(client.Entered());
    goOn = SearchNetworkScannersByBroadcast(list, ShortWaits());
  }
  EXPECT_TRUE(goOn);
  ASSERT_EQ(list.Size(), 1);
  const DeviceInfo d = *list.At(0);
  EXPECT_EQ(d.VID.str(), "3D2F");
  // The model "V100  " is trimmed to "V100". The IP is the one the device reports, not the sender
  // 10.213.0.2.
  EXPECT_EQ(d.PID.str(), "0101");
  EXPECT_EQ(d.Vendor.str(), "Durorir");
  EXPECT_EQ(d.Model.str(), "V100");
  EXPECT_EQ(d.SN.str(), "SN1");
  EXPECT_EQ(d.IP.str(), "192.168.0.7");
  EXPECT_EQ(d.ConnectType, ConnectNetworkScanner);
  // The admitted device is queued for the catalogue pre-fetch at index 0.
  EXPECT_EQ(list.PopPrefetchIndex(), 0);

  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Local host IP: 10.213.0.1"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - response with json"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - response is not what we want"));
  // The foreign reply is logged field by field.
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - vid: Ox1234"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - productname: X9"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - mac: 00.11.22.AA.BB.CC"));
  // ret is the datagram length: 118 bytes, the fixed-length reply size.
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - receive response from: 10.213.0.2, ret = 118"));
  EXPECT_TRUE(Has(log,
                  "CSelectScannerDlg - Add devInfo: [ 3D2F ], [ 0101 ], [ Durorir ], [ V100 ], [ SN1 ], [ 1 ], "
                  "[ 192.168.0.7 ]"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - result == 0, break loop..."));
}

TEST_F(IpDiscoveryNetns, BroadcastEndsTheSearchWhenThePortIsTaken) {
  test::LogCapture log;
  DeviceList list;
  bool goOn = true;
  {
    NetnsLab::ClientScope client(m_lab);
    ASSERT_TRUE(client.Entered());
    // Holding UDP port 5549 on the client address makes the search's own bind fail.
    UdpSocket blocker;
    ASSERT_TRUE(blocker.Open(AddressFamily::IPv4));
    ASSERT_TRUE(blocker.Bind(QString(NetnsLab::kClientAddress), 5549));
    goOn = SearchNetworkScannersByBroadcast(list, ShortWaits());
  }
  // A bind failure ends the search: it returns false and lists nothing.
  EXPECT_FALSE(goOn);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - bind error: Address already in use"));
}

TEST_F(IpDiscoveryNetns, TypedAddressKeepsTheLaterOfTwoScannerAnswers) {
  test::LogCapture log;
  // Both replies come from one address. The worker keeps the later one, so SN2 wins, yet it
  // fetches the catalogue for each reply.
  StartScanner({"fixed:3D2F:V100:SN1", "fixed:3D2F:V100:SN2"});
  DeviceList list;
  std::vector<QString> fetched;
  const auto found = SearchAt(NetnsLab::kDeviceAddress, list, &fetched);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->SN.str(), "SN2");
  EXPECT_EQ(found->Model.str(), "V100");
  EXPECT_EQ(found->IP.str(), "192.168.0.7");  // the address the device reports
  EXPECT_EQ(found->ConnectType, ConnectNetworkScanner);
  EXPECT_EQ(found->JsonPath.str(), "/tmp/ridor-test/RidorirOzoraz_V100.json");
  EXPECT_EQ(fetched, (std::vector<QString>{"V100", "V100"}));
  // A scanner answer means the printer query is never tried.
  EXPECT_FALSE(Has(log, "CSelectScannerDlg - try network printer method"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - SearchDeviceByIPThreadProc Out"));
  EXPECT_EQ(list.Size(), 0);  // the worker never writes the list
}

TEST_F(IpDiscoveryNetns, TypedAddressFindsAPrinterThatNamesTheVendorOverSnmp) {
  // The printer reports its model with blanks around it; the log keeps them, but the record gets
  // "P500".
  StartPrinter(NetnsLab::kDeviceAddress, "  P500 ");
  const struct {
    const char* vendorText;
    bool found;
  } cases[] = {{"durorir Corporation", true}, {"Acme Printing Inc.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vendorText);
    test::LogCapture log;
    // A fresh snmpd for each case, stopped right after the search, so the next case can start its
    // own.
    const pid_t snmpd = StartSnmpd(c.vendorText);
    DeviceList list;
    std::vector<QString> fetched;
    const auto found = SearchAt(NetnsLab::kDeviceAddress, list, &fetched);
    m_lab.Stop(snmpd);
    EXPECT_TRUE(Has(log, "CSelectScannerDlg - try network printer method"));
    EXPECT_TRUE(Has(log, "CSelectScannerDlg - ModelName:   P500 "));
    EXPECT_TRUE(
        Has(log, QString("CSelectScannerDlg - snmpVarList.list[0].value.asnValue.string.stream: ") + c.vendorText));
    // A rejected vendor text still posts one message, but it carries an empty pointer.
    ASSERT_EQ(static_cast<bool>(found), c.found);
    if (found) {
      EXPECT_EQ(found->VID.str(), "3D2F");
      // A printer found this way has no PID or serial number, and its IP is the typed address, not
      // one taken from a reply.
      EXPECT_TRUE(found->PID.empty());
      EXPECT_TRUE(found->SN.empty());
      EXPECT_EQ(found->Vendor.str(), "Durorir");
      EXPECT_EQ(found->Model.str(), "P500");
      EXPECT_EQ(found->IP.str(), NetnsLab::kDeviceAddress);
      EXPECT_EQ(found->ConnectType, ConnectNetworkPrinter);
      EXPECT_EQ(fetched, (std::vector<QString>{"P500"}));
    } else {
      // A rejected printer never triggers a catalogue fetch.
      EXPECT_TRUE(fetched.empty());
    }
  }
}

// Model names with line breaks from a scanner's and a printer's replies reach
// the records (and the catalogue fetch, and later the printer queue) with
// blanks in their place.
TEST_F(IpDiscoveryNetns, ControlCharactersInRepliesNeverReachTheRecords) {
  test::LogCapture log;
  // The printer first: once the scanner stand-in runs, the typed address
  // would be answered by it.
  StartPrinter(NetnsLab::kDeviceAddress, "P5\nDeviceURI socket://10.6.6.6\n");
  const pid_t snmpd = StartSnmpd("Durorir");
  std::vector<QString> fetched;
  // A temporary list is enough, since the worker only reads it.
  const auto found = SearchAt(NetnsLab::kDeviceAddress, DeviceList{}, &fetched);
  m_lab.Stop(snmpd);
  ASSERT_TRUE(found);
  // Each newline becomes a blank; the trailing one is trimmed from the record, though the logged
  // model keeps it.
  EXPECT_EQ(found->Model.str(), "P5 DeviceURI socket://10.6.6.6");
  EXPECT_EQ(fetched, (std::vector<QString>{"P5 DeviceURI socket://10.6.6.6"}));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - ModelName: P5 DeviceURI socket://10.6.6.6 "));

  // The literal is split so that "1" is not read as part of the \x1b escape. \r\n gives two
  // blanks, DEL becomes a blank that is then trimmed, and ESC becomes one blank.
  StartScanner(
      {"fixed:3D2F:V1\r\nDeviceURI x\x7f:SN\x1b"
       "1"});
  DeviceList list;
  {
    NetnsLab::ClientScope client(m_lab);
    ASSERT_TRUE(client.Entered());
    EXPECT_TRUE(SearchNetworkScannersByBroadcast(list, ShortWaits()));
  }
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.At(0)->Model.str(), "V1  DeviceURI x");
  EXPECT_EQ(list.At(0)->SN.str(), "SN 1");
}

TEST_F(IpDiscoveryNetns, TypedAddressThatAnswersNothingPostsNoRecord) {
  test::LogCapture log;
  DeviceList list;
  // With nothing answering, both methods run and each ends its receive loop once.
  EXPECT_FALSE(SearchAt(NetnsLab::kDeviceAddress, list));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - try network scanner method"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - try network printer method"));
  EXPECT_EQ(Count(log, "CSelectScannerDlg - result == 0, break loop..."), 2);
}

TEST_F(IpDiscoveryNetns, WithoutALocalAddressBothUsesEndAtOnce) {
  // With the client link down there is no local address, so the host lookup fails.
  ASSERT_TRUE(m_lab.TakeClientLinkDown());
  test::LogCapture log;
  DeviceList list;
  // The typed-address worker stops at that failure, before the printer method.
  EXPECT_FALSE(SearchAt(NetnsLab::kDeviceAddress, list));
  EXPECT_EQ(Count(log, "CSelectScannerDlg - gethostbyname(hostname) is NULL"), 1);
  EXPECT_FALSE(Has(log, "CSelectScannerDlg - try network printer method"));
  NetnsLab::ClientScope client(m_lab);
  EXPECT_FALSE(SearchNetworkScannersByBroadcast(list, ShortWaits()));
  // The broadcast search hits the same failure, which makes the second log entry.
  EXPECT_EQ(Count(log, "CSelectScannerDlg - gethostbyname(hostname) is NULL"), 2);
}

TEST_F(IpDiscoveryNetns, TypedAddressAlreadyListedSendsNothing) {
  test::LogCapture log;
  // The returned query log is created only once the responder receives a query.
  const QString queries = StartScanner({"fixed:3D2F:V100:SN1"});
  DeviceList list;
  DeviceInfo listed;
  listed.Model.set("V100");
  listed.IP.set(NetnsLab::kDeviceAddress);
  // Because the typed address is already listed, the worker sends no query at all.
  list.Admit(listed);
  EXPECT_FALSE(SearchAt(NetnsLab::kDeviceAddress, list));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - The IP already exists"));
  EXPECT_FALSE(Has(log, "CSelectScannerDlg - try network scanner method"));
  EXPECT_FALSE(QFile::exists(queries));  // the stand-in received nothing
}

}  // namespace
}  // namespace ridor
