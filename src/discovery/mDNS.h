#pragma once

#include "devices/DeviceInfo.h"
#include "platform/LocalAddresses.h"

#include <functional>
#include <vector>

namespace ridor {

// How a query runs. Production waits 2 seconds for each reading pass, stops
// reading 10 seconds after the query went out however many replies keep
// coming (five quiet intervals: an honest network has answered long before),
// and uses every up interface; tests shorten the waits.
struct MdnsOptions {
  int waitMs = 2000;
  int deadlineMs = 10000;
  std::function<std::vector<LocalAddress>()> localAddresses = UpInterfaceAddresses;
};

// A one-shot multicast DNS query for the PTR records of one service type on
// every usable local address, turning each reading pass whose records name
// the vendor (TXT usb_MFG) and a model (TXT usb_MDL) into a network printer
// record. Created on the device-search worker for one search, used there
// only, and destroyed after it; the record under construction and the
// results live in the object.
class mDNS {
 public:
  explicit mDNS(MdnsOptions options = {});
  mDNS(const mDNS&) = delete;
  mDNS& operator=(const mDNS&) = delete;

  // Runs the whole query for service ("_ipp._tcp.local.", with the trailing
  // dot): opens the sockets, sends the query, reads replies until a pass of
  // waitMs brings nothing or deadlineMs have passed, closes the sockets.
  // Failures are logged only.
  //
  // A result repeating the address and model of an earlier one is dropped,
  // and at most DeviceList::kMaxEntries results are kept: a host that keeps
  // answering gives one result per printer it names, up to that bound.
  void executeQuery(const char* service);

  // A copy of the results of the last query: Vendor and Model set, VID and
  // PID "0000", ConnectType 2, IP as found or empty.
  [[nodiscard]] std::vector<DeviceInfo> Results() const { return m_results; }

 private:
  // Appends record to the results unless it repeats one or they are full.
  void KeepResult(const DeviceInfo& record);

  MdnsOptions m_options;
  DeviceInfo m_record;
  std::vector<DeviceInfo> m_results;
};

}  // namespace ridor
