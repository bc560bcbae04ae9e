#include "catalogue/CatalogueRequest.h"
#include "devices/DeviceList.h"
#include "devicesearch/CataloguePrefetch.h"
#include "devicesearch/DeviceSearch.h"
#include "platform/UdpSocket.h"
#include "shell/StatusTarget.h"
#include "shell/StringTable.h"

#include "support/FakeSysfs.h"
#include "support/LogChecks.h"
#include "support/NetnsLabSuite.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialog.h"
#include "support/RecordingMessageBoxes.h"
#include "support/VendorStandIn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

namespace ridor {
namespace {

constexpr int kStatusLabel = 1000;

class DeviceSearchNetns : public test::NetnsLabSuite {
 protected:
  void SetUp() override {
    NetnsLabSuite::SetUp();
    m_status.Point(&m_dialog, m_dialog.Control(kStatusLabel));
  }

  void StartScanner(const std::vector<std::string>& replies) {
    EXPECT_FALSE(m_lab.StartResponder("scanner", replies).isEmpty()) << "the scanner stand-in did not start";
  }

  void StartAvahi(const std::string& model) {
    ASSERT_GT(m_lab.PublishPrinter("Durorir printer", "Durorir Inc.", model), 0) << "avahi did not publish the service";
  }

  // Starts a host in the device namespace that keeps answering the first
  // query it hears for floodSeconds (flood_responders.py); returns the file
  // it writes when the flood is over.
  QString StartFlood(const std::vector<std::string>& modeAndArgs, int floodSeconds) {
    const QString ready = m_lab.WorkDir() + "/flood.ready";
    const QString done = m_lab.WorkDir() + "/flood.done";
    std::vector<std::string> argv = {"python3",          RIDOR_NETNS_TOOLS "/flood_responders.py",
                                     modeAndArgs[0],     ready.toStdString(),
                                     done.toStdString(), std::to_string(floodSeconds)};
    argv.insert(argv.end(), modeAndArgs.begin() + 1, modeAndArgs.end());
    EXPECT_GT(m_lab.StartInDevice(argv), 0);
    EXPECT_TRUE(NetnsLab::WaitForFile(ready, 20000));
    return done;
  }

  // Runs the search in the client namespace with the given waits (and, when
  // given, deadlines).
  void Search(int replyWaitMs, int mdnsWaitMs, int deadlineMs = 0) {
    UpdateDeviceListParams params;
    params.dialog = &m_dialog;
    params.list = &m_list;
    params.status = &m_status;
    params.options.usb = UsbHostPaths{m_usb.Root(), m_usb.Ids()};
    params.options.ip.replyWaitMs = replyWaitMs;
    params.options.mdns.waitMs = mdnsWaitMs;
    if (deadlineMs > 0) {
      params.options.ip.replyDeadlineMs = deadlineMs;
      params.options.mdns.deadlineMs = deadlineMs;
    }
    std::thread search([&] {
      NetnsLab::ClientScope client(m_lab);
      EXPECT_TRUE(client.Entered());
      UpdateDeviceListThreadProc(params);
    });
    search.join();
  }

  void ExpectOneDoneMessage() {
    const auto posted = m_dialog.Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].n, 1);
    EXPECT_FALSE(posted[0].payload.has_value());
  }

  test::FakeSysfs m_usb;
  test::RecordingDialog m_dialog;
  StatusTarget m_status;
  DeviceList m_list;
  test::LogCapture m_log;
};

