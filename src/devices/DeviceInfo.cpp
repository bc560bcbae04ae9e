/*
 * Cleans and formats device records. It blanks out control characters in device texts, trims
 * blanks around the model, builds a record's list row text and icon index, and writes the log line
 * for an added device. None of the functions keep state.
 */
#include "devices/DeviceInfo.h"

#include "shell/Log.h"

namespace ridor {

QString DeviceText(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    // For example, "A\r\nB" becomes "A  B", with one blank for each control character.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
      c = u' ';
    }
  }
  return text;
}

void TrimModel(DeviceInfo& device) { device.Model.set(TrimBlanks(device.Model.str())); }

QString TrimBlanks(const QString& model) {
  qsizetype begin = 0;
  qsizetype end = model.size();
  // Only U+0020 counts as a blank, so tabs stay. An all-blank model comes out empty, because begin
  // meets end.
  while (begin < end && model.at(begin) == u' ') {
    ++begin;
  }
  while (end > begin && model.at(end - 1) == u' ') {
    --end;
  }
  return model.mid(begin, end - begin);
}

QString DeviceRowText(const DeviceInfo& device, int* iconIndex) {
  // Any other connect type, including both network kinds, gets the address form and icon 1.
  if (device.ConnectType == ConnectUsb) {
    if (iconIndex != nullptr) {
      *iconIndex = 0;
    }
    return Format("%s %s", device.Vendor.str(), device.Model.str());
  }
  if (iconIndex != nullptr) {
    *iconIndex = 1;
  }
  return Format("%s %s (%s)", device.Vendor.str(), device.Model.str(), device.IP.str());
}

void LogAddDevInfo(const DeviceInfo& device, bool usbForm) {
  // The USB form has a blank before its last comma.
  if (usbForm) {
    LogF("CSelectScannerDlg - Add devInfo: [ %s ], [ %s ], [ %s ], [ %s ], [ %s ], [ %d ] , [ %s ]", device.VID.str(),
         device.PID.str(), device.Vendor.str(), device.Model.str(), device.SN.str(),
         static_cast<int>(device.ConnectType), device.IP.str());
  } else {
    LogF("CSelectScannerDlg - Add devInfo: [ %s ], [ %s ], [ %s ], [ %s ], [ %s ], [ %d ], [ %s ]", device.VID.str(),
         device.PID.str(), device.Vendor.str(), device.Model.str(), device.SN.str(),
         static_cast<int>(device.ConnectType), device.IP.str());
  }
  LogText(QString());
}

}  // namespace ridor
