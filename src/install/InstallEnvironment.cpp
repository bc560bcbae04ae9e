#include "install/InstallEnvironment.h"

#include "app/SystemHelpers.h"

#include <QStandardPaths>

namespace ridor {

QString ProgramFilesFolder() { return QStringLiteral(RIDOR_PROGRAM_FILES_DIR); }

QString FindMsiexecOnPath() { return QStandardPaths::findExecutable(QStringLiteral("msiexec")); }

InstallEnvironment DefaultInstallEnvironment(Spooler* spooler) {
  InstallEnvironment env;
  env.spooler = spooler;
  env.trust = DefaultCodeSignatureTrust();
  env.programFilesFolder = ProgramFilesFolder();
  env.workingFolder = GetUpdateTempFolder();
  env.isWow64 = &IsWow64;
  env.isWinVistaOrLater = &IsWinVistaOrLater;
  env.findMsiexec = &FindMsiexecOnPath;
  env.sleep = &SleepFor;
  return env;
}

}  // namespace ridor
