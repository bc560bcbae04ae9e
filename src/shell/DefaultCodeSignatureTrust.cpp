/*
 * Builds the program's signature trust, adding the vendor CA file only when the build names one.
 */
#include "shell/DefaultCodeSignatureTrust.h"

#include "shell/BuildSettings.h"

namespace ridor {

CodeSignatureTrust DefaultCodeSignatureTrust() {
  CodeSignatureTrust trust;
  const QString vendorCa = QString::fromUtf8(settings::VendorCaFile);
  if (!vendorCa.isEmpty()) {
    trust.caFiles << vendorCa;
  }
  return trust;
}

}  // namespace ridor
