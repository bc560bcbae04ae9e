#include "cli/CliMain.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
  // Qt Core only: the command line runs where there is no display.
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) {
    arguments.removeFirst();  // the program path
  }
  return ridor::RunCommandLine(arguments);
}
