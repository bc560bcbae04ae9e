/*
 * Calls a callable synchronously on the thread that owns context: in place when already on that
 * thread or when context is null, otherwise by a blocking queued invocation.
 */
#include "ui/kit/GuiThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace ridor {

void RunOnGuiThread(QObject* context, const std::function<void()>& call) {
  if (context == nullptr || QThread::currentThread() == context->thread()) {
    call();
    return;
  }
  // The lambda holds call by reference, which is enough because the caller blocks until it has
  // run.
  QMetaObject::invokeMethod(
      context, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

}  // namespace ridor
