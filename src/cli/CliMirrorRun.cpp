#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "mirror/MirrorJob.h"

namespace ridor {

// The mirror subcommand: the job fetches straight from the vendor over the
// session's transport, which the command line makes without the mirror of
// the settings file for this subcommand.
CliDocument CliSession::Mirror() {
  CliDocument document;
  MirrorJobOptions options;
  options.folder = m_args.folder;
  options.models = m_args.models;
  options.lastReport = [this] { return m_env.boxes->Last(); };
  // SIGINT and SIGTERM cancel the transfer under way (Run answers 130).
  options.stopRequested = [this] { return Stopped(); };
  const MirrorResult result = MirrorJob(*m_env.transport, options).Run();
  CliMirror mirror;
  mirror.folder = m_args.folder;
  mirror.models = m_args.models;
  mirror.files = result.files;
  document.mirror = mirror;
  switch (result.outcome) {
    case MirrorResult::Outcome::Mirrored:
      document.exitCode = kExitSuccess;
      break;
    case MirrorResult::Outcome::SomeFailed:
      document.exitCode = kExitItemsFailed;
      document.error = result.error;
      break;
    case MirrorResult::Outcome::Failed:
      document.exitCode = kExitFailure;
      document.error = result.error;
      break;
  }
  return document;
}

}  // namespace ridor
