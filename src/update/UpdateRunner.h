#pragma once

#include "catalogue/ItemInfo.h"
#include "update/UpdateRun.h"
#include "update/UpdateRunWorkers.h"

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace ridor {

// Starts, stops and ends the workers of one update run for whoever runs it:
// the main dialog on its GUI thread, the command line on its main thread.
// Every method runs on that one thread; the workers reach the runner only
// through run.mainDialog's messages, which the runner's owner hands to
// DownloadDone and InstallDone.
class UpdateRunner {
 public:
  // How the runner's thread waits for one worker and then releases its
  // handle (the dialog: WaitForWorker, which keeps serving the workers'
  // blocking label calls and message boxes; the command line: a plain join).
  // name is the member's name, for the log; null when the wait has been
  // logged already (the engine's DownloadThreadExit logs its own). Called
  // only for a held worker.
  using JoinWorker = std::function<void(std::shared_ptr<WorkerThread>& worker, const char* name)>;

  UpdateRunner(UpdateRun& run, JoinWorker join);

  // The routines a run starts on its two worker threads.
  void SetWorkers(RunWorkerRoutine download, RunWorkerRoutine install);

  // Starts a run over selection (copied into run.selection in that order):
  // empties the hand-over queue, clears the cancel and end flags, resets
  // run.report to one Pending entry per item, sets finallyDownloadStatus to 1
  // and starts both workers. run.runSwitch is left as it is: the caller sets
  // it to 1 to let the workers go on.
  void Start(std::vector<ItemInfo> selection);

  // True while any worker of the run (the two run workers and the three
  // display workers) is held.
  [[nodiscard]] bool AnyWorkerHeld() const;

  // Cancels the run: sets every cancel and stop flag and joins every held
  // worker (engine, install worker, the three display workers). A transfer
  // under way ends at its next read; an installer that runs is waited for.
  void StopAll();

  // The download-done message (WM_APP+1) with its payload: during StopAll
  // only the status word is kept; otherwise DownloadThreadExit.
  void DownloadDone(const std::any& payload);

  // The install-done message (WM_APP+2): joins the install worker and the
  // status animation, sets installFinished and clears runSwitch. False (and
  // nothing done) when the run was already stopped or there is none.
  bool InstallDone();

 private:
  UpdateRun& m_run;
  JoinWorker m_join;
  RunWorkerRoutine m_download;
  RunWorkerRoutine m_install;
  bool m_stopping = false;  // StopAll is joining the workers
};

}  // namespace ridor
