// Arbitrary files as the INI and INF files of a downloaded package, asked for
// the values the install recipes read.
#include "FuzzInput.h"

#include "shell/ProfileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString path = ridor::fuzz::WriteInputFile(QStringLiteral("profile.inf"), data, size);
  const QString fallback = QStringLiteral("-");
  const QString driverPath =
      ridor::GetPrivateProfileString(QStringLiteral("DATA"), QStringLiteral("DriverPath"), fallback, path);
  ridor::fuzz::Require(driverPath.size() < 1024, "a value longer than its buffer");
  const QString driverName =
      ridor::GetPrivateProfileString(QStringLiteral("Strings"), QStringLiteral("DriverName"), fallback, path, 16);
  ridor::fuzz::Require(driverName.size() < 16, "a value longer than its buffer");
  return 0;
}
