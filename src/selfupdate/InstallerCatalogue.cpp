#include "selfupdate/InstallerCatalogue.h"

#include "app/Log.h"
#include "app/StringTable.h"
#include "app/TextHelpers.h"
#include "platform/DebugOutput.h"
#include "selfupdate/SelfUpdateIds.h"

#include <json/json.h>

#include <QFile>

#include <memory>

namespace ridor {

namespace {

constexpr const char* kPrefix = kSelfUpdatePrefix;
// A catalogue is a few kilobytes; a file far beyond that is not one, and is
// not read into memory.
constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

// A member's text decoded from UTF-8; empty when the value is not an object or
// the member is missing or not a string.
QString StringMember(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object[key].isString()) {
    return {};
  }
  const char* begin = nullptr;
  const char* end = nullptr;
  object[key].getString(&begin, &end);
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
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    return Failed(InstallerCheck::Outcome::FailedOpen, "Failed to open json file.");
  }
  // Line by line, the lines joined without their line ends.
  QByteArray joined;
  bool tooLarge = file.size() > kMaxDocumentBytes;
  while (!tooLarge && !file.atEnd()) {
    QByteArray line = file.readLine(kMaxDocumentBytes + 1);
    while (line.endsWith('\n') || line.endsWith('\r')) {
      line.chop(1);
    }
    joined += line;
    tooLarge = joined.size() > kMaxDocumentBytes;
  }
  file.close();
  if (tooLarge) {
    return Failed(InstallerCheck::Outcome::FailedRead, "Failed to read json file.");
  }
  LogF("%sjson: %s", kPrefix, QString::fromUtf8(joined));

  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(joined.constData(), joined.constData() + joined.size(), &root, &errors)) {
    root = Json::Value();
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
