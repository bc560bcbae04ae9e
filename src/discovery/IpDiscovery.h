#pragma once

#include "platform/SnmpSession.h"
#include "shell/BuildSettings.h"

#include <QString>

#include <functional>

namespace ridor {

class DeviceList;
class DialogPort;

// Waits of the scanner and printer queries. Production: 2 seconds per reply
// wait; reading the replies to one query (from one local address) stops 10
// seconds after it was sent however many keep coming (five quiet intervals:
// an honest device has answered long before); the SNMP GET with the build
// setting's community, 6000 ms and 3 retries. Tests shorten them.
struct IpDiscoveryOptions {
  int replyWaitMs = 2000;
  int replyDeadlineMs = 10000;
  SnmpSettings snmp{QString::fromUtf8(settings::SnmpCommunity), 6000, 3, 161};
};

// Fetches the catalogue of model into its cache file; true with *jsonPath set
// to the file's full path when the catalogue was written. Called on the
// typed-address worker.
using CatalogueFetch = std::function<bool(const QString& model, QString* jsonPath)>;

// The network scanner step of the full device search: the scanner query as a
// broadcast from every local IPv4 address; each matching reply with a model
// is admitted to list for pre-fetch (no duplicate test). Returns false when a
// socket operation failed, which ends the whole search. Runs on the
// device-search worker.
bool SearchNetworkScannersByBroadcast(DeviceList& list, const IpDiscoveryOptions& options = {});

// What the typed-address worker is given by the device selection dialog.
struct SearchDeviceByIpParams {
  DialogPort* dialog = nullptr;      // receives WM_APP+2; outlives the worker
  const DeviceList* list = nullptr;  // read for the duplicate test only
  QString strIPAddr;                 // the typed dotted address
  CatalogueFetch fetchCatalogue;     // may be empty: no catalogue fetched
  IpDiscoveryOptions options;
};

// The search at a typed address: the scanner method, then (when it found
// nothing) the printer method with its SNMP vendor check. Ends by posting
// exactly one WM_APP+2 whose payload is a std::shared_ptr<DeviceInfo>: a
// newly allocated record that the dialog takes over, or null when nothing
// was found. Runs on its own worker thread.
void SearchDeviceByIPThreadProc(const SearchDeviceByIpParams& params);

}  // namespace ridor
