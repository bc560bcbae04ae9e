/*
 * Builds the vendor catalogue request for a model and fetches it through HttpGetToFile. The
 * request is an object name carrying a query key derived from the model, a copy of that name with
 * the key masked for the log, and a local cache path. DownloadJsonFile serves the device selection
 * dialog's worker and logs with its tabbed prefix. EnsureCatalogueFile serves the main dialog: it
 * reuses an existing file and otherwise downloads into the cache path. Both log only the masked
 * name.
 */
#include "catalogue/CatalogueRequest.h"

#include "catalogue/HttpGetToFile.h"
#include "platform/Md5.h"
#include "shell/BuildSettings.h"
#include "shell/Log.h"
#include "shell/SystemHelpers.h"

#include <QFileInfo>
#include <QUrl>

#include <cstring>

namespace ridor {

namespace {
constexpr const char* kDlgPrefix = "CRidorirOzorazDlg - ";
constexpr const char* kKeyParameter = "api_key=";
}  // namespace

QString ComputeQueryKey(const QString& model) {
  const QString upper = (model + QString::fromLatin1(settings::QueryKeySuffix)).toUpper();
  QByteArray bytes;
  bytes.reserve(upper.size());
  for (const QChar c : upper) {
    // Each UTF-16 unit keeps only its low 8 bits, so the digest is computed over exactly this
    // one-byte-per-unit form and not over UTF-8.
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
  }
  return QString::fromLatin1(Md5Digest(bytes).toHex());
}

QString BuildCatalogueObjectName(const QString& model) {
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(model));
  return QStringLiteral("/en/wp-json/rerudu/wpdm/installer/%1?api_key=%2").arg(segment, ComputeQueryKey(model));
}

QString MaskQueryKey(const QString& objectName) {
  const qsizetype at = objectName.indexOf(QLatin1String(kKeyParameter));
  // A name without the parameter comes back unchanged, so masking can be applied to any text.
  if (at < 0) {
    return objectName;
  }
  const qsizetype valueStart = at + static_cast<qsizetype>(std::strlen(kKeyParameter));
  // The value ends at the next "&" or at the end. "...?api_key=abc&x=1" gives
  // "...?api_key=********&x=1".
  qsizetype valueEnd = objectName.indexOf(u'&', valueStart);
  if (valueEnd < 0) {
    valueEnd = objectName.size();
  }
  return objectName.left(valueStart) + QStringLiteral("********") + objectName.mid(valueEnd);
}

QString BuildCatalogueCachePath(const QString& model) {
  const QString folder = GetUpdateTempFolder();
  if (folder.isEmpty()) {
    // Without a working folder there is nowhere to cache, and callers get an empty path.
    return {};
  }
  QString name = model;
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    // A model "A/B:1" becomes "RidorirOzoraz_A_B_1.json", which keeps the cache file inside the
    // working folder.
    if (u < 0x20 || u == 0x7F || QStringView(u"\\/:*?\"<>|").contains(c)) {
      c = u'_';
    }
  }
  return folder + QStringLiteral("/RidorirOzoraz_") + name + QStringLiteral(".json");
}

bool DownloadJsonFile(HttpTransport& transport, const QString& strModel, const QString& strOutFilePath) {
  const char* prefix = kSelectScannerFetchPrefix;
  LogRoutineIn(prefix, "DownloadJsonFile");
  LogF("%sstrModel: %s", prefix, strModel);
  LogF("%sstrOutFilePath: %s", prefix, strOutFilePath);
  const QString strObjName = BuildCatalogueObjectName(strModel);
  LogF("%sstrObjName = %s", prefix, MaskQueryKey(strObjName));
  const bool result =
      HttpGetToFile(transport, QString::fromUtf8(settings::CatalogueHost), strObjName, strOutFilePath, prefix);
  LogRoutineOut(prefix, "DownloadJsonFile");
  return result;
}

QString EnsureCatalogueFile(HttpTransport& transport, const QString& jsonPath, const DeviceInfo& device) {
  if (!jsonPath.isEmpty() && QFileInfo(jsonPath).isFile()) {
    return jsonPath;
  }
  LogF("%sjson is not exist, download it", kDlgPrefix);
  const QString model = device.Model.str();
  const QString strObjName = BuildCatalogueObjectName(model);
  const QString strJsonPath = BuildCatalogueCachePath(model);
  LogF("%sstrObjName = %s", kDlgPrefix, MaskQueryKey(strObjName));
  LogF("%sstrJsonPath = %s", kDlgPrefix, strJsonPath);
  // The download is attempted even when the cache path came back empty.
  HttpGetToFile(transport, QString::fromUtf8(settings::CatalogueHost), strObjName, strJsonPath, kDlgPrefix);
  return strJsonPath;
}

}  // namespace ridor
