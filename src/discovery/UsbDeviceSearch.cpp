/*
 * Walks every hub and each of its ports, and logs each connected device's IDs and string
 * descriptors. HandlePort fills a DeviceInfo only for a device with the target vendor ID whose
 * VID/PID is not yet in the list. Its model comes from the product string, or, when that read
 * fails, from the system's device description via ModelFromDeviceDescription. Only a target record
 * with a non-empty model is admitted to the list.
 */
#include "discovery/UsbDeviceSearch.h"

#include "devices/DeviceList.h"
#include "discovery/AsciiText.h"
#include "platform/UsbHost.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"

namespace ridor {

namespace {

// String descriptor index of the device at port, its control characters made
// blanks (DeviceText): a device chooses its strings freely.
std::optional<QString> ReadDeviceString(UsbHost& usb, const QString& hub, int port, std::uint8_t index) {
  // Absent when the read fails; only a string that was read gets cleaned.
  std::optional<QString> text = usb.ReadString(hub, port, index);
  if (text) {
    *text = DeviceText(*text);
  }
  return text;
}

// The device's model from the system's description of the device whose
// instance ID names the same vendor and product as the port's device.
// Empty when no present device matches.
QString ModelFromDeviceDescription(const UsbHost& usb, const UsbDeviceDescriptor& port) {
  // With a vendor ID of 0x1234 this is "USB\VID_1234", 12 characters, compared against the first
  // 12 of each instance ID without regard to case.
  const QString prefix = QString::asprintf("USB\\VID_%04X", settings::TargetVendorId);
  const auto devices = usb.PresentDevices();
  if (!devices) {
    return {};
  }
  for (const UsbPresentDevice& device : *devices) {
    const QString& id = device.instanceId;
    LogF("CSelectScannerDlg - %s", id);
    if (id.left(12).compare(prefix, Qt::CaseInsensitive) != 0) {
      continue;
    }
    // In an ID shaped USB\VID_vvvv&PID_pppp, characters 8-11 hold the vendor digits and 17-20 the
    // product digits.
    const QString vid = id.mid(8, 4);
    const QString pid = id.mid(17, 4);
    LogF("CSelectScannerDlg - strTempVid = 0x%s, strTempPid = 0x%s", vid, pid);
    bool vidOk = false;
    bool pidOk = false;
    const uint vidValue = vid.toUInt(&vidOk, 16);
    const uint pidValue = pid.toUInt(&pidOk, 16);
    // Both parts must parse as hex and equal the port device's IDs; the first such entry wins.
    if (vidOk && pidOk && vidValue == port.idVendor && pidValue == port.idProduct) {
      // The description buffer holds 64 characters with its terminator.
      QString model = DeviceText(usb.DeviceDescription(device.idVendor, device.idProduct)).left(63);
      LogF("CSelectScannerDlg - Product = %s", model);
      return model;
    }
  }
  return {};
}

void HandlePort(UsbHost& usb, DeviceList& list, const QString& hub, int port, const UsbDeviceDescriptor& d) {
  // The strings are read and logged for every device, but record is filled only when target is
  // set.
  bool target = false;
  DeviceInfo record;

  if (d.idVendor == settings::TargetVendorId) {
    LogF("CSelectScannerDlg - Target VID (0x%04X) found", static_cast<unsigned>(settings::TargetVendorId));
    const QString vid = QString::asprintf("%04X", d.idVendor);
    const QString pid = QString::asprintf("%04X", d.idProduct);
    // The list is searched by 4-digit upper-case hex text, so 0x4a2 becomes "04A2".
    if (list.FindByVidPid(vid, pid)) {
      LogText(QStringLiteral("CSelectScannerDlg - already in the list"));
    } else {
      target = true;
      record.clear();
      record.VID.set(vid);
      record.PID.set(pid);
    }
  }

  if (d.iManufacturer != 0) {
    if (const auto text = ReadDeviceString(usb, hub, port, d.iManufacturer)) {
      LogF("CSelectScannerDlg - Manufacturer = %s", *text);
    }
  }
  if (target) {
    // Vendor is this fixed name, whatever the manufacturer string says.
    record.Vendor.set(QStringLiteral("Durorir"));
  }

  if (d.iProduct != 0) {
    if (const auto text = ReadDeviceString(usb, hub, port, d.iProduct)) {
      LogF("CSelectScannerDlg - Product = %s", *text);
      if (target) {
        // Upper-cased, and the first "DURORIR " (8 characters with the blank) removed: "Durorir
        // X100" gives "X100".
        QString model = UpperAscii(*text);
        const qsizetype at = model.indexOf(QStringLiteral("DURORIR "));
        if (at >= 0) {
          model.remove(at, 8);
        }
        record.Model.set(model);
      }
    } else if (target) {
      LogText(QStringLiteral("CSelectScannerDlg - Failed to get model name, use another method"));
      // May still be empty when no present device matches.
      record.Model.set(ModelFromDeviceDescription(usb, d));
    }
    // Logged whenever the device has a product string index, whether the read succeeded or not.
    LogF("CSelectScannerDlg - GetLastError = %d", usb.LastError());
  }

  if (d.iSerialNumber != 0) {
    if (const auto text = ReadDeviceString(usb, hub, port, d.iSerialNumber)) {
      LogF("CSelectScannerDlg - SN = %s", *text);
      if (target) {
        record.SN.set(*text);
      }
    }
  }

  // Devices of other vendors and ones already listed end here, logged only.
  if (!target) {
    return;
  }
  TrimModel(record);
  record.ConnectType = ConnectUsb;
  LogAddDevInfo(record, true);
  // A target device with no model found is logged but not admitted.
  if (!record.Model.empty()) {
    list.AdmitForPrefetch(record);
  }
}

}  // namespace

void GetUsbDevices(UsbHost& usb, DeviceList& list) {
  const auto hubs = usb.Hubs();
  if (!hubs) {
    return;
  }
  for (const QString& hub : *hubs) {
    LogF("CSelectScannerDlg - USB hub : %s", hub);
    const std::optional<int> ports = usb.PortCount(hub);
    if (!ports) {
      continue;
    }
    LogF("CSelectScannerDlg - Hub has %d ports", *ports);
    // Port numbers run from 1 through the hub's count.
    for (int port = 1; port <= *ports; ++port) {
      const std::optional<UsbDeviceDescriptor> device = usb.PortDevice(hub, port);
      if (!device) {
        continue;
      }
      LogF("CSelectScannerDlg - Port<%d> is connected", port);
      LogF("CSelectScannerDlg - VID = 0x%04X , PID = 0x%04X", static_cast<unsigned>(device->idVendor),
           static_cast<unsigned>(device->idProduct));
      HandlePort(usb, list, hub, port, *device);
    }
  }
}

}  // namespace ridor
