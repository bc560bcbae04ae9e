// Workers and the GUI thread: WaitForWorker keeps the GUI thread's events
// flowing, so a worker's posted messages, blocking label and progress calls
// and message boxes are served while the GUI thread waits for it.
#include "GuiTestApp.h"
#include "shell/MessageBoxService.h"
#include "shell/Worker.h"
#include "ui/kit/QtMessageBoxService.h"
#include "ui/kit/SkinDialog.h"
#include "ui/kit/SkinProgressBar.h"
#include "ui/kit/WaitForWorker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ridor {
namespace {

using namespace std::chrono_literals;

// Ends the process if a wait hangs, so that a deadlock fails the test run
// instead of stalling it.
class Watchdog {
 public:
  // wait_for returns false only when the limit passes with m_stop still false; the predicate keeps
  // a spurious wakeup from ending the watch early, and abort ends the whole run at once.
  explicit Watchdog(std::chrono::seconds limit)
      : m_thread([this, limit] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, limit, [this] { return m_stop; })) {
            std::fprintf(stderr, "deadlock: the GUI thread's wait did not end\n");
            std::abort();
          }
        }) {}
  // Setting m_stop under the mutex before notifying means the watcher cannot miss it between
  // testing the predicate and sleeping; the join keeps the thread from outliving the members it
  // reads.
  ~Watchdog() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_stop = false;
  // Declared last so it is built after the mutex, condition variable and flag its lambda uses, as
  // members are initialized in declaration order.
  std::thread m_thread;
};

class CountingLabel : public QLabel {
 public:
  // Atomic because the worker reads the count while the GUI thread paints.
  std::atomic<int> paints{0};
  // Stays true unless some paint runs off the application's thread.
  std::atomic<bool> paintedOnGuiThread{true};

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (QThread::currentThread() != QApplication::instance()->thread()) {
      paintedOnGuiThread = false;
    }
    ++paints;
    QLabel::paintEvent(event);
  }
};

class WorkerDialog : public SkinDialog {
 public:
  // The ids given to Place are the ones the workers later pass to Control and SetProgressPos.
  WorkerDialog() : SkinDialog(475, 119, 1.0) {
    status = Place(1057, new CountingLabel, 0, 41, 475, 32);
    bar = Place(1058, new SkinProgressBar, 24, 81, 426, 14);
  }
  CountingLabel* status;
  SkinProgressBar* bar;
};

class WorkerWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApp();
    InstallWorkerEndWakeup();
  }
};

TEST_F(WorkerWaitTest, ReturnsAtOnceForAWorkerThatHasEndedAndForNone) {
  Watchdog watchdog(60s);
  auto worker = WorkerThread::Start([] {});
  // Spinning until the end ensures WaitForWorker meets a worker that has already ended; if it
  // blocked regardless, the watchdog would abort.
  while (!worker->Finished()) {
    std::this_thread::sleep_for(1ms);
  }
  WaitForWorker(worker);  // nothing will ever wake the dispatcher again
  WaitForWorker(worker);  // a second join of the same handle
  // A null handle must return at once as well.
  WaitForWorker(nullptr);
  EXPECT_TRUE(worker->Finished());
}

TEST_F(WorkerWaitTest, AMessagePostedByTheWorkerBeforeItEndsIsDispatchedDuringTheWait) {
  Watchdog watchdog(60s);
  WorkerDialog dialog;
  dialog.show();
  bool handled = false;
  bool handledOnGuiThread = false;
  dialog.SetAppMessageHandler(1, [&](std::any payload) {
    // any_cast throws bad_any_cast unless the payload holds exactly std::shared_ptr<QString>, so
    // it must match what the worker posts.
    handled = std::any_cast<std::shared_ptr<QString>>(payload) != nullptr;
    handledOnGuiThread = QThread::currentThread() == QApplication::instance()->thread();
  });
  DialogPort* port = &dialog;
  for (int round = 0; round < 20; ++round) {  // both orders of post and end noticed
    handled = false;
    auto worker =
        WorkerThread::Start([port] { port->PostAppMessage(1, std::make_shared<QString>(QStringLiteral("done"))); });
    WaitForWorker(worker);
    EXPECT_TRUE(worker->Finished());
    // handled is cleared at the top of each round, so a round whose message was never dispatched
    // fails by itself.
    ASSERT_TRUE(handled) << "round " << round;
    EXPECT_TRUE(handledOnGuiThread);
  }
}

