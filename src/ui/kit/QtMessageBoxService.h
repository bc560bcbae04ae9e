#pragma once

#include "shell/MessageBoxService.h"

class QObject;

namespace ridor {

// Message boxes on Qt Widgets. A box is always shown by the GUI thread: a
// worker's call is handed over and the worker waits until the user has closed
// the box (the GUI thread keeps dispatching while it waits for workers). The
// box has the error, information or warning icon, stays on top of other
// windows, is brought to the front and is application modal.
class QtMessageBoxService : public MessageBoxService {
 public:
  // guiObject: any object living on the GUI thread (the application).
  explicit QtMessageBoxService(QObject* guiObject);
  void Show(const QString& text, BoxIcon icon) override;

 private:
  QObject* m_guiObject;
};

}  // namespace ridor
