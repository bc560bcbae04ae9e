#pragma once

#include "shell/DialogPort.h"
#include "shell/Sleeper.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"
#include "transfer/HttpTransport.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ridor {

// Tells the self-update's status animation to stop: cleared by the dialog when
// it starts, set by every handler that ends the check. Written by the dialog's
// thread, read by the animation worker between its cycles.
extern StopFlag g_bStopRunningText;

// The self-update dialog's three workers. Each is a plain routine started on
// its own WorkerThread by the dialog, which outlives it; the dialog's ports and
// the transport (the dialog's, given by the composition root) are not owned.
class SelfUpdateWorkers {
 public:
  // How the catalogue fetch opens the firewall (AddFirewallRules in the
  // program; tests pass their own so that the machine's firewall stays as it
  // is).
  using FirewallStep = std::function<void(const char* prefix)>;

  // The status animation: every 500 ms the target's label shows its text
  // followed by one, two or three "." and two, one or no blanks, so the text
  // keeps its width. The text is read anew each cycle, so a new text shows
  // from the next one. Ends when stop is set (at once when it already is). A
  // target without a label idles without advancing the dots.
  static void RunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep = SleepFor);

  // The catalogue fetch: opens the firewall, then always fetches the model's
  // catalogue into its cache path (an existing file is replaced) and posts
  // WM_APP+1 with that path (QString) or, after the transfer's error box,
  // WM_APP+2.
  static void DownloadJsonFileThreadProc(HttpTransport& transport, DialogPort* dialog, const QString& model,
                                         const FirewallStep& addFirewallRules = DefaultFirewallStep());

  // The installer download of url into "RidorirOzoraz.exe" in the working
  // folder, moving the progress bar 1058 on the way. Posts exactly one of
  // WM_APP+3 with the file's path (QString) or, after the error box,
  // WM_APP+4. The downloaded file is made executable for its owner only.
  // A Content-Length above kMaxInstallerBytes, or one without room beside the
  // free space a download keeps, is refused before the GET; a body longer
  // than announced, or one that runs out of room, is stopped and its file
  // removed (TransferFile); both fail with "Error WriteFile. GetLastError() :
  // %d".
  static void DownloadInstallerThreadProc(HttpTransport& transport, DialogPort* dialog, const QString& url);

  // The largest new build the download takes: a build of the program with
  // its debug information is under 30 MiB.
  static constexpr std::uint64_t kMaxInstallerBytes = 256ull * 1024 * 1024;

  static FirewallStep DefaultFirewallStep();
};

}  // namespace ridor
