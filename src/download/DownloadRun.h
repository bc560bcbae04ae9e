#pragma once

#include "catalogue/ItemInfo.h"
#include "download/DownloadedFileQueue.h"
#include "download/RunReport.h"
#include "shell/DialogPort.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ridor {

// The engine's application message to the dialog that runs it.
inline constexpr int kDownloadDoneMessage = 1;  // WM_APP+1, payload: the overall status word (std::int32_t)

// Where the engine puts one item's package.
struct DownloadPlace {
  // The file the transfer writes.
  QString path;
  // Where a package already whole may lie: a file there of exactly the size
  // the server announces is taken without a transfer (the item then ends
  // Downloaded with this as its localPath). Empty: path.
  QString present;
};

// What the download engine and its display workers share with whoever runs
// them (the main dialog, through update/UpdateRun.h). The install worker reads
// the selection, the hand-over queue, the pause switch and downloadFinished
// through its own record (install/InstallRun.h), which refers to these.
//
// Flags are plain 32-bit words: the runner's thread writes them, workers poll
// them. Worker handles are set by whoever starts the worker and cleared by the
// runner's thread after joining it; the join orders the two, so they need no
// lock.
struct DownloadRun {
  DownloadRun() = default;
  DownloadRun(const DownloadRun&) = delete;
  DownloadRun& operator=(const DownloadRun&) = delete;

  // The selection list: copies of the checked items, rebuilt by Install
  // before the workers start. Both workers read it; the install worker sets
  // Installed; the dialog reads it after joining them.
  std::vector<ItemInfo> selection;
  // Receives WM_APP+1 and WM_APP+2. Not owned.
  DialogPort* mainDialog = nullptr;
  // Where each item's package goes; empty: the working folder under the
  // item's file name (LocalDownloadPath), as the dialog and the command
  // line's install want. The mirror job names its own folder's files.
  std::function<DownloadPlace(const ItemInfo&)> place;

  // m_DownloadedFileInfoPool: finished downloads, engine → install worker.
  DownloadedFileQueue downloadedFiles;

  // What became of each item of the selection (by selection index): reset
  // by the runner before the workers start, filled by both workers.
  RunReport report;

  StopFlag cancelDownload{0};    // m_bCancelDLThread
  StopFlag runSwitch{0};         // 1: go on; 0: paused
  StopFlag downloadFinished{0};  // set when the engine and its display workers are joined

  // m_bFinallyDownloadStatus: the engine's overall status of the last run (1
  // every item downloaded, 0 otherwise), stored by DownloadThreadExit. The
  // dialog's thread alone writes and reads it.
  std::int32_t finallyDownloadStatus = 0;

  std::shared_ptr<WorkerThread> downloadThread;  // m_pDownloadThread

  // The download status refresher.
  StatusTarget downloadStatus;
  StopFlag downloadStatusStop{0};
  std::shared_ptr<WorkerThread> downloadRunningTextThread;  // m_pDownloadRunningTextThread

  // The speed display: bytes of the current transfer attempt.
  std::atomic<std::uint64_t> downloadedBytes{0};  // m_ulDownloadedBytes
  StopFlag speedStop{0};
  std::shared_ptr<WorkerThread> calculateDownloadSpeedThread;  // m_pCalculateDownloadSpeedThread
};

}  // namespace ridor
