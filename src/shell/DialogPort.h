#pragma once

#include <QString>

#include <any>

namespace ridor {

// How a worker reaches its dialog without touching widgets. The dialog kit
// implements these on Qt; core tests use recording fakes. Every method may be
// called from any thread.

// One static text control (a row's status label, the speed label).
class LabelPort {
 public:
  virtual ~LabelPort() = default;
  // Sets the text and repaints the label's area over the dialog's background.
  // Runs on the GUI thread; the calling worker waits until it is done.
  virtual void SetTextAndRepaint(const QString& text) = 0;
};

// The dialog that owns a worker.
class DialogPort {
 public:
  virtual ~DialogPort() = default;
  // Posts the application message WM_APP+n. The payload (a text, a record, a
  // status word, or nothing) passes to the handler, which takes it over.
  // Returns at once.
  virtual void PostAppMessage(int n, std::any payload) = 0;
  // The dialog's control with that numeric id, or null. The returned port
  // lives as long as the dialog.
  virtual LabelPort* Control(int id) = 0;
  // Moves a progress bar control (0..100). Runs on the GUI thread and waits.
  virtual void SetProgressPos(int id, int position) = 0;
};

}  // namespace ridor
