/*
 * Decides whether a downloaded executable may be handed over. VerifyDownloadedInstaller compares
 * the publisher in its signature with the running executable's. IsNewerRecordedBuild compares the
 * version recorded inside the file with the running one. Each check logs its refusal and returns
 * false.
 */
#include "selfupdate/InstallerVerification.h"

#include "platform/Process.h"
#include "shell/DefaultCodeSignatureTrust.h"
#include "shell/Log.h"

#include <QStringList>

namespace ridor {

InstallerTrust InstallerTrust::Running() { return {RunningExecutablePath(), DefaultCodeSignatureTrust()}; }

bool VerifyDownloadedInstaller(const QString& path, const InstallerTrust& trust, const char* prefix) {
  const PublisherMatch match = VerifyWithPublisherOf(path, trust.runningExecutable, trust.trust);
  const CodeSignatureResult& downloaded = match.file;
  const CodeSignatureResult& running = match.reference;
  // The checks run in this order: the download's own signature, then the running executable's
  // signature, then whether their signers match; only the first failure is logged.
  if (!downloaded.ok) {
    LogF("%sdownloaded file not verified: %s (%s)", prefix, path, downloaded.failure);
    return false;
  }
  if (!running.ok) {
    LogF("%srunning executable not verified, no publisher to compare: %s (%s)", prefix, trust.runningExecutable,
         running.failure);
    return false;
  }
  if (!match.samePublisher) {
    LogF("%sdownloaded file from another publisher: %s (issuer %s), running: %s (issuer %s)", prefix,
         downloaded.signer.subject, downloaded.signer.issuer, running.signer.subject, running.signer.issuer);
    return false;
  }
  LogF("%sdownloaded file verified, publisher: %s", prefix, downloaded.signer.subject);
  return true;
}

namespace {

QString VersionText(const VersionNumbers& version) {
  QStringList numbers;
  for (const std::uint32_t n : version) {
    numbers << QString::number(n);
  }
  return numbers.join(u'.');
}

}  // namespace

bool IsNewerRecordedBuild(const QString& path, const VersionNumbers& running) {
  // A catalogue may announce any version for any signed build, an old one
  // with a known fault included: only the file's own record counts.
  const VersionNumbers recorded = RecordedFileVersion(path);
  if (!IsOlderVersion(running, recorded)) {
    LogF("%sdownloaded file records version %s, not newer than %s", kSelfUpdatePrefix,
         recorded.empty() ? QStringLiteral("(none)") : VersionText(recorded), VersionText(running));
    return false;
  }
  return true;
}

}  // namespace ridor