// The production waits: one broadcast wait for the client's one address and
// the two seconds of mDNS silence.
TEST_F(DeviceSearchNetns, NoDeviceAnywhereEndsWithAnEmptyList) {
  m_list.Admit(DeviceInfo{});  // left from an earlier search
  QElapsedTimer timer;
  timer.start();
  Search(2000, 2000);
  const qint64 elapsed = timer.elapsed();
  std::printf("no-device search took %lld ms (floor 4000 ms)\n", static_cast<long long>(elapsed));
  RecordProperty("no_device_search_ms", static_cast<int>(elapsed));

  EXPECT_EQ(m_list.Size(), 0);
  ExpectOneDoneMessage();
  EXPECT_EQ(m_status.Read().text, LoadText(122));
  const QStringList expected = {
      "CSelectScannerDlg - UpdateDeviceListThreadProc In",  "CSelectScannerDlg - --- get usb devices ---",
      "CSelectScannerDlg - --- get network scanner ---",    "CSelectScannerDlg - --- get network printer ---",
      "CSelectScannerDlg - service: \"_ipp._tcp.local.\"",  "CSelectScannerDlg - mdns.executeQuery()",
      "CSelectScannerDlg - UpdateDeviceListThreadProc Out",
  };
  qsizetype from = 0;
  for (const QString& line : expected) {
    const qsizetype at = m_log.Entries().indexOf(line, from);
    EXPECT_GE(at, from) << line.toStdString() << " missing or out of order";
    from = at < 0 ? from : at + 1;
  }
  EXPECT_EQ(m_log.Entries().back(), "CSelectScannerDlg - UpdateDeviceListThreadProc Out");
}

// USB first, then the broadcast's scanner of the same model, while the
// pre-fetch worker fetches both catalogues from the vendor stand-in; the mDNS
// printer at the scanner's address is dropped.
TEST_F(DeviceSearchNetns, UsbAndNetworkRowsInOrderWithTheirCataloguesAndNoSameAddressPrinter) {
  QTemporaryDir temp;
  ::setenv("TMPDIR", temp.path().toLocal8Bit().constData(), 1);
  test::RecordingMessageBoxes boxes;
  test::VendorStandIn vendor;
  ASSERT_TRUE(vendor.Start());
  vendor.SetCatalogue(QStringLiteral("V300"), R"({"items":[]})");

  m_usb.AddHub("usb1", 2);
  m_usb.AddDevice("1-2", settings::TargetVendorId, 0x0300, 1, 2, 3, "Durorir", "Durorir v300", "USB-1");
  StartScanner({QString::asprintf("fixed:%04X:V300:NET-1:%s", settings::TargetVendorId, NetnsLab::kDeviceAddress)
                    .toStdString()});
  StartAvahi("V300");

  // The pre-fetch worker stays in this namespace, where the stand-in listens.
  StopFlag cancel{0};
  CataloguePrefetchParams prefetch = DefaultCataloguePrefetch(vendor.Transport(), &m_list, &cancel);
  std::thread fetcher([&] { DownloadJsonInAdvanceThreadProc(prefetch); });
  Search(700, 2000);
  // Give the pre-fetch time for both downloads before the search "ends" for it.
  const QString path = BuildCatalogueCachePath(QStringLiteral("V300"));
  for (int i = 0; i < 600 && !(m_list.Size() == 2 && !m_list.At(1)->JsonPath.empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  cancel.store(1);
  fetcher.join();
  ::unsetenv("TMPDIR");

  ExpectOneDoneMessage();
  const auto rows = m_list.Snapshot();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ConnectType, ConnectUsb);
  EXPECT_EQ(rows[0].Model.str(), "V300");
  EXPECT_EQ(rows[1].ConnectType, ConnectNetworkScanner);
  EXPECT_EQ(rows[1].Model.str(), "V300");
  EXPECT_EQ(rows[1].IP.str(), NetnsLab::kDeviceAddress);
  EXPECT_EQ(rows[0].JsonPath.str(), path);
  EXPECT_EQ(rows[1].JsonPath.str(), path);
  EXPECT_EQ(vendor.Server().Requests().size(), 2u) << "the same model is fetched once per entry";

  // The printer was compared with both rows in list order and dropped at the second.
  const QString device = QString::fromLatin1(NetnsLab::kDeviceAddress);
  const qsizetype first = m_log.Entries().indexOf(", " + device);
  ASSERT_GE(first, 0);
  EXPECT_EQ(m_log.Entries().value(first + 1), device + ", " + device);
  EXPECT_EQ(m_log.Entries().value(first + 2), "FOUND SAME IP!!");
  EXPECT_EQ(Count(m_log, "FOUND SAME IP!!"), 1);
}

// A printer at an address nobody listed is trimmed and admitted after the USB row.
TEST_F(DeviceSearchNetns, MdnsPrinterAtANewAddressIsAdmittedTrimmed) {
  m_usb.AddHub("usb1", 1);
  m_usb.AddDevice("1-1", settings::TargetVendorId, 0x0300, 1, 2, 3, "Durorir", "Durorir v300", "USB-1");
  StartAvahi("  P500 ");
  Search(500, 2000);

  ExpectOneDoneMessage();
  const auto rows = m_list.Snapshot();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ConnectType, ConnectUsb);
  EXPECT_EQ(rows[1].ConnectType, ConnectNetworkPrinter);
  EXPECT_EQ(rows[1].Model.str(), "P500");
  EXPECT_EQ(rows[1].IP.str(), NetnsLab::kDeviceAddress);
  EXPECT_TRUE(Has(m_log, ", " + QString::fromLatin1(NetnsLab::kDeviceAddress)));
  EXPECT_FALSE(Has(m_log, "FOUND SAME IP!!"));
  EXPECT_EQ(m_list.PopPrefetchIndex(), 0);
  EXPECT_EQ(m_list.PopPrefetchIndex(), 1);
}

