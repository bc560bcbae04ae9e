#include "selfupdate/HandOver.h"

#include "platform/FileReplace.h"
#include "platform/PrivateFolder.h"
#include "selfupdate/InstallerVerification.h"
#include "shell/BuildSettings.h"
#include "shell/DefaultCodeSignatureTrust.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

namespace ridor {

namespace {

// Whether two paths name the same file: the same path once cleaned, or the
// same existing file once links are resolved.
bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) {
    return false;
  }
  if (QDir::cleanPath(a) == QDir::cleanPath(b)) {
    return true;
  }
  const QString canonical = QFileInfo(a).canonicalFilePath();
  return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

HandOverRules HandOverRules::Installed() {
  const QString folder = GetUpdateTempFolder();
  return {folder.isEmpty() ? QString() : folder + QStringLiteral("/RidorirOzoraz.exe"),
          QString::fromUtf8(settings::InstalledProgram), DefaultCodeSignatureTrust()};
}

HandOverResult ReplaceInstalledProgram(const QString& newBuild, const QString& target, const HandOverRules& rules,
                                       const char* prefix, const ReplaceAttempts& attempts) {
  // Anyone who may start the program may name any file: only the download
  // that was verified, still private to this user, may replace anything, and
  // only the installed program.
  if (!IsPrivateFile(rules.downloadedExecutable) || !SameFile(newBuild, rules.downloadedExecutable)) {
    LogF("%snot started as the downloaded new version, nothing replaced: %s", prefix, newBuild);
    return HandOverResult::Refused;
  }
  if (!SameFile(target, rules.installedProgram)) {
    LogF("%sm_strOriginalExePath is not the installed program %s, nothing replaced", prefix, rules.installedProgram);
    return HandOverResult::Refused;
  }
  if (!VerifyDownloadedInstaller(newBuild, {rules.installedProgram, rules.trust}, prefix)) {
    LogF("%snew version not verified, nothing replaced", prefix);
    return HandOverResult::Refused;
  }
  bool replaced = false;
  for (int attempt = 1; attempt <= attempts.count && !replaced; ++attempt) {
    replaced = ReplaceFileAtomically(newBuild, rules.installedProgram);
    if (!replaced) {
      LogF("%sreplace executable failed (attempt %d)", prefix, attempt);
      if (attempt < attempts.count) {
        std::this_thread::sleep_for(attempts.pause);
      }
    }
  }
  if (replaced) {
    LogF("%sexecutable replaced", prefix);
  }
  return replaced ? HandOverResult::Replaced : HandOverResult::NotReplaced;
}

}  // namespace ridor
