#pragma once

#include "catalogue/ItemInfo.h"
#include "download/RunReport.h"
#include "install/PackageExtraction.h"
#include "platform/CodeSignature.h"
#include "shell/Sleeper.h"

#include <QString>

#include <functional>

namespace ridor {

class Spooler;

// Everything the install worker reaches outside the update run: set up by
// whoever starts the worker (the main dialog, or a test), read by the worker
// thread only while it runs, so it needs no lock.
struct InstallEnvironment {
  // The machine's print spooler for the network printer step. Not owned; it
  // lives as long as the dialog that starts the worker. Null: no queue is made.
  Spooler* spooler = nullptr;
  // The roots an installer's signature must lead to.
  CodeSignatureTrust trust;
  // The executable whose signer is the one publisher whose installers run:
  // the running program, as for the self-update; a signed stand-in in tests.
  // An installer signed by anyone else, even with a valid code-signing
  // certificate from a trusted CA, is not started, and while this file
  // carries no valid signature no installer is started at all.
  QString publisherExecutable;
  // The folder below which a printer driver's package puts its INF files
  // ("<program files>/<DriverPath>/Printer/Driver").
  QString programFilesFolder;
  // The working folder the packages are unpacked in (GetUpdateTempFolder).
  // Empty when there is none: nothing can be unpacked then.
  QString workingFolder;
  // The platform questions the recipes ask.
  std::function<bool()> isWow64;
  std::function<bool()> isWinVistaOrLater;
  // Full path of the program that installs .msi packages; empty when the
  // machine has none. Never found through PATH.
  std::function<QString()> findMsiexec;
  // Every wait of the worker and of its status animation.
  Sleeper sleep;
  // What one package may write into the working folder.
  ExtractionLimits extractionLimits;
  // Told, on the worker's thread, the outcome of each item the worker has
  // finished with (Installed, InstallFailed or Refused; never for an item a
  // cancel cut short). Optional.
  std::function<void(const ItemInfo&, const ItemOutcome&)> itemEnded;
};

// The environment the program runs with: the system's trust plus the
// vendor's CA, the running executable's publisher, the program-files folder
// of the build, the working folder, the platform's answers and real sleeps.
InstallEnvironment DefaultInstallEnvironment(Spooler* spooler);

// The program-files folder of this build (RIDOR_PROGRAM_FILES_DIR).
QString ProgramFilesFolder();

// The machine's "msiexec" from the system's own folders, or empty. Not
// looked up through PATH: the install worker runs with administrator rights.
QString FindMsiexec();

}  // namespace ridor