// A printer whose reply carried no A record has no address: the USB row's
// empty address equals it, so it is dropped.
TEST_F(DeviceSearchNetns, MdnsResultWithoutAddressIsDroppedAfterAUsbRow) {
  m_usb.AddHub("usb1", 1);
  m_usb.AddDevice("1-1", settings::TargetVendorId, 0x0300, 1, 2, 3, "Durorir", "Durorir v300", "USB-1");
  const QString ready = m_lab.WorkDir() + "/mdns.ready";
  ASSERT_GT(m_lab.StartInDevice({"python3", RIDOR_NETNS_TOOLS "/mdns_replay.py", ready.toStdString(),
                                 NetnsLab::kDeviceAddress, RIDOR_DISCOVERY_DATA "/mdns/no_a_record.bin"}),
            0);
  ASSERT_TRUE(NetnsLab::WaitForFile(ready, 20000));
  Search(500, 1000);

  ExpectOneDoneMessage();
  ASSERT_EQ(m_list.Size(), 1);
  EXPECT_EQ(m_list.At(0)->ConnectType, ConnectUsb);
  EXPECT_TRUE(Has(m_log, ", ")) << "the USB row's empty address against the printer's";
  EXPECT_EQ(Count(m_log, "FOUND SAME IP!!"), 1);
}

// A scanner that keeps repeating its answer faster than the quiet interval
// held the search open for as long as it went on, one row (and one catalogue
// download) per answer. The reading stops at its deadline, long before the
// flood ends, and the scanner is one row with one queued pre-fetch. (The
// flooded query's quiet interval is longer than its deadline here, so that a
// stand-in slowed down by a busy machine cannot end the reading early.)
TEST_F(DeviceSearchNetns, AScannerThatKeepsAnsweringIsOneRowAndCannotHoldTheSearch) {
  const QString floodDone = StartFlood(
      {"scanner",
       QString::asprintf("fixed:%04X:V300:NET-1:%s", settings::TargetVendorId, NetnsLab::kDeviceAddress).toStdString()},
      120);
  Search(4000, 500, 2000);

  EXPECT_FALSE(QFile::exists(floodDone)) << "the search waited for the flood to end";
  ExpectOneDoneMessage();
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - reading stopped at the deadline of 2000 ms"));
  EXPECT_GT(Count(m_log, "CSelectScannerDlg - response with fixed length format"), 2);
  ASSERT_EQ(m_list.Size(), 1);
  EXPECT_EQ(m_list.At(0)->Model.str(), "V300");
  EXPECT_EQ(m_list.At(0)->IP.str(), NetnsLab::kDeviceAddress);
  EXPECT_EQ(m_list.PopPrefetchIndex(), 0);
  EXPECT_EQ(m_list.PopPrefetchIndex(), std::nullopt);
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - already in the list"));
}

