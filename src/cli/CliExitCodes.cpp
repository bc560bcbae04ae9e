/*
 * Folds the per-item results of an install into one exit code: a refusal decides over any failure,
 * and a failure decides over success.
 */
#include "cli/CliExitCodes.h"

namespace ridor {

int InstallExitCode(const std::vector<ItemResult>& results) {
  bool failed = false;
  for (const ItemResult result : results) {
    switch (result) {
      case ItemResult::Refused:
        // Returns at once, since no later item can change the answer.
        return kExitRefused;
      case ItemResult::Installed:
        break;
      case ItemResult::Pending:
      case ItemResult::Downloading:
      case ItemResult::Downloaded:
      case ItemResult::DownloadFailed:
      case ItemResult::Cancelled:
      case ItemResult::InstallFailed:
        failed = true;
        break;
    }
  }
  return failed ? kExitItemsFailed : kExitSuccess;
}

}  // namespace ridor
