#include "platform/Spooler.h"

#include <QStringList>

#include <cups/cups.h>

#include <arpa/inet.h>

#include <cstring>
#include <map>

// The spooler over CUPS, spoken to in IPP through libcups.
//
// A Standard TCP/IP port is what a CUPS queue sends its jobs to: the device
// URI socket://HOST:PORT (raw TCP). CUPS has no port objects, so the ports
// this layer lists are
//  - the ports recorded in this object: added by "AddPort" or reconfigured by
//    "ConfigPort", each with its full record; and
//  - one port "IP_<host>" per host of the queues whose device URI is a socket
//    URI and that belong to no recorded port.
// A queue belongs to a recorded port when its URI's host (without regard to
// case) and port number are the port's. Of a record CUPS holds only the host
// and the port number; protocol, SNMP settings, community and device index
// live in the recorded copy (a port made from a queue reports raw TCP, SNMP on,
// "public", index 1: what a new port gets).
namespace ridor {

namespace {

constexpr char kXcvPortPrefix[] = ",XcvPort ";
constexpr char kXcvMonitorPrefix[] = ",XcvMonitor ";
constexpr std::uint32_t kDefaultRawPort = 9100;
constexpr int kConnectTimeoutMs = 5000;

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Only dotted IPv4 text reaches a device URI: an address from the network
// must not be able to change what the URI says.
bool IsDottedIPv4(const QString& text) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) {
    return false;
  }
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith('0'))) {
      return false;
    }
    for (const QChar c : part) {
      if (c < '0' || c > '9') {
        return false;
      }
    }
    if (part.toInt() > 255) {
      return false;
    }
  }
  return true;
}

// True when text (UTF-8) holds a C0 control character, DEL or a C1 control
// character (U+0080-U+009F, 0xC2 0x80-0x9F in UTF-8).
bool HasControlCharacter(const char* text) {
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7F || (*p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F)) {
      return true;
    }
  }
  return false;
}

// cupsd keeps a queue's attributes in its own line-based configuration
// (printers.conf): a line break in a description or name becomes a line of
// its own there and, at cupsd's next start, a directive (a DeviceURI of the
// sender's choosing). Descriptions carry model names that devices on the
// network chose, so no value with a control character leaves this layer.
bool HasControlCharacter(ipp_t* request) {
  for (ipp_attribute_t* attr = ippFirstAttribute(request); attr != nullptr; attr = ippNextAttribute(request)) {
    for (int i = 0; i < ippGetCount(attr); ++i) {
      const char* value = ippGetString(attr, i, nullptr);
      if (value != nullptr && HasControlCharacter(value)) {
        return true;
      }
    }
  }
  return false;
}

QString SocketUri(const QString& host, std::uint32_t port) {
  return QStringLiteral("socket://%1:%2").arg(host).arg(port);
}

struct Queue {
  QString name;
  QString host;  // empty when the device URI is no socket URI
  std::uint32_t port = 0;
};

struct Port {
  QString name;
  QString host;
  std::uint32_t number = 0;
  int recorded = -1;  // index into the recorded ports, or -1 for a port made from queues
};

PortData1 NewPortRecord(const QString& name, const QString& host, std::uint32_t number) {
  PortData1 data;
  data.sztPortName = name;
  data.dwVersion = 1;
  data.dwProtocol = 1;
  data.cbSize = sizeof(PortData1);
  data.sztHostAddress = host;
  data.sztSNMPCommunity = QStringLiteral("public");
  data.dwPortNumber = number;
  data.dwSNMPEnabled = 1;
  data.dwSNMPDevIndex = 1;
  return data;
}

class CupsSpooler final : public Spooler {
 public:
  explicit CupsSpooler(const SpoolerServer& server) : m_server(server) {}