// The same for a printer that keeps sending its mDNS answer.
TEST_F(DeviceSearchNetns, APrinterThatKeepsAnsweringIsOneRowAndCannotHoldTheSearch) {
  const QString floodDone = StartFlood({"mdns", NetnsLab::kDeviceAddress, RIDOR_DISCOVERY_DATA "/mdns/full.bin"}, 120);
  Search(500, 4000, 2000);

  EXPECT_FALSE(QFile::exists(floodDone)) << "the search waited for the flood to end";
  ExpectOneDoneMessage();
  EXPECT_TRUE(Has(m_log, "mDNS - Reading stopped at the deadline of 2000 ms"));
  ASSERT_EQ(m_list.Size(), 1);
  EXPECT_EQ(m_list.At(0)->ConnectType, ConnectNetworkPrinter);
  EXPECT_EQ(m_list.At(0)->Model.str(), "V100");
  EXPECT_EQ(m_list.At(0)->IP.str(), "192.168.1.20");
  EXPECT_EQ(m_list.PopPrefetchIndex(), 0);
  EXPECT_EQ(m_list.PopPrefetchIndex(), std::nullopt);
}

// A host that names a new printer in every answer fills the list up to its
// bound and no further; the pre-fetch queue holds as many indexes.
TEST_F(DeviceSearchNetns, AHostNamingANewPrinterInEveryAnswerFillsTheListOnlyToItsBound) {
  const QString floodDone =
      StartFlood({"mdns", NetnsLab::kDeviceAddress, RIDOR_DISCOVERY_DATA "/mdns/full.bin", "vary"}, 120);
  Search(500, 6000, 4000);

  EXPECT_FALSE(QFile::exists(floodDone)) << "the search waited for the flood to end";
  ExpectOneDoneMessage();
  ASSERT_EQ(m_list.Size(), DeviceList::kMaxEntries);
  EXPECT_EQ(m_list.At(0)->IP.str(), "10.77.0.1");
  int queued = 0;
  while (m_list.PopPrefetchIndex()) {
    ++queued;
  }
  EXPECT_EQ(queued, DeviceList::kMaxEntries);
}

// The scanner port taken on the client's address: the search ends after the
// USB step, mDNS is not asked, the USB find stays.
TEST_F(DeviceSearchNetns, BindFailureEndsTheSearchBeforeMdns) {
  m_usb.AddHub("usb1", 1);
  m_usb.AddDevice("1-1", settings::TargetVendorId, 0x0300, 1, 2, 3, "Durorir", "Durorir v300", "USB-1");
  UdpSocket blocker;
  {
    NetnsLab::ClientScope client(m_lab);
    ASSERT_TRUE(blocker.Open(AddressFamily::IPv4));
    ASSERT_TRUE(blocker.Bind(QString(NetnsLab::kClientAddress), 5549));
  }
  Search(500, 500);

  ExpectOneDoneMessage();
  ASSERT_EQ(m_list.Size(), 1);
  EXPECT_EQ(m_list.At(0)->ConnectType, ConnectUsb);
  EXPECT_TRUE(Has(m_log, "CSelectScannerDlg - --- get network scanner ---"));
  EXPECT_FALSE(Has(m_log, "CSelectScannerDlg - --- get network printer ---"));
  EXPECT_FALSE(Has(m_log, "CSelectScannerDlg - mdns.executeQuery()"));
  EXPECT_FALSE(Has(m_log, "CSelectScannerDlg - UpdateDeviceListThreadProc Out"));
}

}  // namespace
}  // namespace ridor
