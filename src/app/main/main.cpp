#include "app/CRidorirOzorazApp.h"
#include "app/DefaultStartupSteps.h"
#include "platform/Locale.h"
#include "ui/kit/DisplayScale.h"
#include "ui/kit/KitSetup.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) {
    arguments.removeFirst();  // the program path
  }
  ridor::InstallDialogKitServices();
  ridor::CRidorirOzorazApp app;
  app.m_wUILanguage = ridor::GetUILanguage();
  app.m_dpiZoomInRatio = ridor::ReadDpiZoomInRatio();
  app.InitInstance(arguments, ridor::DefaultStartupSteps(app));
  app.ExitInstance();
  return 0;
}
