/*
 * Builds a sysfs-like tree in a temporary folder for tests that scan USB devices. AddDevice and
 * AddHub create one folder per device under Devices(), each holding a binary descriptors file and
 * text attribute files, and Ids writes a small usb.ids database beside the tree. Everything lives
 * in m_dir and disappears with the object; Root() gives the top folder to hand to the code under
 * test.
 */
#pragma once

#include "shell/BuildSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>

namespace ridor::test {

// A fake sysfs tree: /bus/usb/devices/<name> folders with the files the
// kernel publishes for a USB device.
class FakeSysfs {
 public:
  // Creates the devices folder up front, so Write and AddDevice can rely on it existing even
  // before any device is added.
  FakeSysfs() { QDir().mkpath(Devices()); }

  [[nodiscard]] QString Root() const { return m_dir.path(); }
  [[nodiscard]] QString Devices() const { return m_dir.filePath("bus/usb/devices"); }

  // A hub is a device whose bDeviceClass is overwritten with hub class 09 and whose maxchild holds
  // the port count; for example, 4 ports gives "4\n".
  void AddHub(const QString& name, int ports, std::uint16_t vid = 0x1d6b) {
    AddDevice(name, vid, 0x0002, 0, 0, 0);
    Write(name, "bDeviceClass", "09\n");
    Write(name, "maxchild", QByteArray::number(ports) + "\n");
  }

  // The 18-byte device descriptor follows the USB layout: length 18, type 1, vendor at bytes 8–9
  // and product at 10–11 in little-endian order, and string indexes at 14–16. For example, vid
  // 0x1234 stores 0x34 then 0x12. The text files are written only when their values are given, so
  // tests can leave them absent.
  void AddDevice(const QString& name, std::uint16_t vid, std::uint16_t pid, std::uint8_t iManufacturer,
                 std::uint8_t iProduct, std::uint8_t iSerial, std::optional<QByteArray> manufacturer = {},
                 std::optional<QByteArray> product = {}, std::optional<QByteArray> serial = {}) {
    QDir().mkpath(Devices() + "/" + name);
    QByteArray d(18, '\0');
    d[0] = 18;
    d[1] = 1;
    d[8] = static_cast<char>(vid & 0xFF);
    d[9] = static_cast<char>(vid >> 8);
    d[10] = static_cast<char>(pid & 0xFF);
    d[11] = static_cast<char>(pid >> 8);
    d[14] = static_cast<char>(iManufacturer);
    d[15] = static_cast<char>(iProduct);
    d[16] = static_cast<char>(iSerial);
    // The real file goes on with the configuration descriptors.
    Write(name, "descriptors", d + QByteArray::fromHex("09023200010100c032"));
    Write(name, "bDeviceClass", "00\n");
    if (manufacturer) Write(name, "manufacturer", *manufacturer + "\n");
    if (product) Write(name, "product", *product + "\n");
    if (serial) Write(name, "serial", *serial + "\n");
  }

  // The device folder must already exist. Because ASSERT_TRUE sits inside this helper, a failed
  // open ends only this call, not the calling test.
  void Write(const QString& device, const QString& file, const QByteArray& bytes) {
    QFile f(Devices() + "/" + device + "/" + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A usb.ids database naming the vendor and one of its products.
  [[nodiscard]] QString Ids() {
    // The vendor line prints settings::TargetVendorId as four lowercase hex digits, so the
    // database names the build's target vendor. A second vendor with the same product id 0300
    // checks that the lookup keys on the vendor as well, and the interface and class lines must be
    // skipped.
    const QString path = m_dir.filePath("usb.ids");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "# test database\n"
        "1d6b  Linux Foundation\n"
        "\t0002  2.0 root hub\n" +
        QString::asprintf("%04x  Durorir Corporation\n", settings::TargetVendorId).toLatin1() +
        "\t0300  Durorir Scanner v300\n"
        "\t\t00 interface line\n"
        "ffee  Someone Else\n"
        "\t0300  Not this one\n"
        "C 00  (Defined at Interface level)\n");
    return path;
  }

 private:
  // Owns the whole tree, which is deleted with the object.
  QTemporaryDir m_dir;
};

}  // namespace ridor::test
