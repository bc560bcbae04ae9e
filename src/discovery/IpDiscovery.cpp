/*
 * Finds the vendor's network scanners and printers over UDP. The full search broadcasts the
 * scanner query from every local IPv4 address and admits each matching fixed-length reply to the
 * DeviceList for pre-fetch. The typed-address search sends the scanner query to one host. Only
 * when that finds nothing and a local address exists does it send the printer query, confirming a
 * printer's vendor by SNMP, fetching catalogues inline and posting the last match to the dialog.
 * Both paths share LocalAddresses, OpenBoundSocket, Send and ReadReplies, whose deadline bounds
 * reading on each socket.
 */
#include "discovery/IpDiscovery.h"

#include "devices/DeviceList.h"
#include "discovery/AsciiText.h"
#include "discovery/ScannerProtocol.h"
#include "platform/LocalAddresses.h"
#include "platform/UdpSocket.h"
#include "shell/DialogPort.h"
#include "shell/Log.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <vector>

namespace ridor {

namespace {

// One buffer of this size is reused for every datagram a socket receives.
constexpr std::size_t kReceiveBufferSize = 4096;
// Queried once per printer in PrinterIsVendors; only an octet-string reply is considered.
const char* const kPrinterVendorOid = ".1.3.6.1.2.1.43.9.2.1.8.1.1";

// The local IPv4 addresses both methods send from: those of the up,
// non-loopback interfaces, in interface order. Nothing when there are none.
std::optional<std::vector<QString>> LocalAddresses() {
  LogText(QStringLiteral("CSelectScannerDlg - gethostname()"));
  LogF("CSelectScannerDlg - hostname = %s", LocalHostName());
  LogText(QStringLiteral("CSelectScannerDlg - gethostbyname()"));
  std::vector<QString> addresses = LocalIPv4Addresses();
  // An empty list ends both searches: the broadcast returns false and the typed search sets
  // noAddresses.
  if (addresses.empty()) {
    LogText(QStringLiteral("CSelectScannerDlg - gethostbyname(hostname) is NULL"));
    return std::nullopt;
  }
  return addresses;
}

// Reads replies on socket until a wait of the reply wait brings nothing or
// the reply deadline has passed, handing each datagram to handle. Returns
// false when the wait itself failed.
template <typename Handler>
bool ReadReplies(UdpSocket& socket, const IpDiscoveryOptions& options, Handler&& handle) {
  std::vector<std::uint8_t> buffer(kReceiveBufferSize, 0);
  QElapsedTimer reading;
  reading.start();
  const auto deadlineReached = [&options] {
    LogF("CSelectScannerDlg - reading stopped at the deadline of %d ms", options.replyDeadlineMs);
    return true;
  };
  for (;;) {
    // Worked case with a 2000 ms wait and a 10000 ms deadline: a device answering every second
    // keeps every wait from running out, so only the deadline ends reading, at 10 s.
    const qint64 left = options.replyDeadlineMs - reading.elapsed();
    if (left <= 0) {
      return deadlineReached();
    }
    LogText(QStringLiteral("CSelectScannerDlg - while(1) loop"));
    int error = 0;
    // When less than one reply wait remains, the wait is shortened so reading never overruns the
    // deadline; for example, 9500 ms elapsed leaves a 500 ms wait.
    const bool cut = left < options.replyWaitMs;
    const int result =
        UdpSocket::WaitReadable({&socket}, static_cast<int>(cut ? left : options.replyWaitMs), nullptr, &error);
    if (result < 0) {
      LogF("CSelectScannerDlg - select error: %s", UdpSocket::ErrorText(error));
      return false;
    }
    if (result == 0 && cut) {
      return deadlineReached();  // the wait was cut short by the deadline
    }
    // A full reply wait with no datagram means the senders have gone quiet; this is the usual,
    // successful end.
    if (result == 0) {
      LogText(QStringLiteral("CSelectScannerDlg - result == 0, break loop..."));
      LogText(QString());
      return true;
    }
    QString sender;
    const long n = socket.Receive(buffer.data(), buffer.size(), &sender, nullptr);
    LogF("CSelectScannerDlg - receive response from: %s, ret = %d", sender, static_cast<int>(n));
    // A failed receive (negative n) is dropped and the loop waits again; an empty datagram still
    // reaches handle.
    if (n >= 0) {
      handle(buffer.data(), static_cast<std::size_t>(n));
    }
  }
}

// Logs a scanner reply and, for a fixed-length reply of the vendor, gives
// its record.
std::optional<DeviceInfo> HandleScannerReply(const std::uint8_t* data, std::size_t size) {
  // The form decides the outcome: only the fixed-length form is parsed, so JSON and unknown
  // replies are logged and never listed.
  switch (ScannerReplyFormOf(data, size)) {
    case ScannerReplyForm::Json:
      LogText(QStringLiteral("CSelectScannerDlg - response with json"));
      return std::nullopt;
    case ScannerReplyForm::Other:
      LogText(QStringLiteral("CSelectScannerDlg - response is not what we want"));
      LogText(QString());
      return std::nullopt;
    case ScannerReplyForm::FixedLength:
      break;
  }
  const ScannerReply reply = ParseScannerReply(data, size);
  LogText(QStringLiteral("CSelectScannerDlg - response with fixed length format"));
  LogText(QStringLiteral("CSelectScannerDlg - device info:"));
  LogF("CSelectScannerDlg - ip: %d.%d.%d.%d", reply.ip[0], reply.ip[1], reply.ip[2], reply.ip[3]);
  LogF("CSelectScannerDlg - device name: %s", reply.deviceName);
  LogF("CSelectScannerDlg - mac: %02X.%02X.%02X.%02X.%02X.%02X", reply.mac[0], reply.mac[1], reply.mac[2], reply.mac[3],
       reply.mac[4], reply.mac[5]);
  LogF("CSelectScannerDlg - vendorname: %s", reply.vendorName);
  LogF("CSelectScannerDlg - productname: %s", reply.productName);
  LogF("CSelectScannerDlg - serialno: %s", reply.serialNo);
  LogF("CSelectScannerDlg - vid: Ox%04x", static_cast<unsigned>(reply.vid));
  LogF("CSelectScannerDlg - pid: Ox%04x", static_cast<unsigned>(reply.pid));
  LogF("CSelectScannerDlg - scsiport: %d", static_cast<int>(reply.scsiPort));
  LogText(QString());
  // Replies carrying any other vendor id are parsed and logged, then dropped here.
  if (reply.vid != settings::TargetVendorId) {
    return std::nullopt;
  }
  DeviceInfo device;
  // IDs are written as four upper-case hex digits, for example 0x1a2b becomes "1A2B", the text
  // FindByVidPid compares without regard to case.
  device.VID.set(QString::asprintf("%04X", reply.vid));
  device.PID.set(QString::asprintf("%04X", reply.pid));
  device.SN.set(reply.serialNo);
  device.Vendor.set(QStringLiteral("Durorir"));
  // The model passes through TrimBlanks before it is stored, and Admissible later compares it as
  // text with models already listed.
  device.Model.set(TrimBlanks(reply.productName));
  device.IP.set(QString::asprintf("%d.%d.%d.%d", reply.ip[0], reply.ip[1], reply.ip[2], reply.ip[3]));
  device.ConnectType = ConnectNetworkScanner;
  return device;
}

// Opens a UDP socket bound to local:port; logs and gives nothing on failure.
std::optional<UdpSocket> OpenBoundSocket(const QString& local, std::uint16_t port) {
  UdpSocket socket;
  // Both failures are only logged; the caller decides whether one local address failing ends the
  // search.
  if (!socket.Open(AddressFamily::IPv4)) {
    LogF("CSelectScannerDlg - Error occurred in socket(): %s", UdpSocket::ErrorText(socket.LastError()));
    return std::nullopt;
  }
  if (!socket.Bind(local, port)) {
    LogF("CSelectScannerDlg - bind error: %s", UdpSocket::ErrorText(socket.LastError()));
    return std::nullopt;
  }
  return socket;
}

bool Send(UdpSocket& socket, const QString& host, std::uint16_t port, const QByteArray& datagram) {
  if (!socket.SendTo(host, port, datagram.constData(), static_cast<std::size_t>(datagram.size()))) {
    LogF("CSelectScannerDlg - Error occurred in sendto(): %s", UdpSocket::ErrorText(socket.LastError()));
    return false;
  }
  return true;
}

// Skipped for a record without a model or when no fetch callback was given. A failed fetch leaves
// JsonPath unset but keeps the record.
void FetchCatalogue(const SearchDeviceByIpParams& params, DeviceInfo& device) {
  if (device.Model.empty() || !params.fetchCatalogue) {
    return;
  }
  QString path;
  if (params.fetchCatalogue(device.Model.str(), &path)) {
    device.JsonPath.set(path);
  }
}

// Sends query to the typed address on port from every local IPv4 address in
// turn and hands each reply that arrives within the wait to handle. False when
// the machine has no local address at all.
template <typename Handler>
bool AskFromEachLocalAddress(const SearchDeviceByIpParams& params, std::uint16_t port, const QByteArray& query,
                             Handler&& handle) {
  const auto addresses = LocalAddresses();
  if (!addresses) {
    return false;
  }
  // Each local address gets its own socket bound to the query port; a failure to open, bind or
  // send skips only that address.
  for (const QString& local : *addresses) {
    LogF("CSelectScannerDlg - Local host IP: %s", local);
    std::optional<UdpSocket> socket = OpenBoundSocket(local, port);
    if (!socket || !Send(*socket, params.strIPAddr, port, query)) {
      continue;
    }
    // The result of the wait is not checked here, unlike in the broadcast search.
    ReadReplies(*socket, params.options, handle);
  }
  return true;
}

// *noAddresses tells that the machine has no local IPv4 address, which ends
// the whole search at the typed address.
std::optional<DeviceInfo> ScannerMethod(const SearchDeviceByIpParams& params, bool* noAddresses) {
  LogText(QStringLiteral("CSelectScannerDlg - try network scanner method"));
  std::optional<DeviceInfo> found;
  const bool asked =
      AskFromEachLocalAddress(params, kScannerPort, ScannerQuery(), [&](const std::uint8_t* data, std::size_t size) {
        if (std::optional<DeviceInfo> device = HandleScannerReply(data, size)) {
          FetchCatalogue(params, *device);
          found = *device;  // a later matching reply replaces the record
        }
      });
  // Only a missing local address is reported; socket failures on single addresses are not.
  if (!asked) {
    *noAddresses = true;
  }
  return found;
}

// The SNMP vendor check of a printer at ip: true when the Printer MIB's
// vendor text of output 1 names the vendor.
bool PrinterIsVendors(const QString& ip, const SnmpSettings& snmp) {
  SnmpSession session;
  if (!session.Open(ip, snmp)) {
    return false;
  }
  QByteArray value;
  if (session.Get(QString::fromLatin1(kPrinterVendorOid), &value) != SnmpSession::GetResult::OctetString) {
    return false;
  }
  // The value is cut at its first NUL byte, so any text after an embedded terminator is ignored.
  const qsizetype zero = value.indexOf('\0');
  if (zero >= 0) {
    value.truncate(zero);
  }
  const QString text = DeviceText(QString::fromUtf8(value));
  LogF("CSelectScannerDlg - snmpVarList.list[0].value.asnValue.string.stream: %s", text);
  // A substring match after ASCII upper-casing, so the vendor's name in any case, anywhere in the
  // text, passes.
  return UpperAscii(text).contains(QStringLiteral("DURORIR"));
}

std::optional<DeviceInfo> PrinterMethod(const SearchDeviceByIpParams& params) {
  LogText(QStringLiteral("CSelectScannerDlg - try network printer method"));
  std::optional<DeviceInfo> found;
  AskFromEachLocalAddress(params, kPrinterPort, PrinterQuery(), [&](const std::uint8_t* data, std::size_t size) {
    const PrinterReply reply = ParsePrinterReply(data, size);
    LogText(QStringLiteral("CSelectScannerDlg - device info:"));
    LogF("CSelectScannerDlg - IP: %s", reply.ip);
    LogF("CSelectScannerDlg - HostName: %s", reply.hostName);
    LogF("CSelectScannerDlg - ModelName: %s", reply.modelName);
    LogText(QString());
    // A reply without an address cannot be checked by SNMP and is skipped.
    if (reply.ip.isEmpty() || !PrinterIsVendors(reply.ip, params.options.snmp)) {
      return;
    }
    DeviceInfo device;
    device.VID.set(QString::asprintf("%04X", settings::TargetVendorId));
    device.Vendor.set(QStringLiteral("Durorir"));
    device.Model.set(TrimBlanks(reply.modelName));
    device.IP.set(reply.ip);
    device.ConnectType = ConnectNetworkPrinter;
    FetchCatalogue(params, device);
    // As in the scanner method, the last matching reply replaces any earlier one.
    found = device;
  });
  return found;
}

}  // namespace

// Unlike AskFromEachLocalAddress, any socket failure on any address returns false at once, leaving
// later addresses unasked; the caller then stops before mDNS.
bool SearchNetworkScannersByBroadcast(DeviceList& list, const IpDiscoveryOptions& options) {
  const auto addresses = LocalAddresses();
  if (!addresses) {
    return false;
  }
  for (const QString& local : *addresses) {
    LogF("CSelectScannerDlg - Local host IP: %s", local);
    std::optional<UdpSocket> socket = OpenBoundSocket(local, kScannerPort);
    if (!socket) {
      return false;
    }
    if (!socket->SetBroadcast()) {
      LogF("CSelectScannerDlg - setsockopt error: %s", UdpSocket::ErrorText(socket->LastError()));
      return false;
    }
    // Sent to the limited broadcast address, so the query reaches only the local segment of each
    // interface.
    if (!Send(*socket, QStringLiteral("255.255.255.255"), kScannerPort, ScannerQuery())) {
      return false;
    }
    const bool waited = ReadReplies(*socket, options, [&](const std::uint8_t* data, std::size_t size) {
      if (std::optional<DeviceInfo> device = HandleScannerReply(data, size)) {
        LogAddDevInfo(*device, false);
        // Only records with a model are admitted; AdmitForPrefetch still refuses a repeat of an
        // address and model already listed.
        if (!device->Model.empty()) {
          list.AdmitForPrefetch(*device);
        }
      }
    });
    if (!waited) {
      return false;
    }
  }
  return true;
}

void SearchDeviceByIPThreadProc(const SearchDeviceByIpParams& params) {
  LogRoutineIn("CSelectScannerDlg - ", "SearchDeviceByIPThreadProc");
  LogF("CSelectScannerDlg - IP: %s", params.strIPAddr);

  std::optional<DeviceInfo> found;
  // An address already listed is not searched again; the dialog still gets its WM_APP+2, with a
  // null payload.
  if (params.list != nullptr && params.list->FindByAddress(params.strIPAddr)) {
    LogText(QStringLiteral("CSelectScannerDlg - The IP already exists"));
  } else {
    bool noAddresses = false;
    found = ScannerMethod(params, &noAddresses);
    // The printer method runs only when the scanner method found nothing and there was a local
    // address to send from.
    if (!found && !noAddresses) {
      found = PrinterMethod(params);
    }
  }

  // A null shared_ptr in the payload tells the dialog that nothing was found.
  std::shared_ptr<DeviceInfo> payload;
  if (found) {
    payload = std::make_shared<DeviceInfo>(*found);
  }
  if (params.dialog != nullptr) {
    params.dialog->PostAppMessage(2, std::any(payload));
  }
  LogRoutineOut("CSelectScannerDlg - ", "SearchDeviceByIPThreadProc");
}

}  // namespace ridor
