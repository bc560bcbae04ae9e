#pragma once

#include "app/CRidorirOzorazApp.h"

namespace ridor {

// The start-up steps of the real program: the real connectivity check and the
// program's dialogs over one CurlTransport made here, the firewall rules and process start. Needs the
// QApplication to exist; everything runs on the GUI thread except the
// activation request, which arrives on the marker's own thread and is carried
// over to the GUI thread.
StartupSteps DefaultStartupSteps(const CRidorirOzorazApp& app);

// Brings the program's visible dialog to the front (restored when minimised);
// false when no dialog is shown yet. GUI thread.
bool ActivateVisibleDialog();

}  // namespace ridor
