/*
 * Drives one UpdateRun from a single thread. Start resets the shared run record and starts the two
 * routines given to SetWorkers on worker threads, and StopAll raises every cancel and stop flag
 * and joins each held worker through the JoinWorker it was given. DownloadDone and InstallDone
 * handle the workers' end messages. m_stopping is set for the whole of StopAll's join loop, so
 * that end messages dispatched while it waits join nothing a second time.
 */
#include "update/UpdateRunner.h"

#include "download/DownloadEngine.h"

#include <utility>

namespace ridor {

UpdateRunner::UpdateRunner(UpdateRun& run, JoinWorker join) : m_run(run), m_join(std::move(join)) {}

void UpdateRunner::SetWorkers(RunWorkerRoutine download, RunWorkerRoutine install) {
  m_download = std::move(download);
  m_install = std::move(install);
}

void UpdateRunner::Start(std::vector<ItemInfo> selection) {
  m_run.selection = std::move(selection);
  m_run.downloadedFiles.Clear();
  m_run.cancelDownload = 0;
  m_run.cancelInstall = 0;
  // Stays 1 until DownloadDone stores the status carried by the download-done payload.
  m_run.finallyDownloadStatus = 1;
  m_run.report.Reset(m_run.selection.size());

  // The run switch is left to the caller: the workers find it set once both
  // run.
  m_run.downloadFinished = 0;
  // With no routine set, the old handle is left in place rather than cleared.
  if (m_download) {
    // The routine is copied into the thread, so a later SetWorkers does not change a running
    // worker. The thread uses this->m_run, so the runner must outlive it.
    m_run.downloadThread = WorkerThread::Start([this, routine = m_download] { routine(m_run); });
  }
  m_run.installFinished = 0;
  if (m_install) {
    m_run.installThread = WorkerThread::Start([this, routine = m_install] { routine(m_run); });
  }
}

bool UpdateRunner::AnyWorkerHeld() const {
  return m_run.downloadThread || m_run.installThread || m_run.runningTextThread || m_run.calculateDownloadSpeedThread ||
         m_run.downloadRunningTextThread;
}

void UpdateRunner::StopAll() {
  m_stopping = true;
  m_run.cancelDownload = 1;
  m_run.cancelInstall = 1;
  m_run.runningTextStop = 1;
  m_run.speedStop = 1;
  m_run.downloadStatusStop = 1;
  // Joined in this order: the engine, then the install worker, then the three display workers.
  const std::pair<std::shared_ptr<WorkerThread>*, const char*> workers[] = {
      {&m_run.downloadThread, "m_pDownloadThread"},
      {&m_run.installThread, "m_pInstallThread"},
      {&m_run.runningTextThread, "m_pRunningTextThread"},
      {&m_run.calculateDownloadSpeedThread, "m_pCalculateDownloadSpeedThread"},
      {&m_run.downloadRunningTextThread, "m_pDownloadRunningTextThread"},
  };
  for (const auto& [worker, name] : workers) {
    if (*worker) {
      m_join(*worker, name);
    }
  }
  m_stopping = false;
}

void UpdateRunner::DownloadDone(const std::any& payload) {
  if (m_stopping) {
    // StopAll joins every worker itself; it only wants the status.
    if (const auto* status = std::any_cast<std::int32_t>(&payload)) {
      // A payload that does not hold an int32 is ignored, and the earlier status stays.
      m_run.finallyDownloadStatus = *status;
    }
    return;
  }
  DownloadThreadExit(m_run, payload, [this](WorkerThread& worker) {
    // DownloadThreadExit has logged the wait and clears the member itself;
    // this handle does not own: the run keeps the worker alive meanwhile.
    std::shared_ptr<WorkerThread> handle(std::shared_ptr<WorkerThread>(), &worker);
    m_join(handle, nullptr);
  });
}

bool UpdateRunner::InstallDone() {
  // During StopAll the install worker is joined by StopAll itself, and a run without an install
  // worker has nothing to end.
  if (m_stopping || !m_run.installThread) {
    return false;
  }
  m_join(m_run.installThread, "m_pInstallThread");
  // The status animation is stopped only once the install worker is joined, so it runs for as long
  // as installing does.
  m_run.runningTextStop = 1;
  if (m_run.runningTextThread) {
    m_join(m_run.runningTextThread, "m_pRunningTextThread");
  }
  m_run.installFinished = 1;
  m_run.runSwitch = 0;
  return true;
}

}  // namespace ridor
