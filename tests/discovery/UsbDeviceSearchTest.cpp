#include "devices/DeviceList.h"
#include "discovery/UsbDeviceSearch.h"
#include "platform/UsbHost.h"
#include "shell/BuildSettings.h"
#include "support/FakeSysfs.h"
#include "support/LogChecks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace ridor {
namespace {

constexpr std::uint16_t kVendor = settings::TargetVendorId;

using test::FakeSysfs;

TEST(UsbDeviceSearch, WalksEveryHubAndAdmitsTheVendorsDevices) {
  test::LogCapture log;
  FakeSysfs sys;
  sys.AddHub("usb1", 6);
  sys.AddDevice("1-1", kVendor, 0x0100, 1, 2, 3, "Durorir", "Durorir v100", "SN-1");
  sys.AddDevice("1-2", kVendor, 0x0200, 1, 2, 0, "Durorir", "Scanner Durorir X");
  sys.AddDevice("1-3", kVendor, 0x0201, 0, 2, 0, {}, " Printer p5 ");
  sys.AddDevice("1-4", kVendor, 0x0100, 1, 2, 3, "Durorir", "Durorir v100", "SN-2");  // same VID/PID as 1-1
  sys.AddDevice("1-5", 0xffee, 0x0001, 1, 2, 3, "Acme", "Acme Cam", "ACME-9");
  sys.AddDevice("1-6", kVendor, 0x0400, 1, 0, 0, "Durorir");  // no product string
  sys.AddHub("usb2", 0);
  // An external hub on port 1 of bus 3, with two of the vendor's devices.
  sys.AddHub("usb3", 1);
  sys.AddHub("3-1", 4, 0x05e3);
  sys.AddDevice("3-1.1", kVendor, 0x0300, 0, 2, 3, {}, {}, "SN-3");  // product string unreadable
  sys.AddDevice("3-1.3", kVendor, 0x0500, 0, 2, 0, {}, "Durorir durorir Z9");

  UsbHost usb(UsbHostPaths{sys.Root(), sys.Ids()});
  DeviceList list;
  GetUsbDevices(usb, list);

  const std::vector<DeviceInfo> found = list.Snapshot();
  const QString vid = QString::asprintf("%04X", kVendor);
  struct Row {
    const char* pid;
    const char* model;
    const char* sn;
  };
  // Hubs come in name order: the external hub "3-1" before the root hubs.
  const Row expected[] = {
      {"0300", "Durorir Scanner v300", "SN-3"},  // description, not upper-cased
      {"0500", "DURORIR Z9", ""},                // only the first "DURORIR " goes
      {"0100", "V100", "SN-1"},
      {"0200", "SCANNER X", ""},
      {"0201", "PRINTER P5", ""},  // no "DURORIR ": whole text, trimmed
  };
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].VID.str(), vid);
    EXPECT_EQ(found[i].PID.str(), expected[i].pid);
    EXPECT_EQ(found[i].Vendor.str(), "Durorir");
    EXPECT_EQ(found[i].Model.str(), expected[i].model);
    EXPECT_EQ(found[i].SN.str(), expected[i].sn);
    EXPECT_EQ(found[i].ConnectType, ConnectUsb);
    EXPECT_TRUE(found[i].IP.empty());
  }
  // Every find is queued for the catalogue pre-fetch.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.PopPrefetchIndex(), i);
  }

  EXPECT_TRUE(Has(log, "CSelectScannerDlg - USB hub : " + sys.Devices() + "/usb2"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Hub has 0 ports"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Hub has 6 ports"));
  // The second V100 and the foreign camera are logged with their strings.
  EXPECT_EQ(Count(log, "CSelectScannerDlg - already in the list"), 1);
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - SN = SN-2"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - VID = 0xFFEE , PID = 0x0001"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Manufacturer = Acme"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Product = Acme Cam"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - SN = ACME-9"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Port<5> is connected"));
  // The device without a product string is logged but has no model.
  EXPECT_TRUE(
      Has(log, "CSelectScannerDlg - Add devInfo: [ " + vid + " ], [ 0400 ], [ Durorir ], [  ], [  ], [ 0 ] , [  ]"));
  // The unreadable product string goes through the instance-ID fallback.
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Failed to get model name, use another method"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - USB\\VID_" + vid + "&PID_0300\\SN-3"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - strTempVid = 0x" + vid + ", strTempPid = 0x0300"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Product = Durorir Scanner v300"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - GetLastError = 2"));  // ENOENT
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - GetLastError = 0"));
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Add devInfo: [ " + vid +
                           " ], [ 0100 ], [ Durorir ], [ V100 ], [ SN-1 ], [ 0 ] , [  ]"));
}

TEST(UsbDeviceSearch, UnknownDescriptionLeavesTheDeviceOut) {
  test::LogCapture log;
  FakeSysfs sys;
  sys.AddHub("usb1", 2);
  sys.AddDevice("1-2", kVendor, 0x0999, 0, 2, 0);  // product file missing, product not in the database
  UsbHost usb(UsbHostPaths{sys.Root(), sys.Ids()});
  DeviceList list;
  GetUsbDevices(usb, list);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Failed to get model name, use another method"));
  EXPECT_FALSE(Has(log, "CSelectScannerDlg - Port<1> is connected"));
}

TEST(UsbDeviceSearch, NoUsbAtAllFindsNothing) {
  test::LogCapture log;
  QTemporaryDir empty;
  UsbHost usb(UsbHostPaths{empty.path(), empty.filePath("usb.ids")});
  DeviceList list;
  GetUsbDevices(usb, list);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(log.Entries().isEmpty());
}

TEST(UsbDeviceSearch, ProductStringStopsAtItsFirstZero) {
  test::LogCapture log;
  FakeSysfs sys;
  sys.AddHub("usb1", 1);
  sys.AddDevice("1-1", kVendor, 0x0100, 0, 2, 0, {}, QByteArray("Durorir v100\0junk", 17));
  UsbHost usb(UsbHostPaths{sys.Root(), sys.Ids()});
  DeviceList list;
  GetUsbDevices(usb, list);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.At(0)->Model.str(), "V100");
}

// A device chooses its strings: control characters in them become blanks
// before they reach the record.
TEST(UsbDeviceSearch, ControlCharactersInDeviceStringsBecomeBlanks) {
  test::LogCapture log;
  FakeSysfs sys;
  sys.AddHub("usb1", 1);
  sys.AddDevice("1-1", kVendor, 0x0100, 1, 2, 3, "Durorir\x1b", "Durorir v1\nDeviceURI x\r\xc2\x85",
                "SN\x7f"
                "1\t");
  UsbHost usb(UsbHostPaths{sys.Root(), sys.Ids()});
  DeviceList list;
  GetUsbDevices(usb, list);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(list.At(0)->Model.str(), "V1 DEVICEURI X");
  EXPECT_EQ(list.At(0)->SN.str(), "SN 1 ");
  EXPECT_TRUE(Has(log, "CSelectScannerDlg - Manufacturer = Durorir "));
}

}  // namespace
}  // namespace ridor
