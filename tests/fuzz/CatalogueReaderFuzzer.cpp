// Arbitrary files as the update catalogue of a device, read into the main
// dialog's items. The catalogue comes from the vendor's server or a mirror,
// or is handed over on the command line.
#include "FuzzInput.h"

#include "catalogue/CatalogueReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString path = ridor::fuzz::WriteInputFile(QStringLiteral("catalogue.json"), data, size);
  ridor::DeviceInfo device;
  device.Model.set(QStringLiteral("V100"));
  std::vector<ridor::ItemInfo> pool;
  // Users in Taiwan see fewer applications: odd sizes take that path too.
  const QString country = size % 2 == 1 ? QStringLiteral("TWN") : QStringLiteral("DEU");
  ridor::LoadCatalogue(path, device, country, nullptr, pool);
  ridor::fuzz::Require(pool.size() <= ridor::kMaxCatalogueItems, "more items than the dialog has rows");
  for (const ridor::ItemInfo& item : pool) {
    (void)ridor::VersionTagOf(item.DownLoadFileName.str());
    (void)ridor::SizeValueOf(item.SizeInMB.str());
  }
  return 0;
}
