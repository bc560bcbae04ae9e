/*
 * Turns a downloaded catalogue JSON into the items offered for a device. The file is read through
 * ReadCatalogueFile. Text that is not UTF-8, or is not an object with a string "status", fails. A
 * status that does not begin with "Success" means no updates. Under "result", the first Windows
 * entry of "Beta Driver" is taken, or of "Driver" when the beta list is missing or empty. Then
 * every Windows entry of "Software" that is not excluded for the user's country is taken. Each
 * entry must pass ReadEntry, and the pool is capped at kMaxCatalogueItems.
 */
#include "catalogue/CatalogueReader.h"

#include "catalogue/CatalogueFile.h"
#include "platform/UserCountry.h"
#include "shell/Log.h"
#include "shell/MessageBoxService.h"

#include <json/json.h>

#include <charconv>
#include <cmath>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazDlg - ";

CatalogueOutcome FailRead() {
  ShowMessageBox(QStringLiteral("Failed to read json file."), BoxIcon::Error);
  LogF("%sFailed to read json file", kPrefix);
  return CatalogueOutcome::Failed;
}

// A member's text; empty when the value is not an object, the member is
// missing or it is not a string.
QString TextMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) {
    return {};
  }
  // Indexing a const object yields a null value for a missing key instead of adding one, so the
  // isString check also covers absence.
  const Json::Value& member = object[key];
  if (!member.isString()) {
    return {};
  }
  // The begin/end pair keeps the string's full byte length, including any text after an embedded
  // zero byte.
  const char* begin = nullptr;
  const char* end = nullptr;
  member.getString(&begin, &end);
  return QString::fromUtf8(begin, static_cast<qsizetype>(end - begin));
}

// The array at result.<key>; null when it is missing or not an array.
const Json::Value* ResultList(const Json::Value& root, const char* key) {
  const Json::Value& result = root["result"];
  if (!result.isObject()) {
    return nullptr;
  }
  const Json::Value& list = result[key];
  return list.isArray() ? &list : nullptr;
}

bool IsForWindows(const Json::Value& entry) {
  // The check is case-insensitive through toUpper, so "Windows 10" and "win" both match. A missing
  // "os_support" gives an empty string and is not for Windows.
  return TextMember(entry, "os_support").toUpper().contains(QLatin1String("WIN"));
}

// Reads one entry; returns whether it is a usable item.
bool ReadEntry(const Json::Value& entry, const DeviceInfo& device, DialogPort* owner, ItemInfo& item) {
  // Clears every field, so nothing from an earlier use of the same item survives into this entry.
  item = ItemInfo{};
  item.DisplayName = TextMember(entry, "display_name");
  const QString size = TextMember(entry, "package_size");
  item.SizeInMB = size;
  item.URL = TextMember(entry, "download_url");
  item.Version = TextMember(entry, "lang_version");
  const QString fileName = TextMember(entry, "file_name");
  item.DownLoadFileName = fileName;
  item.SizeValue = SizeValueOf(size);
  item.VersionTag = VersionTagOf(item.DownLoadFileName.str());
  item.Owner = owner;
  item.DeviceCopy = device;
  LogF("itemInfo.DisplayName: %s", item.DisplayName.str());
  LogF("itemInfo.SizeInMB: %s", item.SizeInMB.str());
  LogF("itemInfo.URL: %s", item.URL.str());
  LogF("itemInfo.Version: %s", item.Version.str());
  LogF("itemInfo.DownLoadFileName: %s", item.DownLoadFileName.str());
  LogText(QString());
  // An entry is usable only with all five texts present and a nonzero size. "0 MB" and "unknown"
  // both give a SizeValue of 0.0 and are rejected.
  return !item.DisplayName.empty() && !item.SizeInMB.empty() && !item.URL.empty() && !item.Version.empty() &&
         !item.DownLoadFileName.empty() && item.SizeValue != 0.0;
}

// Excludes nothing when the country is unknown. Otherwise an entry whose upper-cased name contains
// "WORLD CARD" or "VOZEDEZOR" is dropped for TWN or HKG, in any case.
bool IsVozedEzorExcluded(const Json::Value& entry, const QString& country) {
  if (country.isEmpty()) {
    return false;
  }
  const QString name = TextMember(entry, "display_name").toUpper();
  if (!name.contains(QLatin1String("WORLD CARD")) && !name.contains(QLatin1String("VOZEDEZOR"))) {
    return false;
  }
  return country.compare(QLatin1String("TWN"), Qt::CaseInsensitive) == 0 ||
         country.compare(QLatin1String("HKG"), Qt::CaseInsensitive) == 0;
}

