/*
 * Creates the one QApplication the GUI tests share and pumps its events while a test waits for a
 * condition.
 */
#include "GuiTestApp.h"

#include <QApplication>
#include <QElapsedTimer>

namespace ridor::test {

void EnsureGuiApp() {
  if (QApplication::instance() != nullptr) {
    return;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Static because QApplication keeps using argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "ridor_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);  // lives until the process ends
  (void)application;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > deadline.count()) {
      // Checked once more so a condition met during the last event round still counts.
      return condition();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace ridor::test
