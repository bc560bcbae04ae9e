#pragma once

#include "download/RunReport.h"

#include <QString>

namespace ridor {

struct InstallEnvironment;

// Starting one installer of a package: only a file that is a regular file of
// the user's, whose code signature verifies under env.trust and whose signer is
// the publisher of env.publisherExecutable is started.
// The package folders lie in the private working folder, so the file that is
// started is the file that was checked. The command line is split by the
// platform's command-line rules; the installer runs hidden and is waited for
// without a time limit. A file that fails a check is logged and not started.
// Runs on the install worker. Each returns what it ran (or refused): the
// install goes on whatever the exit status; the caller records it.

// Starts installer with the command line params.
InstallerRun RunInstaller(const InstallEnvironment& env, const QString& installer, const QString& params);

// Starts the machine's msiexec with params after checking the package msi.
// Without an msiexec the package counts as an installer that cannot be
// started (logged; the program is then "msiexec", exit status -1).
InstallerRun RunMsiInstaller(const InstallEnvironment& env, const QString& msi, const QString& params);

}  // namespace ridor
