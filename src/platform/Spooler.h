#pragma once

#include "platform/FixedText.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ridor {

// Error numbers of the spooler operations. They are the numbers the Windows
// spooler reports for the same conditions, so the install worker's failure
// lines read the same on every platform. A request the print server refused
// for another reason carries the server's own status code instead (on Linux
// the IPP status, 0x0400 and up).
namespace spooler_error {
constexpr std::uint32_t kNotSupported = 50;         // unknown transceive command
constexpr std::uint32_t kInvalidParameter = 87;     // malformed record, host or port number
constexpr std::uint32_t kInsufficientBuffer = 122;  // output record too small
constexpr std::uint32_t kAlreadyExists = 183;       // a port of that name exists
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kServerUnavailable = 1722;  // the print server cannot be reached
constexpr std::uint32_t kUnknownPort = 1796;
constexpr std::uint32_t kUnknownPrinterDriver = 1797;  // driver not installed
constexpr std::uint32_t kInvalidPrinterName = 1801;
constexpr std::uint32_t kPrinterAlreadyExists = 1802;
}  // namespace spooler_error

// The monitor of raw TCP/IP ports, as OpenPrinter(",XcvMonitor ...") names it.
inline constexpr char kStandardTcpIpMonitor[] = "Standard TCP/IP Port";

// One enumerated port (level 2): the install worker reads its name and monitor.
struct PortInfo2 {
  QString pPortName;
  QString pMonitorName;
  QString pDescription;
  std::uint32_t fPortType = 0;
};

// Input of "GetConfigInfo".
struct ConfigInfoData1 {
  std::uint8_t Reserved[128] = {};
  std::uint32_t dwVersion = 0;
};
static_assert(sizeof(ConfigInfoData1) == 132);

// Configuration of a Standard TCP/IP port: output of "GetConfigInfo", input of
// "ConfigPort" and "AddPort". Laid out as the port monitor publishes it.
struct PortData1 {
  FixedText<64> sztPortName;
  std::uint32_t dwVersion = 0;
  std::uint32_t dwProtocol = 0;  // 1 raw TCP, 2 LPR
  std::uint32_t cbSize = 0;
  std::uint32_t dwReserved = 0;
  FixedText<49> sztHostAddress;
  FixedText<33> sztSNMPCommunity;
  std::uint32_t dwDoubleSpool = 0;
  FixedText<33> sztQueue;
  FixedText<16> sztIPAddress;
  std::uint8_t Reserved[540] = {};
  std::uint32_t dwPortNumber = 0;
  std::uint32_t dwSNMPEnabled = 0;
  std::uint32_t dwSNMPDevIndex = 0;
};
static_assert(sizeof(PortData1) == 964);

// A new print queue (level 2). Empty texts and zero numbers are "not given".
struct PrinterInfo2 {
  QString pServerName;
  QString pPrinterName;
  QString pShareName;
  QString pPortName;
  QString pDriverName;
  QString pComment;
  QString pLocation;
  QString pSepFile;
  QString pPrintProcessor;
  QString pDatatype;
  QString pParameters;
  std::uint32_t Attributes = 0;
  std::uint32_t Priority = 0;
  std::uint32_t DefaultPriority = 0;
  std::uint32_t StartTime = 0;
  std::uint32_t UntilTime = 0;
  std::uint32_t Status = 0;
  std::uint32_t cJobs = 0;
  std::uint32_t AveragePPM = 0;
};

// A handle from OpenPrinter; 0 is none.
using SpoolerHandle = std::uint32_t;

// The machine's print spooler, reduced to what the network printer set-up
// needs: ports of the Standard TCP/IP monitor, configured through transceive
// calls, and print queues on them. Every failing call sets *error to one of
// the numbers above. No text with a control character (C0, DEL, C1) is ever
// handed to the print server: such a call fails with InvalidParameter and
// changes nothing.
//
// One object is used by one thread at a time (the install worker); it is
// created by whoever starts that worker and handed to it.
class Spooler {
 public:
  virtual ~Spooler() = default;

  // All ports (level 2), with the size in bytes the records and their texts
  // take. False when the spooler cannot be reached (the list is then empty).
  virtual bool EnumPorts(std::vector<PortInfo2>* ports, std::uint32_t* cbNeeded, std::uint32_t* error) = 0;

  // Opens a transceive handle: ",XcvPort <port name>" for one port (name
  // compared without regard to case) or ",XcvMonitor Standard TCP/IP Port".
  virtual bool OpenPrinter(const QString& name, SpoolerHandle* handle, std::uint32_t* error) = 0;

  // Transceive commands: "GetConfigInfo" (port handle; ConfigInfoData1 in,
  // PortData1 out), "ConfigPort" (port handle; PortData1 in) and "AddPort"
  // (monitor handle; PortData1 in). *needed gets the output size the command
  // needs.
  virtual bool XcvData(SpoolerHandle handle, const QString& command, const void* input, std::uint32_t inputSize,
                       void* output, std::uint32_t outputSize, std::uint32_t* needed, std::uint32_t* error) = 0;

  virtual void ClosePrinter(SpoolerHandle handle) = 0;

  // Creates a queue; fails when a queue of that name exists (which is left
  // untouched), when the port or the driver is unknown.
  virtual bool AddPrinter(const PrinterInfo2& info, std::uint32_t* error) = 0;
};

// Where the print server is. An empty host means the machine's own spooler.
struct SpoolerServer {
  QString host;  // name or address; on Linux also the path of a local socket
  int port = 0;  // 0: the default port
};

// The name under which the spooler keeps a queue created as printerName. CUPS
// refuses blanks and some other characters in queue names (and more than 127
// bytes): every character other than an ASCII letter, digit or one of
// "-_.()+,:@~" becomes "_", so "V100 Printer (Network)" is kept as
// "V100_Printer_(Network)". The full name goes into the queue's description.
QString SpoolerQueueName(const QString& printerName);

// The platform's spooler, talking to the given server.
std::unique_ptr<Spooler> CreateSpooler(const SpoolerServer& server = {});

}  // namespace ridor
