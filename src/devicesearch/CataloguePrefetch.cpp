/*
 * Runs the background catalogue pre-fetch. The worker loop pops queued indexes from the
 * DeviceList, reads each entry's model, downloads its catalogue through params.fetch to the path
 * given by params.cachePath, and writes that path back with SetJsonPath. DefaultCataloguePrefetch
 * binds fetch to DownloadJsonFile over the shared transport.
 */
#include "devicesearch/CataloguePrefetch.h"

#include "catalogue/CatalogueRequest.h"
#include "devices/DeviceList.h"
#include "shell/Log.h"

#include <optional>

namespace ridor {

namespace {

// Sleep between polls of an empty queue.
constexpr std::chrono::milliseconds kIdlePoll{500};

}  // namespace

CataloguePrefetchParams DefaultCataloguePrefetch(std::shared_ptr<HttpTransport> transport, DeviceList* list,
                                                 const StopFlag* cancel) {
  CataloguePrefetchParams params;
  params.list = list;
  params.cancel = cancel;
  params.fetch = [transport = std::move(transport)](const QString& model, const QString& path) {
    return DownloadJsonFile(*transport, model, path);
  };
  params.cachePath = BuildCatalogueCachePath;
  return params;
}

void DownloadJsonInAdvanceThreadProc(const CataloguePrefetchParams& params) {
  LogRoutineIn("CSelectScannerDlg - ", "DownloadJsonInAdvanceThreadProc");
  DeviceList& list = *params.list;
  // Any non-zero value stops the loop. It is tested once per index, so a set flag is seen only
  // after the current download returns.
  while (params.cancel->load(std::memory_order_acquire) == 0) {
    const std::optional<int> index = list.PopPrefetchIndex();
    if (!index) {
      LogText(QStringLiteral("CSelectScannerDlg - CSelectScannerDlg::m_DownloadJsonInAdvanceNewIndexPool size is 0"));
      params.sleep(kIdlePoll);
      continue;
    }
    LogF("CSelectScannerDlg - new index = %d", *index);
    if (*index < 0) {
      continue;
    }
    const std::optional<DeviceInfo> entry = list.At(*index);
    const QString model = entry ? entry->Model.str() : QString();
    LogF("CSelectScannerDlg - Model = %s", model);
    // An index whose entry no longer exists, for example after Clear, yields an empty model and is
    // skipped.
    if (model.isEmpty()) {
      continue;
    }
    // The lock is not held while the catalogue downloads: the search goes on
    // appending meanwhile.
    const QString path = params.cachePath(model);
    if (params.fetch(model, path)) {
      list.SetJsonPath(*index, path);
    }
  }
  LogText(QStringLiteral("CSelectScannerDlg - CSelectScannerDlg::m_bCancelDownloadJsonInAdvanceThread is TRUE"));
  LogRoutineOut("CSelectScannerDlg - ", "DownloadJsonInAdvanceThreadProc");
}

}  // namespace ridor
