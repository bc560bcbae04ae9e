#include "selfupdate/InstallerVerification.h"

#include "app/Log.h"
#include "platform/Process.h"
#include "selfupdate/SelfUpdateIds.h"

namespace ridor {

InstallerTrust InstallerTrust::Running() { return {RunningExecutablePath(), DefaultCodeSignatureTrust()}; }

bool VerifyDownloadedInstaller(const QString& path, const InstallerTrust& trust) {
  const CodeSignatureResult downloaded = VerifyCodeSignature(path, trust.trust);
  if (!downloaded.ok) {
    LogF("%sdownloaded file not verified: %s (%s)", kSelfUpdatePrefix, path, downloaded.failure);
    return false;
  }
  const CodeSignatureResult running = VerifyCodeSignature(trust.runningExecutable, trust.trust);
  if (!running.ok) {
    LogF("%srunning executable not verified, no publisher to compare: %s (%s)", kSelfUpdatePrefix,
         trust.runningExecutable, running.failure);
    return false;
  }
  if (!SamePublisher(downloaded.signer, running.signer)) {
    LogF("%sdownloaded file from another publisher: %s (issuer %s), running: %s (issuer %s)", kSelfUpdatePrefix,
         downloaded.signer.subject, downloaded.signer.issuer, running.signer.subject, running.signer.issuer);
    return false;
  }
  LogF("%sdownloaded file verified, publisher: %s", kSelfUpdatePrefix, downloaded.signer.subject);
  return true;
}

}  // namespace ridor
