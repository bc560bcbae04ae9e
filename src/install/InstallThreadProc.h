#pragma once

namespace ridor {

struct InstallRun;
struct InstallEnvironment;

// The install worker of one press of Install. Takes the downloaded packages
// from run.downloadedFiles one at a time, unpacks each, runs the recipe its
// item's display name chooses and marks the item Installed, while the
// download engine goes on with the next package. Paused while run.runSwitch
// is 0 (looked at between items only); stops at the next check (between
// items and between archive entries, never during an installer) when
// run.cancelInstall is set, and then posts nothing. Otherwise it ends when
// run.downloadFinished is set and the queue is empty, and posts WM_APP+2
// (kInstallDoneMessage) to run.mainDialog. Each item it finishes with gets
// its outcome in run.report (what ran, exit statuses, the print queue; the
// row text and Installed stay as they always were) and goes to
// env.itemEnded. Starts the status animation worker
// (run.runningTextThread) when none runs; the dialog stops and joins it.
// Returns 0.
int InstallThreadProc(InstallRun& run, InstallEnvironment& env);

}  // namespace ridor
