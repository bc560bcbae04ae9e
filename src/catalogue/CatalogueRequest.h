#pragma once

#include "devices/DeviceInfo.h"
#include "transfer/HttpTransport.h"

#include <QString>

namespace ridor {

// The log prefix of the device selection dialog's catalogue fetches: its
// class prefix followed by a tab.
inline constexpr const char* kSelectScannerFetchPrefix = "CSelectScannerDlg - \t";

// The query key of a model: the MD5 digest, as 32 lowercase hexadecimal
// digits, of the model name with the build's key suffix appended, upper-cased
// (QString::toUpper) and taken as one byte per UTF-16 unit (its low 8 bits).
// A secret: computed for each request, never stored, never logged.
QString ComputeQueryKey(const QString& model);

// "/en/wp-json/rerudu/wpdm/installer/<model>?api_key=<key>", the model
// percent-encoded as one path segment (its UTF-8 bytes outside letters,
// digits, "-", ".", "_" and "~" as %XX with upper-case digits).
QString BuildCatalogueObjectName(const QString& model);

// The same object name with the query key's value replaced by "********", for
// the log.
QString MaskQueryKey(const QString& objectName);

// "<working folder>/RidorirOzoraz_<model>.json", every character of the model
// that may not stand in a file name (\ / : * ? " < > | and control characters)
// replaced by "_". Empty when there is no working folder.
QString BuildCatalogueCachePath(const QString& model);

// The device selection dialog's fetch of one model's catalogue into
// strOutFilePath over transport, logged with its tabbed prefix. Returns
// HttpGetToFile's result. Runs on the dialog's pre-fetch worker.
bool DownloadJsonFile(HttpTransport& transport, const QString& strModel, const QString& strOutFilePath);

// Where the main dialog's catalogue comes from. jsonPath is the path handed
// over at start (may be empty). When a file of that name exists it is used
// as it is; otherwise the catalogue of the device's model is fetched over
// transport into its cache path. Returns the path to read the catalogue from; the transfer's
// result is not looked at (the reader reports a missing or broken file).
// Runs on the user-interface thread while the main dialog starts.
QString EnsureCatalogueFile(HttpTransport& transport, const QString& jsonPath, const DeviceInfo& device);

}  // namespace ridor
