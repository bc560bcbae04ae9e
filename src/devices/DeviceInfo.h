#pragma once

#include "platform/FixedText.h"

#include <QString>

#include <cstdint>
#include <type_traits>

namespace ridor {

// How a device is attached.
enum ConnectTypes : std::uint8_t {
  ConnectUsb = 0,
  ConnectNetworkScanner = 1,
  ConnectNetworkPrinter = 2,
};

// One device, found by a search or given on the command line. A plain value
// record of fixed size: it is copied by value wherever it travels (between
// threads, into catalogue items, to the installer) and owns nothing through a
// pointer. A new record is all zeros. Texts longer than a field are cut to fit.
struct DeviceInfo {
  FixedText<5> VID;      // USB vendor ID, four uppercase hex digits
  FixedText<5> PID;      // USB product ID, four uppercase hex digits
  FixedText<64> Vendor;  // maker name
  FixedText<64> Model;   // catalogue key and printer queue name
  FixedText<128> SN;     // serial number
  std::uint8_t ConnectType = ConnectUsb;
  FixedText<16> IP;         // dotted IPv4 address of a network device
  FixedText<260> JsonPath;  // this model's cached catalogue, once fetched

  void clear() { *this = DeviceInfo{}; }
};

static_assert(std::is_trivially_copyable_v<DeviceInfo>);

// A text a device sent (USB string, scanner or printer reply, SNMP value, mDNS
// TXT value) as it may be stored in a record: every control character (C0
// U+0000-U+001F, DEL U+007F and C1 U+0080-U+009F) becomes a blank. Device
// texts travel into log lines, queue descriptions and the spooler's own
// configuration files, where a line break would start a new entry; every
// source runs its texts through here before they reach a DeviceInfo.
QString DeviceText(QString text);

// Removes blanks at both ends of the record's Model.
void TrimModel(DeviceInfo& device);

// text without the blanks (U+0020 only) at both ends.
QString TrimBlanks(const QString& text);

// The device list row for a record: "Vendor Model" with icon 0 (USB), or
// "Vendor Model (IP)" with icon 1 (network).
QString DeviceRowText(const DeviceInfo& device, int* iconIndex);

// The admission log line "CSelectScannerDlg - Add devInfo: [ .. ], ..."
// followed by an empty entry. The USB search writes its variant with a blank
// before the last comma.
void LogAddDevInfo(const DeviceInfo& device, bool usbForm);

}  // namespace ridor
