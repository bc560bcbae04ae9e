#pragma once

#include "catalogue/ItemInfo.h"
#include "download/DownloadedFileQueue.h"
#include "download/RunReport.h"
#include "shell/DialogPort.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <memory>
#include <vector>

namespace ridor {

// The install worker's application message to the dialog that runs it.
inline constexpr int kInstallDoneMessage = 2;  // WM_APP+2, no payload

// What the install worker touches. Its own part (the cancel flag and the
// status animation) lives here; the rest is the download side's, which feeds
// it: the selection list (the worker sets Installed), the hand-over queue, the
// pause switch, downloadFinished, the run's report and the dialog to post to. Those are
// references into the download record the runner owns (update/UpdateRun.h
// ties the two together), so both workers see one list, one queue and one
// set of flags.
struct InstallRun {
  InstallRun(std::vector<ItemInfo>& selection, DownloadedFileQueue& downloadedFiles, const StopFlag& runSwitch,
             const StopFlag& downloadFinished, DialogPort* const& mainDialog, RunReport& report)
      : selection(selection),
        mainDialog(mainDialog),
        downloadedFiles(downloadedFiles),
        report(report),
        runSwitch(runSwitch),
        downloadFinished(downloadFinished) {}
  InstallRun(const InstallRun&) = delete;
  InstallRun& operator=(const InstallRun&) = delete;

  std::vector<ItemInfo>& selection;
  DialogPort* const& mainDialog;  // receives WM_APP+2; not owned
  DownloadedFileQueue& downloadedFiles;
  RunReport& report;                 // the worker records each item it processed
  const StopFlag& runSwitch;         // 1: go on; 0: paused
  const StopFlag& downloadFinished;  // the engine and its display workers are joined

  StopFlag cancelInstall{0};  // m_bCancelInstallThread

  // The install status animation.
  StatusTarget runningText;
  StopFlag runningTextStop{0};
  std::shared_ptr<WorkerThread> runningTextThread;  // m_pRunningTextThread
};

}  // namespace ridor
