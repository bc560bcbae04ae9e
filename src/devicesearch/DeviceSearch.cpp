#include "devicesearch/DeviceSearch.h"

#include "devices/DeviceList.h"
#include "discovery/UsbDeviceSearch.h"
#include "shell/DialogPort.h"
#include "shell/Log.h"
#include "shell/StatusTarget.h"
#include "shell/StringTable.h"

#include <any>
#include <memory>

namespace ridor {

namespace {

constexpr int kSearchingNetworkText = 122;
const char* const kPrinterService = "_ipp._tcp.local.";

void SetStatus(const UpdateDeviceListParams& params, int textId) {
  if (params.status != nullptr) {
    params.status->SetText(LoadText(textId));
  }
}

void PostDone(const UpdateDeviceListParams& params) {
  if (params.dialog != nullptr) {
    params.dialog->PostAppMessage(1, std::any());
  }
}

// True when an entry of the list has the find's address; logs each
// comparison in list order and stops at the first match.
bool AddressAlreadyListed(const std::vector<DeviceInfo>& listed, const DeviceInfo& find) {
  const QString ip = find.IP.str();
  for (const DeviceInfo& entry : listed) {
    const QString entryIp = entry.IP.str();
    LogF("%s, %s", entryIp, ip);
    if (entryIp == ip) {
      LogText(QStringLiteral("FOUND SAME IP!!"));
      return true;
    }
  }
  return false;
}

}  // namespace

void UpdateDeviceListThreadProc(const UpdateDeviceListParams& params) {
  LogText(QStringLiteral("CSelectScannerDlg - UpdateDeviceListThreadProc In"));
  LogText(QStringLiteral("CSelectScannerDlg - --- get usb devices ---"));
  DeviceList& list = *params.list;
  list.Clear();
  {
    UsbHost usb(params.options.usb);
    GetUsbDevices(usb, list);
  }

  LogText(QStringLiteral("CSelectScannerDlg - --- get network scanner ---"));
  SetStatus(params, kSearchingNetworkText);
  if (!SearchNetworkScannersByBroadcast(list, params.options.ip)) {
    // A socket that cannot be had ends the search here: what was found so far
    // stays listed and the printers are not asked for.
    PostDone(params);
    return;
  }

  LogText(QStringLiteral("CSelectScannerDlg - --- get network printer ---"));
  SetStatus(params, kSearchingNetworkText);
  LogF("CSelectScannerDlg - service: \"%s\"", QString::fromLatin1(kPrinterService));
  LogText(QStringLiteral("CSelectScannerDlg - mdns.executeQuery()"));
  mDNS mdns(params.options.mdns);
  mdns.executeQuery(kPrinterService);
  for (DeviceInfo find : mdns.Results()) {
    // Only this worker appends, so the copy is the list as it stands.
    const std::vector<DeviceInfo> listed = list.Snapshot();
    if (!listed.empty() && AddressAlreadyListed(listed, find)) {
      continue;
    }
    TrimModel(find);
    LogAddDevInfo(find, false);
    list.AdmitForPrefetch(find);
  }

  PostDone(params);
  LogText(QStringLiteral("CSelectScannerDlg - UpdateDeviceListThreadProc Out"));
}

std::optional<DeviceInfo> AdmitAddressFind(const std::any& payload, DeviceList& list) {
  std::optional<DeviceInfo> found;
  if (const auto* record = std::any_cast<std::shared_ptr<DeviceInfo>>(&payload); record != nullptr && *record) {
    found = **record;
  }
  if (found) {
    TrimModel(*found);
    LogAddDevInfo(*found, false);
    if (found->Model.empty()) {
      found.reset();  // a find without a model is no find
    }
  }
  if (found && list.Admit(*found) < 0) {
    found.reset();  // the list is full: no row without its entry
  }
  return found;
}

}  // namespace ridor
