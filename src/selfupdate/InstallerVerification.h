#pragma once

#include "platform/CodeSignature.h"
#include "selfupdate/SelfUpdateIds.h"
#include "selfupdate/SelfUpdateVersion.h"

#include <QString>

namespace ridor {

// Who a downloaded new version must come from: the publisher that signed the
// running executable, under the program's trust.
struct InstallerTrust {
  // The executable whose signature names the publisher: the running one in
  // the program, a signed stand-in in tests.
  QString runningExecutable;
  CodeSignatureTrust trust;

  // The running executable under DefaultCodeSignatureTrust().
  static InstallerTrust Running();
};

// Whether the downloaded executable at path may be handed over: its own
// signature verifies and its signer is the same publisher as the signer of
// the running executable. A running executable that carries no valid
// signature lets nothing through. Every failure is logged with prefix (the
// self-update dialog's, or the application's when instance B of the chain
// checks itself again). Reads both files; any thread.
bool VerifyDownloadedInstaller(const QString& path, const InstallerTrust& trust,
                               const char* prefix = kSelfUpdatePrefix);

// Whether the downloaded executable at path is a newer build than running:
// the version the file records in its own (signed) bytes, not the one the
// catalogue announced, must be greater. A file that records none, or an
// equal or older one, is logged with the self-update's prefix and refused.
// Reads the file; any thread.
bool IsNewerRecordedBuild(const QString& path, const VersionNumbers& running);

}  // namespace ridor
