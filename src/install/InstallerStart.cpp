/*
 * Runs a package's installer, or msiexec for an .msi package, only after the file passes
 * PassesChecks, and returns an InstallerRun recording what was run. A file that fails a check is
 * never started and yields a refused run with exit status -1. A started installer runs hidden and
 * is waited for; if it cannot be started, the exit status is also -1.
 */
#include "install/InstallerStart.h"

#include "install/InstallEnvironment.h"
#include "platform/CodeSignature.h"
#include "platform/PackageFolder.h"
#include "platform/Process.h"
#include "shell/CommandLine.h"
#include "shell/Log.h"

namespace ridor {

namespace {

// The checks every file to be run goes through: a regular file of the
// user's, unaltered, and signed by the same publisher as the running program
// (the rule the self-update applies to a new build). A valid code-signing
// certificate of anyone else does not run code as root here.
bool PassesChecks(const InstallEnvironment& env, const QString& path, bool makeExecutable) {
  QString failure;
  if (!PreparePackageFile(path, makeExecutable, &failure)) {
    LogF("CRidorirOzorazDlg - installer file refused: %s, %s", path, failure);
    return false;
  }
  // The file and the running program are verified together, and the three checks below run in
  // order: the file's own signature, then the reference program's, then whether both have the same
  // publisher. The log therefore names the first check that failed.
  const PublisherMatch match = VerifyWithPublisherOf(path, env.publisherExecutable, env.trust);
  const CodeSignatureResult& signature = match.file;
  const CodeSignatureResult& publisher = match.reference;
  if (!signature.ok) {
    LogF("CRidorirOzorazDlg - signature does not verify, not started: %s, %s", path, signature.failure);
    return false;
  }
  if (!publisher.ok) {
    LogF("CRidorirOzorazDlg - running executable not verified, no publisher to compare, not started: %s, %s (%s)", path,
         env.publisherExecutable, publisher.failure);
    return false;
  }
  if (!match.samePublisher) {
    LogF("CRidorirOzorazDlg - signed by another publisher, not started: %s, %s (issuer %s), running: %s (issuer %s)",
         path, signature.signer.subject, signature.signer.issuer, publisher.signer.subject, publisher.signer.issuer);
    return false;
  }
  LogF("CRidorirOzorazDlg - signed by: %s", signature.signer.subject);
  return true;
}

InstallerRun StartAndWait(const QString& program, const QString& params) {
  InstallerRun run{program, SplitCommandLine(params)};
  if (!RunHiddenAndWait(program, run.arguments, &run.exitStatus)) {
    LogF("CRidorirOzorazDlg - cannot start installer: %s", program);
    // An installer that cannot be started gets the same -1 as a refused one; Refused sets its
    // fourth field to true.
    run.exitStatus = -1;
  }
  return run;
}

InstallerRun Refused(const QString& program, const QString& params) {
  return {program, SplitCommandLine(params), -1, true};
}

}  // namespace

InstallerRun RunInstaller(const InstallEnvironment& env, const QString& installer, const QString& params) {
  if (!PassesChecks(env, installer, true)) {
    return Refused(installer, params);
  }
  return StartAndWait(installer, params);
}

InstallerRun RunMsiInstaller(const InstallEnvironment& env, const QString& msi, const QString& params) {
  // An unset findMsiexec and an empty result both fall back to the bare name "msiexec", which is
  // then used only for the record.
  const QString msiexec = env.findMsiexec ? env.findMsiexec() : QString();
  const QString program = msiexec.isEmpty() ? QStringLiteral("msiexec") : msiexec;
  // The .msi is not made executable, because msiexec is what runs. The check comes before the
  // missing-msiexec test, so a bad package is reported as refused even on a machine without
  // msiexec.
  if (!PassesChecks(env, msi, false)) {
    return Refused(program, params);
  }
  if (msiexec.isEmpty()) {
    LogF("CRidorirOzorazDlg - no msiexec on this system, not started: %s", msi);
    return {program, SplitCommandLine(params)};
  }
  return StartAndWait(msiexec, params);
}

}  // namespace ridor
