#pragma once

#include "shell/Worker.h"

#include <memory>

namespace ridor {

// Makes every worker's end wake the GUI thread's event dispatcher, so that a
// WaitForWorker blocked waiting for events notices the end at once. Called
// once at start on the GUI thread, after the QApplication exists and before
// any worker runs.
void InstallWorkerEndWakeup();

// Joins a worker from the GUI thread while keeping its events flowing: posted
// application messages, the blocking label and progress calls of workers,
// message boxes and repaints are all served during the wait. Returns when the
// worker's routine has ended, after dispatching what it posted before it
// ended; at once for an ended worker or a null handle.
void WaitForWorker(const std::shared_ptr<WorkerThread>& worker);

}  // namespace ridor
