#pragma once

namespace ridor {

// What the start-up calls once on the GUI thread, after the QApplication
// exists and before the first dialog or worker: every worker's end wakes the
// GUI thread's dispatcher (WaitForWorker), and message boxes from any thread
// are shown with Qt (QtMessageBoxService, kept for the rest of the process).
void InstallDialogKitServices();

}  // namespace ridor
