#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ridor {

// The parts of a USB device descriptor the device search reads.
struct UsbDeviceDescriptor {
  std::uint16_t idVendor = 0;
  std::uint16_t idProduct = 0;
  std::uint8_t iManufacturer = 0;
  std::uint8_t iProduct = 0;
  std::uint8_t iSerialNumber = 0;
};

// A USB device the system knows of, with its instance ID
// "USB\VID_xxxx&PID_xxxx\<serial or the system's own name>".
struct UsbPresentDevice {
  QString instanceId;
  std::uint16_t idVendor = 0;
  std::uint16_t idProduct = 0;
};

// Where the USB view comes from. On Linux: the sysfs tree below sysRoot
// ("/sys" in production, a fake tree in tests) and the usb.ids database.
struct UsbHostPaths {
  QString sysRoot = QStringLiteral("/sys");
  QString idsFile = QStringLiteral("/usr/share/misc/usb.ids");
};

// The machine's USB hubs, their ports and the devices on them, as the device
// search walks them. Used on the device-search worker only; no state but the
// last error number.
class UsbHost {
 public:
  explicit UsbHost(UsbHostPaths paths = {});

  // Every hub of the machine (root hubs and external hubs alike), by a path
  // that names it; nothing when the USB view cannot be read.
  [[nodiscard]] std::optional<std::vector<QString>> Hubs() const;
  // Number of downstream ports of a hub; nothing when it cannot be read.
  [[nodiscard]] std::optional<int> PortCount(const QString& hub) const;
  // The descriptor of the device connected to port (from 1) of hub; nothing
  // when no device is connected there or the descriptor cannot be read.
  [[nodiscard]] std::optional<UsbDeviceDescriptor> PortDevice(const QString& hub, int port) const;
  // String descriptor index of the device on that port (language 0x0409);
  // nothing when it cannot be read. Sets LastError().
  std::optional<QString> ReadString(const QString& hub, int port, std::uint8_t index);
  // Every USB device present, hubs included.
  [[nodiscard]] std::optional<std::vector<UsbPresentDevice>> PresentDevices() const;
  // The system's description of a vendor/product pair (the product's name in
  // the USB ID database); empty when unknown.
  [[nodiscard]] QString DeviceDescription(std::uint16_t idVendor, std::uint16_t idProduct) const;

  // The system's error number of the last failed string read, 0 after a
  // successful one.
  [[nodiscard]] int LastError() const { return m_lastError; }

 private:
  UsbHostPaths m_paths;
  int m_lastError = 0;
};

}  // namespace ridor
