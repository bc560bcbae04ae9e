/*
 * Turns a downloaded catalogue file into an InstallerCheck for the self-update dialog. An
 * unopenable or oversized file, or a root without "installer", becomes a failed check whose box
 * text Failed logs. Otherwise the "installer" array is walked in order. Each Windows entry's
 * version is parsed, labelled and logged. The first entry newer than the running version ends the
 * walk as an Update with its download URL.
 */
#include "selfupdate/InstallerCatalogue.h"

#include "catalogue/CatalogueFile.h"
#include "platform/DebugOutput.h"
#include "selfupdate/SelfUpdateIds.h"
#include "shell/Log.h"
#include "shell/StringTable.h"
#include "shell/TextHelpers.h"

#include <json/json.h>

#include <QStringList>

namespace ridor {

namespace {

constexpr const char* kPrefix = kSelfUpdatePrefix;

// A member's text decoded from UTF-8; empty when the value is not an object or
// the member is missing or not a string.
QString StringMember(const Json::Value& object, const char* key) {
  // On a const value operator[] yields a null value for a missing key, so missing members,
  // non-string members and non-object values all read as empty text.
  if (!object.isObject() || !object[key].isString()) {
    return {};
  }
  const char* begin = nullptr;
  const char* end = nullptr;
  object[key].getString(&begin, &end);
  // The length comes from the end pointer, not a terminator, so a value with an embedded NUL keeps
  // its full text.
  return QString::fromUtf8(begin, static_cast<qsizetype>(end - begin));
}

InstallerCheck Failed(InstallerCheck::Outcome outcome, const char* box) {
  InstallerCheck check;
  check.outcome = outcome;
  check.boxText = QString::fromLatin1(box);
  LogF("%s%s", kPrefix, check.boxText);
  return check;
}

QString VersionLogText(const VersionNumbers& version) {
  QStringList shown;
  for (std::size_t i = 0; i < version.size() && i < 4; ++i) {
    shown << QString::number(static_cast<int>(version[i]));
  }
  return shown.join(u'.');
}

}  // namespace

InstallerCheck ReadInstallerCatalogue(const QString& path, const VersionNumbers& current) {
  Json::Value root;
  // Text that is not UTF-8 is still read here: its texts are decoded with
  // replacement characters.
  bool validUtf8 = false;
  switch (ReadCatalogueFile(path, kPrefix, &root, &validUtf8)) {
    case CatalogueFileStatus::CannotOpen:
      return Failed(InstallerCheck::Outcome::FailedOpen, "Failed to open json file.");
    case CatalogueFileStatus::TooLarge:
      return Failed(InstallerCheck::Outcome::FailedRead, "Failed to read json file.");
    case CatalogueFileStatus::Read:
      break;
  }
  if (!root.isObject() || root["installer"].isNull()) {
    return Failed(InstallerCheck::Outcome::FailedRead, "Failed to read json file.");
  }

  InstallerCheck check;
  const Json::Value& installers = root["installer"];
  const Json::ArrayIndex count = installers.isArray() ? installers.size() : 0;
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& entry = installers[i];
    if (!AsciiUpper(StringMember(entry, "title")).contains(QLatin1String("WIN"))) {
      continue;
    }
    check.latestVersion = ParseVersionText(StringMember(entry, "version"));
    QString label = LoadText(106) + u':';
    for (std::size_t n = 0; n < check.latestVersion.size(); ++n) {
      label += (n == 0 ? u' ' : u'.') + QString::number(static_cast<int>(check.latestVersion[n]));
    }
    check.latestVersionLabel = label;
    LogF("%sLatest Version: %s", kPrefix, VersionLogText(check.latestVersion));
    // An equal or older entry does not stop the walk, so a later Windows entry can still win.
    if (IsOlderVersion(current, check.latestVersion)) {
      check.outcome = InstallerCheck::Outcome::Update;
      check.downloadUrl = StringMember(entry, "download_url");
      LogF("%scurrent version is older than the version of server", kPrefix);
      DebugOutput(check.downloadUrl + u'\n');
      return check;
    }
  }
  check.outcome = InstallerCheck::Outcome::NoUpdate;
  return check;
}

}  // namespace ridor
