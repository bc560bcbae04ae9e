#pragma once

#include <functional>

class QObject;

namespace ridor {

// Runs call on the thread that owns context and returns when it is done, the
// way SendMessage serves a worker's call into the window system: on that
// thread itself the call runs directly; from any other thread it is queued to
// context's thread and the caller blocks until it has run. The owning thread
// must be dispatching events meanwhile (a modal dialog's loop, or
// WaitForWorker), which is how every join of a worker is written.
void RunOnGuiThread(QObject* context, const std::function<void()>& call);

}  // namespace ridor
