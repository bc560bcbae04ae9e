#pragma once

#include "download/RunReport.h"

#include <vector>

namespace ridor {

// The command line's exit codes (documented in its usage text and manual).
inline constexpr int kExitSuccess = 0;   // success, or nothing to do
inline constexpr int kExitFailure = 1;   // vendor unreachable, catalogue unreadable, record unwritable, download failed
inline constexpr int kExitUpdates = 2;   // updates / self-update --check: updates available
inline constexpr int kExitNoDevice = 3;  // no device found
inline constexpr int kExitItemsFailed = 4;  // some items failed (the others installed)
inline constexpr int kExitRefused = 5;      // an installer or a new build refused by the signature or publisher check
// unknown subcommand or option, malformed address, unknown item, no --accept-license
inline constexpr int kExitUsage = 64;
inline constexpr int kExitRunning = 75;       // another instance (the program or the command line) is running
inline constexpr int kExitNotRoot = 77;       // not running as root
inline constexpr int kExitInterrupted = 130;  // stopped by SIGINT or SIGTERM through the run's own cancel

// The exit code of an install from the results of the items it ran (items
// left unchanged are not among them): a refusal decides over a failure, a failure over
// success. An item the run did not finish (pending, cancelled) counts as
// failed; a run stopped by a signal exits kExitInterrupted instead.
int InstallExitCode(const std::vector<ItemResult>& results);

}  // namespace ridor