  bool EnumPorts(std::vector<PortInfo2>* ports, std::uint32_t* cbNeeded, std::uint32_t* error) override {
    ports->clear();
    *cbNeeded = 0;
    std::vector<Queue> queues;
    if (!ListQueues(&queues, error)) {
      return false;
    }
    for (const Port& port : PortsOf(queues)) {
      PortInfo2 info;
      info.pPortName = port.name;
      info.pMonitorName = QString::fromLatin1(kStandardTcpIpMonitor);
      info.pDescription = QStringLiteral("Standard TCP/IP Port");
      info.fPortType = 3;  // write and read
      // The size a level-2 record with its texts takes: four pointers and a
      // 32-bit word, then each text with its terminator in UTF-16.
      *cbNeeded += 20 + 2 * (info.pPortName.size() + info.pMonitorName.size() + info.pDescription.size() + 3);
      ports->push_back(info);
    }
    return true;
  }

  bool OpenPrinter(const QString& name, SpoolerHandle* handle, std::uint32_t* error) override {
    *handle = 0;
    std::vector<Queue> queues;
    if (!ListQueues(&queues, error)) {
      return false;
    }
    Target target;
    if (name.startsWith(QLatin1String(kXcvMonitorPrefix))) {
      if (name.mid(int(std::strlen(kXcvMonitorPrefix))) != QLatin1String(kStandardTcpIpMonitor)) {
        *error = spooler_error::kInvalidPrinterName;
        return false;
      }
      target.monitor = true;
    } else if (name.startsWith(QLatin1String(kXcvPortPrefix))) {
      const QString portName = name.mid(int(std::strlen(kXcvPortPrefix)));
      const std::vector<Port> ports = PortsOf(queues);
      const Port* port = FindPort(ports, portName);
      if (port == nullptr) {
        *error = spooler_error::kInvalidPrinterName;
        return false;
      }
      target.portName = port->name;
    } else {
      *error = spooler_error::kInvalidPrinterName;
      return false;
    }
    *handle = ++m_lastHandle;
    m_handles[*handle] = target;
    return true;
  }

  bool XcvData(SpoolerHandle handle, const QString& command, const void* input, std::uint32_t inputSize, void* output,
               std::uint32_t outputSize, std::uint32_t* needed, std::uint32_t* error) override {
    *needed = 0;
    const auto it = m_handles.find(handle);
    if (it == m_handles.end()) {
      *error = spooler_error::kInvalidHandle;
      return false;
    }
    const Target target = it->second;
    if (command == QLatin1String("GetConfigInfo") && !target.monitor) {
      *needed = sizeof(PortData1);
      return GetConfigInfo(target.portName, input, inputSize, output, outputSize, error);
    }
    if (command == QLatin1String("ConfigPort") && !target.monitor) {
      return ConfigPort(target.portName, input, inputSize, error);
    }
    if (command == QLatin1String("AddPort") && target.monitor) {
      return AddPort(input, inputSize, error);
    }
    *error = spooler_error::kNotSupported;
    return false;
  }

  void ClosePrinter(SpoolerHandle handle) override { m_handles.erase(handle); }

