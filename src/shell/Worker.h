#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ridor {

// A worker thread started with one routine, as a dialog starts its workers and
// keeps each one's handle in a member. The handle is shared: the dialog's
// thread holds it to join the worker (through WaitForWorker in the dialog
// kit), the worker itself only marks its end.
class WorkerThread {
 public:
  // Starts routine on a new thread. The returned handle must be joined
  // (Join or WaitForWorker) before it is released.
  static std::shared_ptr<WorkerThread> Start(std::function<void()> routine);

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  // True once the routine has returned. Any thread.
  [[nodiscard]] bool Finished() const { return m_finished.load(std::memory_order_acquire); }

  // Blocks until the routine has returned; returns at once for an ended or
  // already joined worker. Only the owning thread joins.
  void Join();

 private:
  WorkerThread() = default;

  std::thread m_thread;
  std::atomic<bool> m_finished{false};
};

// Called on a worker's own thread right after its routine returns, so that a
// thread waiting for it while it dispatches messages (the dialog kit's
// WaitForWorker) wakes up. Set once by the dialog kit before any worker runs.
void SetWorkerEndHook(std::function<void()> hook);

// The plain 32-bit words that pause and cancel workers: written by the
// dialog's thread, polled by workers.
using StopFlag = std::atomic<std::uint32_t>;

}  // namespace ridor
