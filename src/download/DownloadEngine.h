#pragma once

#include "download/DownloadRun.h"
#include "download/ProgressWorkers.h"
#include "shell/Worker.h"
#include "transfer/HttpTransport.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>

namespace ridor {

// The download engine: fetches the package of every item of run.selection,
// one after the other, into the working folder and queues each finished file
// for the install worker (run.downloadedFiles). Runs on its own worker thread,
// started by the main dialog's Install button after it has cleared
// run.cancelDownload and run.downloadFinished and set run.runSwitch to 1.
//
// Per item: a HEAD request with the Location chain followed by hand (a new
// connection per hop, at most kMaxRedirects hops), the size from
// Content-Length, then up to 30 GET attempts of the whole file on the HEAD's
// connection, unless a local file of exactly that size is already there
// (where run.place says; by default the working folder).
// Failures before the transfer end the run; failures of the transfer fail
// only their item. Limits: a Content-Length above PackageSizeLimit ends the
// run before anything is written; a body longer than its Content-Length, or
// one that would leave less free space than a download keeps (TransferFile),
// is stopped, its file removed, reported as "Error WriteFile. GetLastError()
// : %d" and fails its item without a further attempt. Progress goes to the row labels through run.downloadStatus
// (the engine starts the refresher and the speed worker itself and leaves
// their handles in run). At the end, unless run.cancelDownload was set, posts
// run.mainDialog WM_APP+1 (kDownloadDoneMessage) with the overall status word
// as a std::int32_t payload: 1 when every item succeeded, else 0.
//
// Each item's entry of run.report (by selection index, reset by the runner):
// Downloading when the engine starts it, expectedBytes once the probe has the
// size, bytes as they arrive (every attempt's, so 0 for a file that was
// already whole), seconds for the item's whole work; then Downloaded with
// localPath just before it is queued, DownloadFailed with the reported text
// (or the logged reason where no box is shown), or Cancelled when the cancel
// flag ended it. Items after a failure that ends the run stay Pending.
//
// Every session is opened from transport (the program's CurlTransport, passed
// by the dialog that starts the engine and alive until the engine ends).
// sleep serves the fixed waits (250 ms after an attempt and before a queue
// entry, 1000 ms between pause polls); tests pass their own.
void DownloadThreadProc(DownloadRun& run, HttpTransport& transport, const Sleeper& sleep = SleepFor);

// Hops of a redirect chain followed before the run ends as a failed probe.
inline constexpr int kMaxRedirects = 10;

// How far a package may exceed the size its catalogue entry lists (megabytes
// of 2^20 bytes, as text with two decimals, so rounded by up to 0.005): a
// quarter more, plus 1 MiB for the rounding of small packages.
inline constexpr double kPackageSizeMargin = 1.25;
inline constexpr double kPackageSizeSlack = 1024.0 * 1024.0;

// The most bytes the engine takes for an item whose catalogue size is
// sizeInMB (ItemInfo::SizeValue): a Content-Length above it ends the run
// before anything is written. Sizes that are not a positive number count as
// 0, which leaves the slack.
std::uint64_t PackageSizeLimit(double sizeInMB);

// The local file of an item: the working folder and the last path component
// (after the last slash or backslash) of its file name; a component that is
// empty or only dots becomes "_". Empty when there is no working folder.
QString LocalDownloadPath(const QString& workingFolder, const QString& downLoadFileName);

// Joins one worker for the dialog: the dialog passes the kit's WaitForWorker
// (which keeps dispatching its messages meanwhile), tests WorkerThread::Join.
using JoinWorker = std::function<void(WorkerThread&)>;

// The main dialog's handler of WM_APP+1, on the dialog's thread: stores the
// engine's status word (payload) in run.finallyDownloadStatus, joins the
// engine, stops and joins the status refresher and the speed worker, clears
// their handles and sets run.downloadFinished.
void DownloadThreadExit(DownloadRun& run, const std::any& payload, const JoinWorker& join);

}  // namespace ridor
