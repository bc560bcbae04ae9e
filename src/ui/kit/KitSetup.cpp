/*
 * Installs the worker-end wakeup and a message box service, bound to the application object, that
 * lives for the rest of the process.
 */
#include "ui/kit/KitSetup.h"

#include "ui/kit/QtMessageBoxService.h"
#include "ui/kit/WaitForWorker.h"

#include <QCoreApplication>

namespace ridor {

void InstallDialogKitServices() {
  InstallWorkerEndWakeup();
  static QtMessageBoxService service(QCoreApplication::instance());
  SetMessageBoxService(&service);
}

}  // namespace ridor
