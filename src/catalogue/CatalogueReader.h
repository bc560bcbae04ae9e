#pragma once

#include "catalogue/ItemInfo.h"

#include <QString>

#include <vector>

namespace ridor {

// The rows the main dialog has room for.
inline constexpr std::size_t kMaxCatalogueItems = 10;

enum class CatalogueOutcome {
  Loaded,     // items read (possibly none)
  Failed,     // the file could not be opened or is not a catalogue; box shown
  NoUpdates,  // the catalogue's status is not a success
};

// Reads the catalogue file at path into pool (cleared first): at most one
// driver ("Beta Driver" when it has entries, else "Driver"), then the
// applications of "Software", each only when its "os_support" names Windows
// and, for users in Taiwan or Hong Kong (country, ISO 3166-1 three letters),
// when it is not World Card or VozedEzor. An entry missing one of its texts or
// with a size of 0 is dropped. Items beyond kMaxCatalogueItems are dropped.
// Every item carries owner and a copy of device. Shows "Failed to open json
// file." or "Failed to read json file." before returning Failed. Runs on the
// main dialog's thread while it starts.
CatalogueOutcome LoadCatalogue(const QString& path, const DeviceInfo& device, const QString& country, DialogPort* owner,
                               std::vector<ItemInfo>& pool);

// The main dialog's strCountry: the user's country code, logged as
// "CRidorirOzorazDlg - strCountry: %s". May be empty.
QString ReadUserCountry();

// The version tag of a package file name: the text between the last "_V" (the
// "V" included) or else the last "_" (excluded) and the last "." (both
// case-insensitive). Driver_V1.05.zip gives V1.05, Setup_2.1.exe gives 2.1,
// Readme.zip gives nothing.
QString VersionTagOf(const QString& fileName);

// The leading decimal number of a size text ("7.25MB" gives 7.25); 0 when the
// text does not start with one.
double SizeValueOf(const QString& sizeText);

}  // namespace ridor
