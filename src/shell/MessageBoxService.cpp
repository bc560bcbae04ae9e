/*
 * Routes every message box through one process-wide service pointer held atomically; with no
 * service installed, the text goes to the debugger output instead.
 */
#include "shell/MessageBoxService.h"

#include "platform/DebugOutput.h"

#include <atomic>

namespace ridor {

namespace {
std::atomic<MessageBoxService*> g_service{nullptr};
}

void SetMessageBoxService(MessageBoxService* service) { g_service.store(service); }

void ShowMessageBox(const QString& text, BoxIcon icon) {
  if (MessageBoxService* service = g_service.load()) {
    service->Show(text, icon);
    return;
  }
  DebugOutput(QStringLiteral("[message box] ") + text + u'\n');
}

}  // namespace ridor
