#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ridor {

// Where one item of a run stands. Download* are set by the download engine,
// the others by the install worker; an item the run never reached stays
// Pending.
enum class ItemResult : std::uint8_t {
  Pending,         // not reached (yet)
  Downloading,     // the engine works on it
  Downloaded,      // its package is in the working folder, queued for install
  DownloadFailed,  // the probe or every attempt failed (error says why)
  Cancelled,       // the run was cancelled while the item was under way
  Installed,       // unpacked, every installer started and ended with status 0
  InstallFailed,   // did not unpack, or an installer could not start or ended with another status
  Refused,         // an installer file failed the file or signature checks and was not started
};

// One installer the install recipe started, or refused to start.
struct InstallerRun {
  QString program;        // full path of what was run (or refused)
  QStringList arguments;  // as passed, never through a shell
  int exitStatus = -1;    // -1: not started, or did not exit normally
  bool refused = false;   // failed the file or signature checks: never started
};

// What became of one item of the selection: filled by the two workers,
// read by whoever runs them (the main dialog does not show it; the command
// line prints it and the install record keeps it).
struct ItemOutcome {
  ItemResult result = ItemResult::Pending;
  std::uint64_t expectedBytes = 0;       // the package's Content-Length, once probed
  std::uint64_t bytes = 0;               // bytes transferred by this run (0 when the local file was already whole)
  double seconds = 0.0;                  // time spent downloading the item
  QString error;                         // why it failed, one line; empty otherwise
  QString localPath;                     // the downloaded package, once downloaded
  std::vector<InstallerRun> installers;  // in the order they ran
  QString queue;                         // the print queue created for it; empty when none
};

// The outcomes of one run, one per selection entry, by selection index.
// Threads: the download engine and the install worker update it while they
// run, the runner's thread reads copies (for a progress display, or after
// joining the workers). Every method takes the one lock; readers get copies.
class RunReport {
 public:
  // Empties the report and makes count Pending entries; called by the runner
  // before it starts the workers.
  void Reset(std::size_t count);
  // Runs change on entry index under the lock; an index out of range is
  // ignored. change must not call back into the report.
  void Update(std::size_t index, const std::function<void(ItemOutcome&)>& change);
  [[nodiscard]] ItemOutcome At(std::size_t index) const;
  [[nodiscard]] std::vector<ItemOutcome> Snapshot() const;
  [[nodiscard]] std::size_t Size() const;

 private:
  mutable std::mutex m_lock;
  std::vector<ItemOutcome> m_items;
};

// The texts of a result as the command line's JSON and the install record
// write them: "pending", "downloading", "downloaded", "download-failed",
// "cancelled", "installed", "install-failed", "refused".
const char* ItemResultText(ItemResult result);

}  // namespace ridor
