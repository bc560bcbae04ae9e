#pragma once

#include "shell/Sleeper.h"
#include "shell/Worker.h"
#include "transfer/HttpTransport.h"

#include <QString>

#include <functional>
#include <memory>

namespace ridor {

class DeviceList;

// What the pre-fetch worker is given. fetch writes model's catalogue to the
// path and tells whether it did (production: DownloadJsonFile); cachePath
// names a model's cache file (production: BuildCatalogueCachePath).
struct CataloguePrefetchParams {
  DeviceList* list = nullptr;
  const StopFlag* cancel = nullptr;  // m_bCancelDownloadJsonInAdvanceThread
  std::function<bool(const QString& model, const QString& path)> fetch;
  std::function<QString(const QString& model)> cachePath;
  Sleeper sleep = SleepFor;
};

// The production fetch (DownloadJsonFile over transport, which the fetch
// keeps alive) and cache path.
CataloguePrefetchParams DefaultCataloguePrefetch(std::shared_ptr<HttpTransport> transport, DeviceList* list,
                                                 const StopFlag* cancel);

// Fetches the catalogue of every admitted device, in admission order, while
// the device search goes on, and records the cache file in the entry's
// JsonPath. Ends when cancel is set; a download under way is finished first,
// what is still queued then stays unfetched. Runs on its own worker thread.
void DownloadJsonInAdvanceThreadProc(const CataloguePrefetchParams& params);

}  // namespace ridor
