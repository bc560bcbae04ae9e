#pragma once

#include "download/RunReport.h"

#include <vector>

namespace ridor {

// The command line's exit codes (documented in its usage text and manual).
enum CliExitCode : int {
  kExitSuccess = 0,        // success, or nothing to do
  kExitFailure = 1,        // vendor unreachable, catalogue unreadable, record unwritable, download failed
  kExitUpdates = 2,        // updates / self-update --check: updates available
  kExitNoDevice = 3,       // no device found
  kExitItemsFailed = 4,    // some items failed (the others installed)
  kExitRefused = 5,        // an installer or a new build refused by the signature or publisher check
  kExitUsage = 64,         // unknown subcommand or option, malformed address, unknown item, no --accept-license
  kExitRunning = 75,       // another instance (the program or the command line) is running
  kExitNotRoot = 77,       // not running as root
  kExitInterrupted = 130,  // stopped by SIGINT or SIGTERM through the run's own cancel
};

// The exit code of an install from the results of its items (items left
// unchanged count as done): a refusal decides over a failure, a failure over
// success. An item the run did not finish (pending, cancelled) counts as
// failed; a run stopped by a signal exits kExitInterrupted instead.
int InstallExitCode(const std::vector<ItemResult>& results);

}  // namespace ridor
