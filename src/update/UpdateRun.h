#pragma once

#include "download/DownloadRun.h"
#include "install/InstallRun.h"
#include "shell/Worker.h"

#include <memory>

namespace ridor {

// One update run: the download engine and the install worker working through
// one selection list side by side, as the main dialog drives them. The
// dialog owns one and keeps it for its whole life; the engine gets it as its
// DownloadRun, the install worker as its InstallRun, the display workers the
// pieces they show.
//
// Both records are bases so that a run reads as one record (run.selection,
// run.cancelInstall, ...). The fields both workers see are the download
// record's; the install record refers to them, and the using-declarations
// below make those names mean the download record's own fields.
struct UpdateRun : DownloadRun, InstallRun {
  UpdateRun()
      : InstallRun(DownloadRun::selection, DownloadRun::downloadedFiles, DownloadRun::runSwitch,
                   DownloadRun::downloadFinished, DownloadRun::mainDialog, DownloadRun::report) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  using DownloadRun::downloadedFiles;
  using DownloadRun::downloadFinished;
  using DownloadRun::mainDialog;
  using DownloadRun::report;
  using DownloadRun::runSwitch;
  using DownloadRun::selection;

  // The install worker's handle and end flag: the dialog starts, joins and
  // marks it; the worker itself never reads them.
  std::shared_ptr<WorkerThread> installThread;  // m_pInstallThread
  StopFlag installFinished{0};                  // set when the install worker is joined
};

}  // namespace ridor