TEST_F(WorkerWaitTest, BlockingLabelAndProgressCallsOfAWorkerAreServedWhileTheGuiThreadWaits) {
  Watchdog watchdog(60s);
  WorkerDialog dialog;
  dialog.show();
  // Lets the paints from show() happen first, so the baseline excludes them and only the worker's
  // repaints count toward the +3.
  QCoreApplication::processEvents();
  const int paintsBefore = dialog.status->paints.load();
  std::atomic<int> paintsSeenByWorker{-1};
  std::atomic<bool> unknownIsNull{false};
  DialogPort* port = &dialog;
  CountingLabel* status = dialog.status;
  auto worker = WorkerThread::Start([&, port, status] {
    // 4711 is no id the dialog placed, so Control must return null for it.
    unknownIsNull = port->Control(4711) == nullptr;
    for (int n = 1; n <= 3; ++n) {
      // The three calls set one, two and three dots; the last text is the one checked after the
      // wait.
      port->Control(1057)->SetTextAndRepaint(QStringLiteral("Checking for updates") + QString(n, u'.'));
    }
    // Repainted before the call returned: the worker waited for it.
    paintsSeenByWorker = status->paints.load();
    port->SetProgressPos(1058, 42);
  });
  WaitForWorker(worker);
  EXPECT_TRUE(unknownIsNull);
  EXPECT_EQ(dialog.status->text(), QStringLiteral("Checking for updates..."));
  // Each of the three calls must have painted at least once before returning.
  EXPECT_GE(paintsSeenByWorker.load(), paintsBefore + 3);
  EXPECT_TRUE(dialog.status->paintedOnGuiThread);
  EXPECT_EQ(dialog.bar->value(), 42);

  // The same call on the GUI thread itself runs directly.
  dialog.Control(1057)->SetTextAndRepaint(QStringLiteral("No updates available."));
  EXPECT_EQ(dialog.status->text(), QStringLiteral("No updates available."));
}

TEST_F(WorkerWaitTest, AWorkersErrorBoxIsShownByTheGuiThreadAndTheWorkerWaitsUntilItIsClosed) {
  Watchdog watchdog(60s);
  QtMessageBoxService service(QApplication::instance());
  SetMessageBoxService(&service);
  std::atomic<bool> workerReturned{false};
  QString seenText;
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  bool onTop = false;
  bool modal = false;
  bool workerWasBlocked = false;
  QTimer poll;
  // The box is modal and shown while WaitForWorker runs, so this timer fires from within that
  // wait; it records the box, checks the worker has not yet returned, then clicks Ok.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) {
        continue;
      }
      seenText = box->text();
      seenIcon = box->icon();
      onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
      modal = box->isModal();
      workerWasBlocked = !workerReturned;
      // The click lets ShowMessageBox return on the worker; without it the wait never ends and the
      // watchdog aborts.
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(20);
  auto worker = WorkerThread::Start([&workerReturned] {
    ShowMessageBox(QStringLiteral("Error WinHttpOpen. GetLastError() : 12029"), BoxIcon::Error);
    workerReturned = true;
  });
  WaitForWorker(worker);
  poll.stop();
  // Cleared so no later test reaches this stack object through the global service.
  SetMessageBoxService(nullptr);
  EXPECT_EQ(seenText, QStringLiteral("Error WinHttpOpen. GetLastError() : 12029"));
  // BoxIcon::Error is shown as QMessageBox::Critical.
  EXPECT_EQ(seenIcon, QMessageBox::Critical);
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(workerWasBlocked);
  EXPECT_TRUE(workerReturned);
}

}  // namespace
}  // namespace ridor
