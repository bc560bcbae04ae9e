/*
 * Fills an InstallEnvironment with the program's real dependencies: the build's program-files
 * folder, an msiexec lookup in the system's folders, the default trust, the running executable as
 * publisher, the working folder, and the platform checks and sleep as function pointers.
 */
#include "install/InstallEnvironment.h"

#include "platform/Process.h"
#include "platform/SystemTool.h"
#include "shell/DefaultCodeSignatureTrust.h"
#include "shell/SystemHelpers.h"

namespace ridor {

QString ProgramFilesFolder() { return QStringLiteral(RIDOR_PROGRAM_FILES_DIR); }

QString FindMsiexec() { return SystemToolPath(QStringLiteral("msiexec")); }

InstallEnvironment DefaultInstallEnvironment(Spooler* spooler) {
  InstallEnvironment env;
  env.spooler = spooler;
  env.trust = DefaultCodeSignatureTrust();
  env.publisherExecutable = RunningExecutablePath();
  env.programFilesFolder = ProgramFilesFolder();
  env.workingFolder = GetUpdateTempFolder();
  env.isWow64 = &IsWow64;
  env.isWinVistaOrLater = &IsWinVistaOrLater;
  env.findMsiexec = &FindMsiexec;
  env.sleep = &SleepFor;
  return env;
}

}  // namespace ridor
