#pragma once

#include "update/UpdateRun.h"

#include <functional>

namespace ridor {

// How the runner of an update (the main dialog) starts one of its two run
// workers: the routine that runs on the new worker thread, given the shared
// run state.
using RunWorkerRoutine = std::function<void(UpdateRun&)>;

// The routines a run starts by default: the download engine and the install
// worker.
RunWorkerRoutine DefaultDownloadRoutine();
RunWorkerRoutine DefaultInstallRoutine();

}  // namespace ridor
