#include "install/InstallThreadProc.h"

#include "download/ProgressWorkers.h"
#include "install/InstallEnvironment.h"
#include "install/InstallRecipe.h"
#include "install/InstallRun.h"
#include "install/PackageExtraction.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/StringTable.h"

#include <chrono>
#include <vector>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazDlg - ";
constexpr std::chrono::milliseconds kPausedPoll{1000};
constexpr std::chrono::milliseconds kWaitingPoll{500};
constexpr std::chrono::milliseconds kInstalledPause{250};

constexpr int kTextExtracting = 131;
constexpr int kTextInstalling = 132;
constexpr int kTextInstalled = 133;

bool CancelNoticed(const InstallRun& run) {
  if (run.cancelInstall.load() == 0) {
    return false;
  }
  LogF("%sm_bCancelInstallThread is TRUE", kPrefix);
  return true;
}

// Points the status animation at the item's row with text, and starts the
// animation worker when none runs. The text is replaced before the row is
// pointed at, so the animation never shows an earlier item's text on this row.
void AnimateRow(InstallRun& run, const InstallEnvironment& env, const ItemInfo& item, int textId) {
  run.runningText.SetText(LoadText(textId));
  run.runningText.Point(item.Owner, item.StatusLabel);
  if (!run.runningTextThread) {
    run.runningTextStop.store(0);
    const Sleeper sleep = env.sleep;
    run.runningTextThread =
        WorkerThread::Start([&run, sleep] { RunningTextThreadProc(run.runningText, run.runningTextStop, sleep); });
  }
}

// The end of an item whose recipe has run, whatever it found to run.
void MarkInstalled(InstallRun& run, const InstallEnvironment& env, ItemInfo& item) {
  run.runningText.Clear();
  run.runningText.SetText(LoadText(kTextInstalled));
  env.sleep(kInstalledPause);
  if (item.StatusLabel != nullptr) {
    item.StatusLabel->SetTextAndRepaint(LoadText(kTextInstalled));
  }
  item.Installed = 1;
}

// The item's result from what its recipe ran: Refused when an installer was
// refused, InstallFailed (error naming it) when one could not start or ended
// with another status than 0, otherwise Installed.
void NoteRecipe(ItemOutcome& outcome, RecipeRun ran) {
  outcome.result = ItemResult::Installed;
  outcome.error.clear();
  for (const InstallerRun& installer : ran.installers) {
    if (installer.refused) {
      outcome.result = ItemResult::Refused;
      outcome.error = Format("installer refused by the signature check: %s", installer.program);
      break;
    }
    if (installer.exitStatus != 0 && outcome.result == ItemResult::Installed) {
      outcome.result = ItemResult::InstallFailed;
      outcome.error = installer.exitStatus == -1
                          ? Format("installer did not start or did not end normally: %s", installer.program)
                          : Format("installer %s ended with status %d", installer.program, installer.exitStatus);
    }
  }
  outcome.installers = std::move(ran.installers);
  outcome.queue = std::move(ran.queue);
}

// Records the item's outcome and tells whoever runs the worker.
void EndItem(InstallRun& run, const InstallEnvironment& env, const ItemInfo& item, std::size_t index,
             const std::function<void(ItemOutcome&)>& change) {
  run.report.Update(index, change);
  if (env.itemEnded) {
    env.itemEnded(item, run.report.At(index));
  }
}

// A package this worker unpacked; its folder goes when the run ends.
struct UnpackedPackage {
  QString path;
  PackageExtraction extraction;
};

// Unpacks and installs one downloaded package. False when a cancel was
// noticed and the worker is to end.
bool ProcessItem(InstallRun& run, InstallEnvironment& env, const DownloadedFileInfo& entry,
                 std::vector<UnpackedPackage>& unpacked) {
  if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= run.selection.size()) {
    LogF("%sno item %d in the selection, package left alone: %s", kPrefix, static_cast<int>(entry.index), entry.path);
    return true;
  }
  const auto index = static_cast<std::size_t>(entry.index);
  ItemInfo& item = run.selection[index];

  AnimateRow(run, env, item, kTextExtracting);
  LogF("%sExtract File", kPrefix);
  const PackageExtraction extraction =
      ExtractPackage(entry.path, env.workingFolder, run.cancelInstall, env.extractionLimits);
  unpacked.push_back({entry.path, extraction});
  if (CancelNoticed(run)) {
    run.report.Update(index, [](ItemOutcome& outcome) { outcome.result = ItemResult::Cancelled; });
    return false;
  }
  if (extraction.outcome != PackageExtraction::Outcome::Extracted) {
    // Nothing of a package that did not unpack whole is run. The row stops
    // moving and stays unmarked; the next package goes on.
    LogF("%spackage not installed: %s", kPrefix, entry.path);
    run.runningText.Clear();
    if (item.StatusLabel != nullptr) {
      item.StatusLabel->SetTextAndRepaint(QString());
    }
    EndItem(run, env, item, index, [&extraction](ItemOutcome& outcome) {
      outcome.result = ItemResult::InstallFailed;
      outcome.error = extraction.failure;
    });
    return true;
  }

  LogF("%sInstall", kPrefix);
  AnimateRow(run, env, item, kTextInstalling);
  const QString displayName = item.DisplayName.str();
  LogF("%sDisplayName: %s", kPrefix, displayName);
  RecipeRun ran = RunInstallRecipe(ChooseInstallRecipe(displayName), env, extraction.packageFolder, item.DeviceCopy);
  MarkInstalled(run, env, item);
  EndItem(run, env, item, index, [&ran](ItemOutcome& outcome) { NoteRecipe(outcome, std::move(ran)); });
  return true;
}

// The end of the run: the installers of every package have ended, so what
// the packages unpacked is of no further use. Left behind, every run would
// add a copy of each package to the working folder.
void RemoveUnpackedPackages(const InstallEnvironment& env, const std::vector<UnpackedPackage>& unpacked) {
  for (const UnpackedPackage& package : unpacked) {
    LogF("%sremove extracted package: %s", kPrefix, package.path);
    RemoveExtractedPackage(package.path, env.workingFolder, package.extraction);
  }
}

}  // namespace

int InstallThreadProc(InstallRun& run, InstallEnvironment& env) {
  LogRoutineIn(kPrefix, "InstallThreadProc");
  std::vector<UnpackedPackage> unpacked;
  while (!CancelNoticed(run)) {
    if (run.runSwitch.load() == 0) {
      LogF("%sPause install", kPrefix);
      env.sleep(kPausedPoll);
      continue;
    }
    if (run.downloadFinished.load() != 0 && run.downloadedFiles.Count() == 0) {
      LogF("%sm_DownloadedFileInfoPool is empty", kPrefix);
      break;
    }
    const std::optional<DownloadedFileInfo> entry = run.downloadedFiles.TakeFront();
    if (!entry) {
      env.sleep(kWaitingPoll);
      continue;
    }
    if (!ProcessItem(run, env, *entry, unpacked)) {
      break;
    }
  }
  RemoveUnpackedPackages(env, unpacked);
  if (run.cancelInstall.load() == 0 && run.mainDialog != nullptr) {
    run.mainDialog->PostAppMessage(kInstallDoneMessage, {});
  }
  LogRoutineOut(kPrefix, "InstallThreadProc");
  return 0;
}

}  // namespace ridor
