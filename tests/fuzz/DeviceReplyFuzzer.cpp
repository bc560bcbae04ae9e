// Arbitrary datagrams as replies to the scanner query and to the printer
// query, read the way the address search reads them: the reply's form, its
// fields, and the device record made from them.
#include "FuzzInput.h"

#include "devices/DeviceInfo.h"
#include "discovery/ScannerProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  if (ridor::ScannerReplyFormOf(data, size) == ridor::ScannerReplyForm::FixedLength) {
    const ridor::ScannerReply reply = ridor::ParseScannerReply(data, size);
    ridor::DeviceInfo device;
    device.PID.set(QString::asprintf("%04X", reply.pid));
    device.SN.set(reply.serialNo);
    device.Model.set(ridor::TrimBlanks(reply.productName));
    device.IP.set(QString::asprintf("%d.%d.%d.%d", reply.ip[0], reply.ip[1], reply.ip[2], reply.ip[3]));
    (void)reply.deviceName.toUtf8();
    (void)reply.vendorName.toUtf8();
  }
  const ridor::PrinterReply printer = ridor::ParsePrinterReply(data, size);
  ridor::DeviceInfo device;
  device.Model.set(ridor::TrimBlanks(printer.modelName));
  device.IP.set(printer.ip);
  (void)printer.hostName.toUtf8();
  return 0;
}
