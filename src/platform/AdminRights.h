#pragma once

#include <QStringList>

namespace ridor {

// The program installs drivers, print queues and firewall rules and replaces
// its own executable, so it runs with administrator rights, as its Windows
// manifest demands.

// True when the process has administrator rights.
bool HasAdministratorRights();

// Starts the running executable again with the same arguments through the
// system's elevation prompt (pkexec, with the program's polkit action) and
// waits for it; false when no elevation is possible here. The caller ends
// after it either way.
bool RunElevated(const QStringList& arguments);

}  // namespace ridor
