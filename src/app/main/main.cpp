/*
 * Entry point: creates the QApplication and drops the program path from the arguments. Without
 * administrator rights it starts itself again elevated with the same arguments and ends. Otherwise
 * it fills the application's language and display scale, then runs InitInstance and ExitInstance.
 * It returns 0 on every path.
 */
#include "app/CRidorirOzorazApp.h"
#include "app/DefaultStartupSteps.h"
#include "platform/AdminRights.h"
#include "platform/Locale.h"
#include "shell/MessageBoxService.h"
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
  if (!ridor::HasAdministratorRights()) {
    // The same start again, with the rights it needs; this process ends.
    if (!ridor::RunElevated(arguments)) {
      ridor::ShowMessageBox(QStringLiteral("RidorirOzoraz needs administrator rights to install drivers and "
                                           "software. Please start it as an administrator."),
                            ridor::BoxIcon::Error);
    }
    return 0;
  }
  // The language and scale must be set before DefaultStartupSteps runs, because it copies the
  // scale into its lambdas when it is called.
  ridor::CRidorirOzorazApp app;
  app.m_wUILanguage = ridor::GetUILanguage();
  app.m_dpiZoomInRatio = ridor::ReadDpiZoomInRatio();
  // The steps hold app by reference for relaunching, so app must outlive InitInstance.
  app.InitInstance(arguments, ridor::DefaultStartupSteps(app));
  app.ExitInstance();
  return 0;
}
