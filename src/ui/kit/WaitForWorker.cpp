#include "ui/kit/WaitForWorker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

namespace ridor {

void InstallWorkerEndWakeup() {
  QThread* gui = QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread() : nullptr;
  if (gui == nullptr) {
    return;
  }
  QPointer<QThread> guiThread(gui);
  SetWorkerEndHook([guiThread] {
    // Runs on the ending worker's thread. wakeUp is thread-safe and sticky:
    // a wake that arrives before the GUI thread starts waiting still ends
    // that wait.
    if (QThread* thread = guiThread.data()) {
      if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread)) {
        dispatcher->wakeUp();
      }
    }
  });
}

void WaitForWorker(const std::shared_ptr<WorkerThread>& worker) {
  if (!worker) {
    return;
  }
  while (!worker->Finished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  worker->Join();
  // What the worker posted before it ended is already queued: dispatch it
  // now, so that a worker's last message never depends on how fast the end
  // was noticed.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ridor
