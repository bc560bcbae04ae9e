#pragma once

#include <QString>

namespace ridor {

enum class BoxIcon { Error, Information, Warning };

// Message boxes, callable from any thread. The box is modal to the calling
// thread: the call returns when the user has closed it. The dialog kit installs
// the Qt implementation at start; tests install one that records the texts and
// answers at once.
class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows text with the icon, brought to the foreground and kept on top.
  virtual void Show(const QString& text, BoxIcon icon) = 0;
};

// Installs the process-wide service (not owned). Without one, boxes are
// written to the debugger output.
void SetMessageBoxService(MessageBoxService* service);
void ShowMessageBox(const QString& text, BoxIcon icon);

}  // namespace ridor
