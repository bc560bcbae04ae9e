#include "app/CRidorirOzorazApp.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) {
    arguments.removeFirst();  // the program path
  }
  ridor::CRidorirOzorazApp app;
  return app.InitInstance(arguments);
}
