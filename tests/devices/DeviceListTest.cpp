#include "devices/DeviceList.h"
#include "shell/Log.h"

#include <gtest/gtest.h>

#include "support/LogChecks.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace ridor {
namespace {

DeviceInfo Device(const QString& vid, const QString& pid, const QString& model, int type = ConnectUsb,
                  const QString& ip = {}) {
  DeviceInfo d;
  d.VID.set(vid);
  d.PID.set(pid);
  d.Vendor.set("Durorir");
  d.Model.set(model);
  d.ConnectType = static_cast<std::uint8_t>(type);
  d.IP.set(ip);
  return d;
}

TEST(DeviceInfo, IsAZeroedFixedSizeValue) {
  DeviceInfo d;
  EXPECT_TRUE(d.Model.empty());
  EXPECT_EQ(d.ConnectType, ConnectUsb);
  d.Model.set(QString(70, 'M'));
  d.IP.set("255.255.255.255x");  // 16 characters do not fit 15
  EXPECT_EQ(d.Model.length(), 63);
  EXPECT_EQ(d.IP.str(), "255.255.255.255");
  DeviceInfo copy = d;
  d.clear();
  EXPECT_EQ(copy.Model.length(), 63);
  EXPECT_TRUE(d.Model.empty());
}

TEST(DeviceInfo, TrimRemovesBlanksAtBothEnds) {
  DeviceInfo d = Device("", "", "  V100   ");
  TrimModel(d);
  EXPECT_EQ(d.Model.str(), "V100");
  d.Model.set("   ");
  TrimModel(d);
  EXPECT_TRUE(d.Model.empty());
}

TEST(DeviceInfo, DeviceTextTurnsEveryControlCharacterIntoABlank) {
  struct Case {
    QString in;
    QString out;
  };
  const Case cases[] = {
      {"V100", "V100"},
      {QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 A4"), QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 A4")},
      {QString("a") + QChar(0) + "b", "a b"},
      {"a\r\nb\tc\x1b", "a  b c "},
      {QString("x") + QChar(0x7F) + QChar(0x80) + QChar(0x85) + QChar(0x9F) + QChar(0xA0),
       QString("x    ") + QChar(0xA0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceText(c.in), c.out) << c.in.toStdString();
  }
}

TEST(DeviceInfo, RowTextsAndIcons) {
  int icon = -1;
  EXPECT_EQ(DeviceRowText(Device("3D2F", "0101", "V100"), &icon), "Durorir V100");
  EXPECT_EQ(icon, 0);
  EXPECT_EQ(DeviceRowText(Device("", "", "V200", ConnectNetworkScanner, "10.0.0.7"), &icon), "Durorir V200 (10.0.0.7)");
  EXPECT_EQ(icon, 1);
  EXPECT_EQ(DeviceRowText(Device("0000", "0000", "P1", ConnectNetworkPrinter, "10.0.0.8"), &icon),
            "Durorir P1 (10.0.0.8)");
  EXPECT_EQ(icon, 1);
}

TEST(DeviceInfo, AdmissionLogLinesInBothForms) {
  QTemporaryDir dir;
  g_strLogFilePath = dir.filePath("d.log");
  DeviceInfo d = Device("3D2F", "0101", "V100");
  d.SN.set("S1");
  LogAddDevInfo(d, true);
  LogAddDevInfo(Device("", "", "V2", ConnectNetworkScanner, "10.0.0.7"), false);
  g_strLogFilePath.clear();
  QFile file(dir.filePath("d.log"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_GE(lines.size(), 4);
  EXPECT_TRUE(lines[0].endsWith(
      "] CSelectScannerDlg - Add devInfo: [ 3D2F ], [ 0101 ], [ Durorir ], [ V100 ], [ S1 ], [ 0 ] , [  ]\r"));
  EXPECT_EQ(lines[1].size(), 24);  // the empty entry that follows
  EXPECT_TRUE(lines[2].endsWith(
      "] CSelectScannerDlg - Add devInfo: [  ], [  ], [ Durorir ], [ V2 ], [  ], [ 1 ], [ 10.0.0.7 ]\r"));
}

TEST(DeviceList, AdmitFindAndSelect) {
  DeviceList list;
  EXPECT_EQ(list.AdmitForPrefetch(Device("3d2f", "01a0", "V100")), 0);
  EXPECT_EQ(list.AdmitForPrefetch(Device("", "", "V200", ConnectNetworkScanner, "10.0.0.12")), 1);
  EXPECT_EQ(list.Admit(Device("", "", "P1", ConnectNetworkPrinter, "10.0.0.9")), 2);

  EXPECT_TRUE(list.FindByVidPid("3D2F", "01A0"));  // case does not matter
  EXPECT_FALSE(list.FindByVidPid("3D2F", "01A1"));
  EXPECT_TRUE(list.FindByAddress("10.0.0.12"));
  EXPECT_FALSE(list.FindByAddress("10.0.0.1"));  // a prefix of a listed address is not that address
  EXPECT_FALSE(list.FindByAddress("10.0.0.120"));

  // Only the two pre-fetch admissions are queued, oldest first.
  EXPECT_EQ(list.PopPrefetchIndex(), 0);
  EXPECT_EQ(list.PopPrefetchIndex(), 1);
  EXPECT_EQ(list.PopPrefetchIndex(), std::nullopt);

  ASSERT_TRUE(list.SetJsonPath(2, "/cache/RidorirOzoraz_P1.json"));
  EXPECT_FALSE(list.SetJsonPath(3, "/nowhere"));
  DeviceInfo selected = Device("", "", "untouched");
  list.GetSelectedDevice(-1, selected);
  EXPECT_EQ(selected.Model.str(), "untouched");
  list.GetSelectedDevice(2, selected);
  EXPECT_EQ(selected.Model.str(), "P1");
  EXPECT_EQ(selected.IP.str(), "10.0.0.9");
  EXPECT_EQ(selected.JsonPath.str(), "/cache/RidorirOzoraz_P1.json");

  list.Clear();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_FALSE(list.At(0).has_value());
}

// A host on the network can answer a search as often and under as many names
// as it likes: a network device already listed with the same address and
// model is not listed again, and the list and its pre-fetch queue stop at
// their bound.
TEST(DeviceList, RepeatedNetworkFindsAreDroppedAndTheListIsBounded) {
  test::LogCapture log;
  DeviceList list(5);
  struct Case {
    DeviceInfo device;
    int index;
  };
  const Case cases[] = {
      {Device("", "", "V200", ConnectNetworkScanner, "10.0.0.12"), 0},
      {Device("", "", "V200", ConnectNetworkScanner, "10.0.0.12"), -1},  // the same answer again
      {Device("", "", "V200", ConnectNetworkPrinter, "10.0.0.12"), -1},  // same address and model
      {Device("", "", "V201", ConnectNetworkScanner, "10.0.0.12"), 1},   // another model there
      {Device("", "", "V200", ConnectNetworkScanner, "10.0.0.13"), 2},   // the model elsewhere
      {Device("3D2F", "0101", "V200"), 3},  // USB devices keep their own rule (VID and PID)
      {Device("3D2F", "0102", "V200"), 4},
      {Device("", "", "V300", ConnectNetworkScanner, "10.0.0.14"), -1},  // full
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.AdmitForPrefetch(c.device), c.index) << c.device.Model.str().toStdString();
  }
  EXPECT_EQ(list.Admit(Device("", "", "V400", ConnectNetworkScanner, "10.0.0.15")), -1);
  EXPECT_EQ(list.Size(), 5);
  EXPECT_EQ(Count(log, "CSelectScannerDlg - already in the list"), 2);
  EXPECT_EQ(Count(log, "CSelectScannerDlg - the device list is full (5 entries), device not added"), 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.PopPrefetchIndex(), i);
  }
  EXPECT_EQ(list.PopPrefetchIndex(), std::nullopt);

  // A typed-address find is not tested for repeats (the worker refused a
  // listed address before asking), only for room.
  list.Clear();
  EXPECT_EQ(list.Admit(Device("", "", "V200", ConnectNetworkScanner, "10.0.0.12")), 0);
  EXPECT_EQ(list.Admit(Device("", "", "V200", ConnectNetworkScanner, "10.0.0.12")), 1);
}

// One thread admits devices while another takes their indexes and writes
// their catalogue paths, as the search and the pre-fetch worker do.
TEST(DeviceList, AdmittingWhilePrefetchingKeepsEveryEntry) {
  constexpr int kDevices = 5000;
  DeviceList list(kDevices);
  std::atomic<bool> done{false};
  std::thread prefetch([&] {
    int fetched = 0;
    while (fetched < kDevices) {
      // Read the end flag before popping: once it was seen set, every entry
      // is already queued, so an empty pop means the work is done.
      const bool wasDone = done;
      if (auto index = list.PopPrefetchIndex()) {
        const auto entry = list.At(*index);
        ASSERT_TRUE(entry.has_value());
        ASSERT_TRUE(list.SetJsonPath(*index, "/cache/" + entry->Model.str() + ".json"));
        ++fetched;
      } else if (wasDone) {
        break;
      }
    }
  });
  for (int i = 0; i < kDevices; ++i) {
    list.AdmitForPrefetch(Device("", "", QString::number(i), ConnectNetworkScanner, "10.0.0.1"));
  }
  done = true;
  prefetch.join();
  ASSERT_EQ(list.Size(), kDevices);
  const auto all = list.Snapshot();
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_EQ(all[static_cast<size_t>(i)].Model.str(), QString::number(i));
    EXPECT_EQ(all[static_cast<size_t>(i)].JsonPath.str(), "/cache/" + QString::number(i) + ".json");
  }
}

}  // namespace
}  // namespace ridor
