#include "shell/Worker.h"

#include <mutex>
#include <utility>

namespace ridor {

namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

void RunEndHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(HookMutex());
    hook = Hook();
  }
  if (hook) {
    hook();
  }
}

}  // namespace

void SetWorkerEndHook(std::function<void()> hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

std::shared_ptr<WorkerThread> WorkerThread::Start(std::function<void()> routine) {
  std::shared_ptr<WorkerThread> worker(new WorkerThread());
  WorkerThread* self = worker.get();
  self->m_thread = std::thread([self, routine = std::move(routine)] {
    routine();
    self->m_finished.store(true, std::memory_order_release);
    RunEndHook();
  });
  return worker;
}

WorkerThread::~WorkerThread() {
  // A handle released unjoined would end the process (std::terminate); join
  // instead, which is what every owner does first anyway.
  Join();
}

void WorkerThread::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
    m_thread.join();
  }
}

}  // namespace ridor
