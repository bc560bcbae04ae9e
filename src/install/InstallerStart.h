#pragma once

#include <QString>

namespace ridor {

struct InstallEnvironment;

// Starting one installer of a package: only a file that is a regular file of
// the user's, whose code signature verifies under env.trust and whose signer is
// the publisher of env.publisherExecutable is started.
// The package folders lie in the private working folder, so the file that is
// started is the file that was checked. The command line is split by the
// platform's command-line rules; the installer runs hidden and is waited for
// without a time limit; its exit code is not looked at. A file that fails a
// check is logged and not started. Runs on the install worker.

// Starts installer with the command line params.
void RunInstaller(const InstallEnvironment& env, const QString& installer, const QString& params);

// Starts the machine's msiexec with params after checking the package msi.
// Without an msiexec the package counts as an installer that cannot be
// started (logged).
void RunMsiInstaller(const InstallEnvironment& env, const QString& msi, const QString& params);

}  // namespace ridor
