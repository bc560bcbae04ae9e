// Arbitrary files as the catalogue the self-update check reads its
// "installer" entries from.
#include "FuzzInput.h"

#include "selfupdate/InstallerCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString path = ridor::fuzz::WriteInputFile(QStringLiteral("installer.json"), data, size);
  const ridor::InstallerCheck check = ridor::ReadInstallerCatalogue(path, ridor::VersionNumbers{1, 0, 0, 17});
  ridor::fuzz::Require(check.outcome == ridor::InstallerCheck::Outcome::Update || check.downloadUrl.isEmpty(),
                       "a download address without an update");
  return 0;
}
