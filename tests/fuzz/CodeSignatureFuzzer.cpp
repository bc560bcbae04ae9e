// Arbitrary files as a signed download: the trailer, the signature block and
// the verification of the signer against a test root (the machine's store is
// left out, so the result never depends on the machine).
#include "FuzzInput.h"

#include "platform/CodeSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString path = ridor::fuzz::WriteInputFile(QStringLiteral("signed.bin"), data, size);
  ridor::CodeSignatureTrust trust;
  trust.useSystemStore = false;
  trust.caFiles = QStringList{QStringLiteral(RIDOR_FUZZ_SIGNATURE_ROOT)};
  const ridor::CodeSignatureResult result = ridor::VerifyCodeSignature(path, trust);
  ridor::fuzz::Require(
      result.ok ? result.failure.isEmpty() && !result.signer.subject.isEmpty() : !result.failure.isEmpty(),
      "a verdict without its reason or its signer");
  return 0;
}
