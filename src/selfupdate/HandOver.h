#pragma once

#include "platform/CodeSignature.h"

#include <QString>

#include <chrono>

namespace ridor {

// What may replace the installed program: only the verified download in the
// working folder, and only the installed program itself. A path that names
// the file to replace comes from whoever started the process (instance B's
// command line), so it is only compared, never trusted.
struct HandOverRules {
  // The installer download's target: "RidorirOzoraz.exe" in the working
  // folder; empty when there is no working folder.
  QString downloadedExecutable;
  // The installed program (a build setting).
  QString installedProgram;
  // Whose signatures count: the new build must carry the installed
  // program's publisher under this trust.
  CodeSignatureTrust trust;

  // The program's own rules: the working folder of this user, the build's
  // install location, DefaultCodeSignatureTrust().
  static HandOverRules Installed();
};

// How often the replacement is tried (a busy disk, an antivirus scan holding
// the folder) and how long it waits between two attempts.
struct ReplaceAttempts {
  int count = 30;
  std::chrono::milliseconds pause{1000};
};

// The verified replacement both the self-update chain's instance B and the
// command line's self-update run: when newBuild is rules.downloadedExecutable
// (a file private to this user), target is rules.installedProgram and
// newBuild verifies with the installed program's publisher, copies it over
// the installed program atomically (ReplaceFileAtomically), retried as
// attempts says. Otherwise it logs why, with prefix, and touches no file.
// Any thread.
enum class HandOverResult {
  Refused,      // not the verified download, or not the installed program: nothing touched
  NotReplaced,  // verified, but every attempt to replace failed; the installed program is as it was
  Replaced,     // the installed program is the new build
};
HandOverResult ReplaceInstalledProgram(const QString& newBuild, const QString& target, const HandOverRules& rules,
                                       const char* prefix, const ReplaceAttempts& attempts = {});

}  // namespace ridor
