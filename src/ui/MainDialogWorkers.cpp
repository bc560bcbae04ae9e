#include "ui/MainDialogWorkers.h"

namespace ridor {

// The download engine and the install worker are wired in here once they
// exist; until then a run starts no worker of its own.
RunWorkerRoutine DefaultDownloadRoutine() { return {}; }
RunWorkerRoutine DefaultInstallRoutine() { return {}; }

}  // namespace ridor
