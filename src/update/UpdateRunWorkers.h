#pragma once

#include "transfer/HttpTransport.h"
#include "update/UpdateRun.h"

#include <functional>
#include <memory>

namespace ridor {

// How the runner of an update (the main dialog) starts one of its two run
// workers: the routine that runs on the new worker thread, given the shared
// run state.
using RunWorkerRoutine = std::function<void(UpdateRun&)>;

// The routines a run starts by default: the download engine, over transport
// (kept alive by the routine), and the install worker.
RunWorkerRoutine DefaultDownloadRoutine(std::shared_ptr<HttpTransport> transport);
RunWorkerRoutine DefaultInstallRoutine();

}  // namespace ridor
