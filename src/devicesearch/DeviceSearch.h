#pragma once

#include "discovery/IpDiscovery.h"
#include "discovery/mDNS.h"
#include "platform/UsbHost.h"

#include <any>
#include <optional>

namespace ridor {

class DeviceList;
struct DeviceInfo;
class DialogPort;
class StatusTarget;

// Where the full device search looks and how long it waits. Production: the
// machine's USB view, 2 seconds per broadcast reply wait and 2 seconds of
// mDNS silence; tests point the USB view at a fake tree and shorten the waits.
struct DeviceSearchOptions {
  UsbHostPaths usb;
  IpDiscoveryOptions ip;
  MdnsOptions mdns;
};

// What the device selection dialog hands its device-search worker. The
// dialog, the list and the status target outlive the worker.
struct UpdateDeviceListParams {
  DialogPort* dialog = nullptr;    // receives WM_APP+1 when the search ends
  DeviceList* list = nullptr;      // cleared, then filled in row order
  StatusTarget* status = nullptr;  // the dialog's animated status text
  DeviceSearchOptions options;
};

// The full device search: empties the list, then asks USB, the network
// scanner broadcast and mDNS for network printers, in that order, admitting
// each find for catalogue pre-fetch; posts WM_APP+1 (no payload) when done.
// A failed socket operation of the broadcast ends the search at once (mDNS
// is then not asked). Runs on its own worker thread.
void UpdateDeviceListThreadProc(const UpdateDeviceListParams& params);

// Takes the find of the search at a typed address (the payload of its
// WM_APP+2) into list as the device selection dialog does: the model is
// trimmed and the find logged, then a find without a model, or one the full
// list has no room for, is dropped. The admitted record, or nothing.
std::optional<DeviceInfo> AdmitAddressFind(const std::any& payload, DeviceList& list);

}  // namespace ridor
