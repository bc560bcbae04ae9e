#include "platform/AdminRights.h"

#include "platform/Process.h"

#include <QFileInfo>

#include <unistd.h>

namespace ridor {

bool HasAdministratorRights() { return ::geteuid() == 0; }

bool RunElevated(const QStringList& arguments) {
  const QString pkexec = QStringLiteral("/usr/bin/pkexec");
  const QString self = RunningExecutablePath();
  if (!QFileInfo(pkexec).isExecutable() || self.isEmpty()) {
    return false;
  }
  // pkexec keeps DISPLAY and XAUTHORITY for actions that allow a graphical
  // program (see packaging/org.durorir.ridorirozoraz.policy).
  QStringList pkexecArguments{self};
  pkexecArguments += arguments;
  int exitCode = -1;
  return RunHiddenAndWait(pkexec, pkexecArguments, &exitCode) && exitCode != 126 && exitCode != 127;
}

}  // namespace ridor