  bool AddPrinter(const PrinterInfo2& info, std::uint32_t* error) override {
    const QString queueName = SpoolerQueueName(info.pPrinterName);
    if (queueName.isEmpty()) {
      *error = spooler_error::kInvalidPrinterName;
      return false;
    }
    std::vector<Queue> queues;
    if (!ListQueues(&queues, error)) {
      return false;
    }
    // CUPS would modify an existing queue of that name (names compare without
    // regard to case there); a new queue must never touch an existing one.
    for (const Queue& queue : queues) {
      if (queue.name.compare(queueName, Qt::CaseInsensitive) == 0) {
        *error = spooler_error::kPrinterAlreadyExists;
        return false;
      }
    }
    const std::vector<Port> ports = PortsOf(queues);
    const Port* port = info.pPortName.isEmpty() ? nullptr : FindPort(ports, info.pPortName);
    if (port == nullptr) {
      *error = spooler_error::kUnknownPort;
      return false;
    }
    QByteArray ppdName;
    if (!FindDriver(info.pDriverName, &ppdName, error)) {
      return false;
    }
    HttpPtr http = Connect(error);
    if (!http) {
      return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    AddPrinterUri(request, queueName);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "ppd-name", nullptr, ppdName.constData());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 SocketUri(port->host, port->number).toUtf8().constData());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr,
                 info.pPrinterName.toUtf8().constData());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    return Send(http.get(), request, "/admin/", nullptr, error);
  }

 private:
  struct Target {
    bool monitor = false;
    QString portName;
  };

  HttpPtr Connect(std::uint32_t* error) const {
    const QByteArray host = m_server.host.isEmpty() ? QByteArray(cupsServer()) : m_server.host.toUtf8();
    const int port = m_server.port != 0 ? m_server.port : ippPort();
    HttpPtr http(httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              kConnectTimeoutMs, nullptr));
    if (!http) {
      *error = spooler_error::kServerUnavailable;
    }
    return http;
  }

  // Sends request (taken over) and keeps the response when asked to. A
  // transport failure is "server unavailable"; a refused request carries the
  // IPP status. A request with a control character in any of its values is
  // not sent at all ("invalid parameter").
  static bool Send(http_t* http, ipp_t* request, const char* resource, IppPtr* response, std::uint32_t* error) {
    if (HasControlCharacter(request)) {
      ippDelete(request);
      *error = spooler_error::kInvalidParameter;
      return false;
    }
    IppPtr answer(cupsDoRequest(http, request, resource));
    const ipp_status_t status = cupsLastError();
    if (!answer) {
      // libcups reports a lost or refused connection as a server error.
      *error =
          status >= IPP_STATUS_ERROR_INTERNAL ? spooler_error::kServerUnavailable : static_cast<std::uint32_t>(status);
      return false;
    }
    if (ippGetStatusCode(answer.get()) > IPP_STATUS_OK_CONFLICTING) {
      *error = static_cast<std::uint32_t>(ippGetStatusCode(answer.get()));
      return false;
    }
    if (response != nullptr) {
      *response = std::move(answer);
    }
    return true;
  }

  static void AddPrinterUri(ipp_t* request, const QString& queueName) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queueName.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  }

  bool ListQueues(std::vector<Queue>* queues, std::uint32_t* error) const {
    queues->clear();
    HttpPtr http = Connect(error);
    if (!http) {
      return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kAttributes[] = {"printer-name", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
    IppPtr response;
    if (!Send(http.get(), request, "/", &response, error)) {
      // No queue at all is a "not found" answer, not a failure.
      if (*error == IPP_STATUS_ERROR_NOT_FOUND) {
        return true;
      }
      return false;
    }
    Queue queue;
    bool inPrinter = false;
    const auto flush = [&]() {
      if (inPrinter && !queue.name.isEmpty()) {
        queues->push_back(queue);
      }
      queue = Queue{};
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr != nullptr;
         attr = ippNextAttribute(response.get())) {
      if (ippGetName(attr) == nullptr) {
        flush();
        inPrinter = false;
        continue;
      }
      if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) {
        continue;
      }
      inPrinter = true;
      const char* name = ippGetName(attr);
      if (std::strcmp(name, "printer-name") == 0) {
        queue.name = QString::fromUtf8(ippGetString(attr, 0, nullptr));
      } else if (std::strcmp(name, "device-uri") == 0) {
        ParseSocketUri(ippGetString(attr, 0, nullptr), &queue);
      }
    }
    flush();
    return true;
  }

  static void ParseSocketUri(const char* uri, Queue* queue) {
    char scheme[32];
    char user[256];
    char host[256];
    char resource[1024];
    int port = 0;
    if (uri == nullptr || httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                                          sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
      return;
    }
    if (std::strcmp(scheme, "socket") != 0 || host[0] == '\0') {
      return;
    }
    queue->host = QString::fromUtf8(host);
    queue->port = port > 0 ? static_cast<std::uint32_t>(port) : kDefaultRawPort;
  }

  static bool BelongsTo(const Queue& queue, const PortData1& data) {
    return !queue.host.isEmpty() && queue.host.compare(data.sztHostAddress.str(), Qt::CaseInsensitive) == 0 &&
           queue.port == data.dwPortNumber;
  }

  std::vector<Port> PortsOf(const std::vector<Queue>& queues) const {
    std::vector<Port> ports;
    for (std::size_t i = 0; i < m_recorded.size(); ++i) {
      ports.push_back({m_recorded[i].sztPortName.str(), m_recorded[i].sztHostAddress.str(), m_recorded[i].dwPortNumber,
                       static_cast<int>(i)});
    }
    for (const Queue& queue : queues) {
      if (queue.host.isEmpty() || RecordedOwner(queue) >= 0) {
        continue;
      }
      const QString name = QStringLiteral("IP_") + queue.host;
      if (FindPort(ports, name) == nullptr) {
        ports.push_back({name, queue.host, queue.port, -1});
      }
    }
    return ports;
  }

  int RecordedOwner(const Queue& queue) const {
    for (std::size_t i = 0; i < m_recorded.size(); ++i) {
      if (BelongsTo(queue, m_recorded[i])) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  static const Port* FindPort(const std::vector<Port>& ports, const QString& name) {
    for (const Port& port : ports) {
      if (port.name.compare(name, Qt::CaseInsensitive) == 0) {
        return &port;
      }
    }
    return nullptr;
  }

  // The queues whose jobs go to a port.
  std::vector<Queue> QueuesOn(const Port& port, const std::vector<Queue>& queues) const {
    std::vector<Queue> on;
    for (const Queue& queue : queues) {
      const int owner = RecordedOwner(queue);
      if (port.recorded >= 0 ? owner == port.recorded
                             : owner < 0 && !queue.host.isEmpty() &&
                                   (QStringLiteral("IP_") + queue.host).compare(port.name, Qt::CaseInsensitive) == 0) {
        on.push_back(queue);
      }
    }
    return on;
  }

  // Copies the caller's input block into *data; InvalidParameter when there
  // is none or it is too short.
  template <typename Data>
  static bool ReadInput(const void* input, std::uint32_t inputSize, Data* data, std::uint32_t* error) {
    if (input == nullptr || inputSize < sizeof *data) {
      *error = spooler_error::kInvalidParameter;
      return false;
    }
    std::memcpy(data, input, sizeof *data);
    return true;
  }

  // The queues cupsd holds now and the port named portName among them.
  // UnknownPort when no queue uses that port (any more: its last queue may
  // have gone away since the port was opened).
  bool CurrentPort(const QString& portName, std::vector<Queue>* queues, Port* found, std::uint32_t* error) {
    if (!ListQueues(queues, error)) {
      return false;
    }
    const std::vector<Port> ports = PortsOf(*queues);
    const Port* port = FindPort(ports, portName);
    if (port == nullptr) {
      *error = spooler_error::kUnknownPort;
      return false;
    }
    *found = *port;
    return true;
  }

  bool GetConfigInfo(const QString& portName, const void* input, std::uint32_t inputSize, void* output,
                     std::uint32_t outputSize, std::uint32_t* error) {
    ConfigInfoData1 config;
    if (!ReadInput(input, inputSize, &config, error)) {
      return false;
    }
    if (config.dwVersion != 1) {
      *error = spooler_error::kInvalidParameter;
      return false;
    }
    if (output == nullptr || outputSize < sizeof(PortData1)) {
      *error = spooler_error::kInsufficientBuffer;
      return false;
    }
    std::vector<Queue> queues;
    Port port;
    if (!CurrentPort(portName, &queues, &port, error)) {
      return false;
    }
    const PortData1 data =
        port.recorded >= 0 ? m_recorded[port.recorded] : NewPortRecord(port.name, port.host, port.number);
    std::memcpy(output, &data, sizeof data);
    return true;
  }

  static bool ValidRecord(const PortData1& data) {
    return !data.sztPortName.empty() && IsDottedIPv4(data.sztHostAddress.str()) && data.dwPortNumber > 0 &&
           data.dwPortNumber <= 65535;
  }

  bool ConfigPort(const QString& portName, const void* input, std::uint32_t inputSize, std::uint32_t* error) {
    PortData1 data;
    if (!ReadInput(input, inputSize, &data, error)) {
      return false;
    }
    if (!IsDottedIPv4(data.sztHostAddress.str()) || data.dwPortNumber == 0 || data.dwPortNumber > 65535) {
      *error = spooler_error::kInvalidParameter;
      return false;
    }
    std::vector<Queue> queues;
    Port found;
    if (!CurrentPort(portName, &queues, &found, error)) {
      return false;
    }
    HttpPtr http = Connect(error);
    if (!http) {
      return false;
    }
    const QByteArray uri = SocketUri(data.sztHostAddress.str(), data.dwPortNumber).toUtf8();
    for (const Queue& queue : QueuesOn(found, queues)) {
      // Only the device URI is sent: driver, description and state stay.
      ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
      AddPrinterUri(request, queue.name);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
      ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri.constData());
      if (!Send(http.get(), request, "/admin/", nullptr, error)) {
        return false;
      }
    }
    // The port keeps its name (and the record its other fields) from now on.
    data.sztPortName = found.name;
    if (found.recorded >= 0) {
      m_recorded[found.recorded] = data;
    } else {
      m_recorded.push_back(data);
    }
    return true;
  }

  bool AddPort(const void* input, std::uint32_t inputSize, std::uint32_t* error) {
    PortData1 data;
    if (!ReadInput(input, inputSize, &data, error)) {
      return false;
    }
    if (!ValidRecord(data)) {
      *error = spooler_error::kInvalidParameter;
      return false;
    }
    std::vector<Queue> queues;
    if (!ListQueues(&queues, error)) {
      return false;
    }
    if (FindPort(PortsOf(queues), data.sztPortName.str()) != nullptr) {
      *error = spooler_error::kAlreadyExists;
      return false;
    }
    m_recorded.push_back(data);
    return true;
  }

  // The installed driver whose make-and-model is driverName (without regard
  // to case, as Windows compares driver names).
  bool FindDriver(const QString& driverName, QByteArray* ppdName, std::uint32_t* error) const {
    HttpPtr http = Connect(error);
    if (!http) {
      return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PPDS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "ppd-make-and-model", nullptr,
                 driverName.toUtf8().constData());
    static const char* const kAttributes[] = {"ppd-name", "ppd-make-and-model"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kAttributes);
    IppPtr response;
    if (!Send(http.get(), request, "/", &response, error)) {
      if (*error == IPP_STATUS_ERROR_NOT_FOUND) {
        *error = spooler_error::kUnknownPrinterDriver;
      }
      return false;
    }
    QByteArray name;
    for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr != nullptr;
         attr = ippNextAttribute(response.get())) {
      const char* attrName = ippGetName(attr);
      if (attrName == nullptr) {
        name.clear();
      } else if (std::strcmp(attrName, "ppd-name") == 0) {
        name = ippGetString(attr, 0, nullptr);
      } else if (std::strcmp(attrName, "ppd-make-and-model") == 0 && !name.isEmpty() &&
                 driverName.compare(QString::fromUtf8(ippGetString(attr, 0, nullptr)), Qt::CaseInsensitive) == 0) {
        *ppdName = name;
        return true;
      }
    }
    *error = spooler_error::kUnknownPrinterDriver;
    return false;
  }

  SpoolerServer m_server;
  std::vector<PortData1> m_recorded;
  std::map<SpoolerHandle, Target> m_handles;
  SpoolerHandle m_lastHandle = 0;
};

}  // namespace

QString SpoolerQueueName(const QString& printerName) {
  static const QString kKept = QStringLiteral("-_.()+,:@~");
  QString name;
  for (const QChar c : printerName) {
    const bool asciiAlnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += asciiAlnum || kKept.contains(c) ? c : QChar('_');
  }
  return name.left(127);
}

std::unique_ptr<Spooler> CreateSpooler(const SpoolerServer& server) { return std::make_unique<CupsSpooler>(server); }

}  // namespace ridor
