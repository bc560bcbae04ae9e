#include "cli/CliMain.h"

#include "cli/CliDocument.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/TerminalPort.h"
#include "platform/AdminRights.h"
#include "platform/DebugOutput.h"
#include "platform/SingleInstance.h"
#include "platform/SystemFolders.h"
#include "platform/Terminal.h"
#include "record/InstallRecord.h"
#include "shell/BuildSettings.h"
#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/MessageBoxService.h"
#include "shell/SystemHelpers.h"
#include "transfer/CurlTransport.h"
#include "transfer/ProgramTransport.h"

namespace ridor {

namespace {

constexpr const char* kPrefix = "ridorirozoraz-cli - ";

// The name the program's marker carries: the command line and the program
// exclude each other.
const QString kMarkerName = QStringLiteral("RidorirOzoraz.exe");
const QString kAnotherRunning = QStringLiteral("another RidorirOzoraz is running");

// Writes the document of a command that ended before it ran.
int Finish(CliOutput& output, CliDocument document) {
  if (!document.error.isEmpty()) {
    output.Error(document.error);
  }
  output.Document(CliJsonText(document));
  output.Text(CliHumanText(document));
  return document.exitCode;
}

CliDocument EarlyEnd(CliCommand command, int exitCode, const QString& error) {
  CliDocument document;
  document.command = command;
  document.exitCode = exitCode;
  document.error = error;
  return document;
}

// Takes the firewall rules away again however the command ends.
class FirewallRules {
 public:
  void Open() {
    if (!m_opened) {
      AddFirewallRules(kPrefix);
      m_opened = true;
    }
  }
  ~FirewallRules() {
    if (m_opened) {
      RemoveFirewallRules(kPrefix);
    }
  }

 private:
  bool m_opened = false;
};

// Runs the subcommand over transport, with the log, the stop signals and
// the terminal's message boxes in place.
int RunSession(const CliArguments& args, const QStringList& arguments, CliOutput& output,
               std::shared_ptr<HttpTransport> transport) {
  if (args.log) {
    TurnLogOn(CommonAppDataFolder());
  } else {
    // The workers' In and Out lines are for a log reader, not for a script.
    SetDebugOutputSink([](const QString&) {});
  }
  LogText(QString());
  LogF("%s%s", kPrefix, arguments.join(u' '));
  InstallStopSignalHandlers();

  TerminalMessageBoxes boxes(output);
  SetMessageBoxService(&boxes);
  FirewallRules firewall;
  CliEnvironment environment;
  environment.transport = std::move(transport);
  environment.output = &output;
  environment.boxes = &boxes;
  environment.recordFolder = InstallRecord::SystemFolder();
  environment.openFirewall = [&firewall] { firewall.Open(); };
  environment.stopRequested = [] { return ReceivedStopSignal() != 0; };
  CliDocument document;
  {
    CliSession session(args, environment);
    document = session.Run();
  }
  SetMessageBoxService(nullptr);
  return Finish(output, std::move(document));
}

}  // namespace

int RunCommandLine(const QStringList& arguments) {
  ReserveStandardOutput();
  const CliParse parse = ParseCliArguments(arguments);
  const CliArguments& args = parse.arguments;
  CliOutput output(args.json, StandardOutputIsTerminal(), WriteStandardOutput, WriteStandardError);
  if (!parse.error.isEmpty()) {
    return Finish(output, EarlyEnd(args.command, kExitUsage, parse.error + QStringLiteral(" (see --help)")));
  }
  if (args.help) {
    WriteStandardOutput(CliUsage(args.command).toUtf8());
    return kExitSuccess;
  }
  if (args.version) {
    WriteStandardOutput(Format("ridorirozoraz-cli %s\n", settings::ProgramVersion).toUtf8());
    return kExitSuccess;
  }
  // The mirror job touches only its folder: an administrator may run it as a
  // service user, next to a running program, and it fetches straight from
  // the vendor whatever the settings file says.
  if (args.command == CliCommand::Mirror) {
    return RunSession(args, arguments, output, std::make_shared<CurlTransport>());
  }
  // No elevation prompt from a command line: a script must say sudo itself.
  if (!HasAdministratorRights()) {
    return Finish(output, EarlyEnd(args.command, kExitNotRoot, QStringLiteral("must be run as root")));
  }
  // The administrator's settings decide where every transfer goes; a file
  // that cannot be taken stops the command before anything is sent.
  ProgramTransport program =
      MakeProgramTransport(QString::fromUtf8(settings::AdminSettingsFile), std::make_shared<CurlTransport>());
  if (!program.problem.isEmpty()) {
    return Finish(output, EarlyEnd(args.command, kExitFailure, program.problem));
  }
  SingleInstanceMarker marker;
  switch (marker.Create(kMarkerName, {})) {
    case SingleInstanceMarker::Result::Created:
      // The marker is per login session: an instance another user started
      // (the program raised through pkexec, a command line through sudo)
      // holds its own. Never two updaters at once on one machine.
      if (SingleInstanceMarker::HeldInAnotherSession(kMarkerName)) {
        return Finish(output, EarlyEnd(args.command, kExitRunning, kAnotherRunning));
      }
      break;
    case SingleInstanceMarker::Result::AlreadyRunning:
      return Finish(output, EarlyEnd(args.command, kExitRunning, kAnotherRunning));
    case SingleInstanceMarker::Result::Failed:
      return Finish(output,
                    EarlyEnd(args.command, kExitFailure, QStringLiteral("Could not create file mapping object")));
  }
  return RunSession(args, arguments, output, std::move(program.transport));
}

}  // namespace ridor
