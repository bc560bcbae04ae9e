/*
 * Sets up a raw TCP/IP printer port and a print queue through the Spooler wrapper.
 * DurorirAddPrinter first calls DurorirAddPort when an address is given and then adds the queue on
 * "IP_<address>". DurorirAddPort lists the spooler's ports and walks each one whose name matches
 * case-insensitively, until one fails or cannot be opened. For each such port it reads the
 * configuration through XcvData and rewrites host and number when either differs. With no match it
 * asks the Standard TCP/IP monitor to add the port. Every spooler handle that is opened is closed
 * on each path.
 */
#include "install/PrinterQueue.h"

#include "platform/Spooler.h"
#include "shell/Log.h"

#include <chrono>
#include <thread>
#include <vector>

namespace ridor {

namespace {

constexpr char kPrefix[] = "CRidorirOzorazDlg - ";

// A port monitor that cannot be reached costs this pause before giving up.
constexpr std::chrono::milliseconds kMonitorFailurePause{3000};

QString PortName(const QString& ipAddress) { return QStringLiteral("IP_") + ipAddress; }

// Walks one found port: reads its configuration and brings host and port
// number up to date. False when reading or reconfiguring failed.
bool UpdateFoundPort(Spooler& spooler, const PortInfo2& port, const QString& ipAddress, const QString& portNumber,
                     bool* leaveWalk) {
  std::uint32_t error = 0;
  SpoolerHandle handle = 0;
  if (!spooler.OpenPrinter(QStringLiteral(",XcvPort ") + port.pPortName, &handle, &error)) {
    LogF("CRidorirOzorazDlg - OpenPrinter XcvPort Failed, Err = %d", static_cast<int>(error));
    *leaveWalk = true;  // it exists; it is left as it is
    // True with leaveWalk set stops the walk but keeps the port counted as found, so no new port
    // is added and the call still reports success.
    return true;
  }
  ConfigInfoData1 config;
  config.dwVersion = 1;
  PortData1 data;
  std::uint32_t needed = 0;
  if (!spooler.XcvData(handle, QStringLiteral("GetConfigInfo"), &config, sizeof config, &data, sizeof data, &needed,
                       &error)) {
    LogF("CRidorirOzorazDlg - GetConfigInfo Failed, Err = %d", static_cast<int>(error));
    spooler.ClosePrinter(handle);
    return false;
  }
  LogF("CRidorirOzorazDlg - sztPortName  = %s", data.sztPortName.str());
  LogF("CRidorirOzorazDlg - sztIPAddress = %s", data.sztHostAddress.str());
  LogF("CRidorirOzorazDlg - dwPortNumber = %d", static_cast<int>(data.dwPortNumber));
  // toUInt gives 0 for text that is not a decimal number, so such a port number is compared and
  // written as 0.
  const std::uint32_t number = portNumber.toUInt();
  // The port is left untouched only when both the host (compared case-insensitively) and the
  // number already match.
  if (data.sztHostAddress.str().compare(ipAddress, Qt::CaseInsensitive) == 0 && data.dwPortNumber == number) {
    LogF("CRidorirOzorazDlg - sztHostAddress = %s", data.sztHostAddress.str());
    spooler.ClosePrinter(handle);
    return true;
  }
  LogF("CRidorirOzorazDlg - sztHostAddress = %s => %s", data.sztHostAddress.str(), ipAddress);
  LogF("CRidorirOzorazDlg - dwPortNumber   = %d => %s", static_cast<int>(data.dwPortNumber), portNumber);
  // Only host and number change; the rest of data, as GetConfigInfo returned it, goes back
  // unchanged with ConfigPort.
  data.sztHostAddress = ipAddress.left(48);
  data.dwPortNumber = number;
  if (!spooler.XcvData(handle, QStringLiteral("ConfigPort"), &data, sizeof data, nullptr, 0, &needed, &error)) {
    LogF("CRidorirOzorazDlg - ConfigPort Failed, Err = %d", static_cast<int>(error));
    spooler.ClosePrinter(handle);
    return false;
  }
  spooler.ClosePrinter(handle);
  return true;
}

}  // namespace

bool DurorirAddPort(Spooler& spooler, const QString& ipAddress, const QString& portNumber) {
  LogRoutineIn(kPrefix, "DurorirAddPort", false);
  std::vector<PortInfo2> ports;
  std::uint32_t cbNeeded = 0;
  std::uint32_t error = 0;
  spooler.EnumPorts(&ports, &cbNeeded, &error);  // an unreachable spooler lists nothing
  LogF("CRidorirOzorazDlg - cbNeeded = %d", static_cast<int>(cbNeeded));
  LogF("CRidorirOzorazDlg - pcReturned = %d", static_cast<int>(ports.size()));

  const QString portName = PortName(ipAddress);
  bool found = false;
  bool ok = true;
  for (const PortInfo2& port : ports) {
    LogF("CRidorirOzorazDlg - Port Name = \"%s\"", portName);
    if (port.pPortName.compare(portName, Qt::CaseInsensitive) != 0) {
      LogF("CRidorirOzorazDlg -             \"%s\", Monitor = %s", port.pPortName, port.pMonitorName);
      continue;
    }
    found = true;
    LogF("CRidorirOzorazDlg - Found       \"%s\", Monitor = %s", port.pPortName, port.pMonitorName);
    bool leaveWalk = false;
    // A failure to read or reconfigure ends the walk, and because ok stays false, no new port is
    // added below.
    if (!UpdateFoundPort(spooler, port, ipAddress, portNumber, &leaveWalk)) {
      ok = false;
      break;
    }
    if (leaveWalk) {
      break;
    }
  }

  // A new port is added only when the walk ended without failure and no name matched. A port that
  // was found but could not be opened counts as found.
  if (ok) {
    LogF("CRidorirOzorazDlg - bfound = %d, %s, %s", found ? 1 : 0, ipAddress, portNumber);
    if (!found) {
      SpoolerHandle monitor = 0;
      if (!spooler.OpenPrinter(QStringLiteral(",XcvMonitor ") + QString::fromLatin1(kStandardTcpIpMonitor), &monitor,
                               &error)) {
        LogF("CRidorirOzorazDlg - OpenPrinter Failed, Err = %d", static_cast<int>(error));
        std::this_thread::sleep_for(kMonitorFailurePause);
        ok = false;
      } else {
        PortData1 data;
        data.sztPortName = portName;
        data.dwVersion = 1;
        data.dwProtocol = 1;  // raw TCP
        data.cbSize = sizeof data;
        data.sztHostAddress = ipAddress;
        data.sztSNMPCommunity = QStringLiteral("public");
        data.dwPortNumber = portNumber.toUInt();
        data.dwSNMPEnabled = 1;
        data.dwSNMPDevIndex = 1;
        std::uint32_t needed = 0;
        // ok now carries AddPort's result, so on this path the function returns true only when the
        // port was created.
        ok = spooler.XcvData(monitor, QStringLiteral("AddPort"), &data, sizeof data, nullptr, 0, &needed, &error);
        if (!ok) {
          LogF("CRidorirOzorazDlg - AddPort Failed, Err = %d", static_cast<int>(error));
        }
        spooler.ClosePrinter(monitor);
      }
    }
  }
  LogF("CRidorirOzorazDlg - DurorirAddPort Out, ret = %d", ok ? 1 : 0);
  return ok;
}

bool DurorirAddPrinter(Spooler& spooler, const QString& queueName, const QString& driverName, const QString& ipAddress,
                       const QString& printProcessor, const QString& portNumber) {
  LogRoutineIn(kPrefix, "DurorirAddPrinter", false);
  QString portName;
  // Whatever DurorirAddPort returns, the queue goes on IP_<address>. With no address, the queue's
  // port name stays empty.
  if (!ipAddress.isEmpty()) {
    DurorirAddPort(spooler, ipAddress, portNumber);
    portName = PortName(ipAddress);
  }
  PrinterInfo2 info;
  info.pPrinterName = queueName;
  info.pPortName = portName;
  info.pDriverName = driverName;
  info.pPrintProcessor = printProcessor.isEmpty() ? QStringLiteral("WinPrint") : printProcessor;
  info.pDatatype = QStringLiteral("RAW");
  std::uint32_t error = 0;
  const bool created = spooler.AddPrinter(info, &error);
  if (!created) {
    LogF("CRidorirOzorazDlg - AddPrinter fail, GetLastError() = %d", static_cast<int>(error));
  }
  LogF("CRidorirOzorazDlg - modelname = %s, PORTNAME = %s, processorname = %s", queueName, portName,
       info.pPrintProcessor);
  LogF("CRidorirOzorazDlg - DurorirAddPrinter Out, ret = %d", created ? 1 : 0);
  return created;
}

}  // namespace ridor
