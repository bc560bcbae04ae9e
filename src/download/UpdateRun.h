#pragma once

#include "catalogue/ItemInfo.h"
#include "download/DownloadedFileQueue.h"
#include "shell/DialogPort.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ridor {

// Application messages of the main dialog.
inline constexpr int kDownloadDoneMessage = 1;  // WM_APP+1, payload: the overall status word (std::int32_t)
inline constexpr int kInstallDoneMessage = 2;   // WM_APP+2, no payload

// What the main dialog shares with its download engine, its install worker
// and their display workers. The dialog owns one and keeps it for its whole
// life; every worker gets a reference.
//
// Flags are plain 32-bit words: the dialog's thread writes them, workers poll
// them. Worker handles are set by whoever starts the worker (the engine or the
// install worker) and cleared by the dialog's thread after joining it; the
// join orders the two, so they need no lock.
struct UpdateRun {
  UpdateRun() = default;
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // The selection list: copies of the checked items, rebuilt by Install
  // before the workers start. Both workers read it; the install worker sets
  // Installed; the dialog reads it after joining them.
  std::vector<ItemInfo> selection;
  // Receives WM_APP+1 and WM_APP+2. Not owned.
  DialogPort* mainDialog = nullptr;

  // m_DownloadedFileInfoPool: finished downloads, engine → install worker.
  DownloadedFileQueue downloadedFiles;

  StopFlag cancelDownload{0};    // m_bCancelDLThread
  StopFlag cancelInstall{0};     // m_bCancelInstallThread
  StopFlag runSwitch{0};         // 1: go on; 0: paused
  StopFlag downloadFinished{0};  // set when the engine and its display workers are joined
  StopFlag installFinished{0};   // set when the install worker is joined

  // m_bFinallyDownloadStatus: the engine's overall status of the last run (1
  // every item downloaded, 0 otherwise), stored by DownloadThreadExit. The
  // dialog's thread alone writes and reads it.
  std::int32_t finallyDownloadStatus = 0;

  std::shared_ptr<WorkerThread> downloadThread;  // m_pDownloadThread
  std::shared_ptr<WorkerThread> installThread;   // m_pInstallThread

  // The download status refresher.
  StatusTarget downloadStatus;
  StopFlag downloadStatusStop{0};
  std::shared_ptr<WorkerThread> downloadRunningTextThread;  // m_pDownloadRunningTextThread

  // The speed display: bytes of the current transfer attempt.
  std::atomic<std::uint64_t> downloadedBytes{0};  // m_ulDownloadedBytes
  StopFlag speedStop{0};
  std::shared_ptr<WorkerThread> calculateDownloadSpeedThread;  // m_pCalculateDownloadSpeedThread

  // The install status animation.
  StatusTarget runningText;
  StopFlag runningTextStop{0};
  std::shared_ptr<WorkerThread> runningTextThread;  // m_pRunningTextThread
};

}  // namespace ridor
