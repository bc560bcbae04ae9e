#include "update/UpdateRunWorkers.h"

#include "download/DownloadEngine.h"
#include "install/InstallEnvironment.h"
#include "install/InstallThreadProc.h"
#include "platform/Spooler.h"

#include <memory>

namespace ridor {

RunWorkerRoutine DefaultDownloadRoutine(std::shared_ptr<HttpTransport> transport) {
  return [transport = std::move(transport)](UpdateRun& run) { DownloadThreadProc(run, *transport); };
}

RunWorkerRoutine DefaultInstallRoutine() {
  return [](UpdateRun& run) {
    // The machine's spooler, for the network printer step; it lives as long
    // as the worker that uses it.
    const std::unique_ptr<Spooler> spooler = CreateSpooler();
    InstallEnvironment environment = DefaultInstallEnvironment(spooler.get());
    InstallThreadProc(run, environment);
  };
}

}  // namespace ridor