void Add(std::vector<ItemInfo>& pool, const ItemInfo& item) {
  // Items past the cap are dropped silently, though their entries were still read and logged.
  if (pool.size() < kMaxCatalogueItems) {
    pool.push_back(item);
  }
}

}  // namespace

CatalogueOutcome LoadCatalogue(const QString& path, const DeviceInfo& device, const QString& country, DialogPort* owner,
                               std::vector<ItemInfo>& pool) {
  pool.clear();
  Json::Value root;
  bool validUtf8 = false;
  switch (ReadCatalogueFile(path, kPrefix, &root, &validUtf8)) {
    case CatalogueFileStatus::CannotOpen:
      ShowMessageBox(QStringLiteral("Failed to open json file."), BoxIcon::Error);
      LogF("%sFailed to open json file", kPrefix);
      return CatalogueOutcome::Failed;
    case CatalogueFileStatus::TooLarge:
      return FailRead();
    case CatalogueFileStatus::Read:
      break;
  }
  // Text that is not UTF-8, or that does not parse to its end, is not a
  // catalogue.
  if (!validUtf8 || !root.isObject() || !root["status"].isString()) {
    return FailRead();
  }
  const QString status = TextMember(root, "status");
  // Only the first seven characters are compared, ignoring case: "SUCCESS: ok" passes, while
  // "Succeeded" gives "Succeed" and reports no updates instead of failing.
  if (status.left(7).compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0) {
    return CatalogueOutcome::NoUpdates;
  }

  LogF("%sget driver info", kPrefix);
  const Json::Value* drivers = ResultList(root, "Beta Driver");
  // An empty beta array counts as absent, so the release "Driver" list is used.
  if (drivers != nullptr && drivers->size() > 0) {
    LogF("%sBeta version Driver", kPrefix);
  } else {
    LogF("%sRelease version Driver", kPrefix);
    drivers = ResultList(root, "Driver");
  }
  if (drivers != nullptr) {
    for (Json::ArrayIndex i = 0; i < drivers->size(); ++i) {
      const Json::Value& entry = (*drivers)[i];
      if (IsForWindows(entry)) {
        ItemInfo item;
        if (ReadEntry(entry, device, owner, item)) {
          Add(pool, item);
        }
        // Only the first Windows driver entry is considered; if it is unusable, no later driver
        // entry is tried.
        break;
      }
    }
  }

  LogF("%sget software info", kPrefix);
  if (const Json::Value* software = ResultList(root, "Software")) {
    for (Json::ArrayIndex i = 0; i < software->size(); ++i) {
      const Json::Value& entry = (*software)[i];
      if (!IsForWindows(entry) || IsVozedEzorExcluded(entry, country)) {
        continue;
      }
      ItemInfo item;
      if (ReadEntry(entry, device, owner, item)) {
        Add(pool, item);
      }
    }
  }
  return CatalogueOutcome::Loaded;
}

QString ReadUserCountry() {
  const QString country = UserCountryIso3();
  LogF("%sstrCountry: %s", kPrefix, country);
  return country;
}

QString VersionTagOf(const QString& fileName) {
  qsizetype start = -1;
  if (const qsizetype marker = fileName.lastIndexOf(QLatin1String("_V"), -1, Qt::CaseInsensitive); marker >= 0) {
    start = marker + 1;
  } else if (const qsizetype underscore = fileName.lastIndexOf(u'_'); underscore >= 0) {
    start = underscore + 1;
  } else {
    return {};
  }
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0 || dot - start <= 0) {
    return {};
  }
  return fileName.mid(start, dot - start);
}

// Skips leading whitespace, keeps the ASCII run that follows and parses its leading number,
// ignoring any unit: " 12.5 MB" gives 12.5. Text without a number gives 0.0.
double SizeValueOf(const QString& sizeText) {
  qsizetype i = 0;
  while (i < sizeText.size() && sizeText.at(i).isSpace()) {
    ++i;
  }
  QByteArray ascii;
  for (; i < sizeText.size() && sizeText.at(i).unicode() < 0x80; ++i) {
    ascii.append(static_cast<char>(sizeText.at(i).unicode()));
  }
  const char* begin = ascii.constData();
  const char* end = begin + ascii.size();
  // from_chars does not accept a leading '+', so it is stepped over here; "-3" still parses as -3.
  if (begin != end && *begin == '+') {
    ++begin;
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // from_chars accepts "inf" and "nan", so isfinite is what turns those into 0.0.
  if (error != std::errc() || stop == begin || !std::isfinite(value)) {
    return 0.0;
  }
  return value;
}

}  // namespace ridor
