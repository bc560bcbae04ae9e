#include "install/PackageExtraction.h"

#include "app/Log.h"
#include "install/ZipArchive.h"
#include "install/ZipListing.h"
#include "platform/PackageFolder.h"

#include <optional>

namespace ridor {

namespace {

constexpr const char* kPrefix = "CRidorirOzorazDlg - ";

// The folders of an entry name below the extraction folder, or nothing when
// the name could reach outside it: an absolute name, a drive ("C:"), a
// leading backslash or a ".." component. Backslashes separate folders as
// slashes do, as they would where the packages are made.
std::optional<QStringList> SafeComponents(const QString& name) {
  if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\')) {
    return std::nullopt;
  }
  if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter()) {
    return std::nullopt;
  }
  QString normalised = name;
  normalised.replace(u'\\', u'/');
  QStringList components;
  for (const QString& component : normalised.split(u'/', Qt::SkipEmptyParts)) {
    if (component == QStringLiteral("..")) {
      return std::nullopt;
    }
    if (component != u'.') {
      components << component;
    }
  }
  return components;
}

QString Below(const QString& folder, const QStringList& components) {
  return components.isEmpty() ? folder : folder + u'/' + components.join(u'/');
}

}  // namespace

QString PackageBaseName(const QString& path) {
  const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.left(dot);
}

PackageExtraction ExtractPackage(const QString& packagePath, const QString& workingFolder, const StopFlag& cancel) {
  PackageExtraction result;
  if (workingFolder.isEmpty()) {
    LogF("%sno working folder to extract into: %s", kPrefix, packagePath);
    return result;
  }
  const QString baseName = PackageBaseName(packagePath);
  // "." or ".." as a base name would put the package beside or above the
  // working folder.
  if (baseName == u'.' || baseName == QStringLiteral("..")) {
    LogF("%spackage name not usable as a folder: %s", kPrefix, packagePath);
    return result;
  }
  QString failure;
  if (!MakeFoldersInside(workingFolder, {baseName}, &failure)) {
    LogF("%scannot create extraction folder: %s", kPrefix, failure);
    return result;
  }
  const QString extractionFolder = baseName.isEmpty() ? workingFolder : workingFolder + u'/' + baseName;

  ZipArchive archive;
  const ZipStatus opened = archive.Open(packagePath);
  if (opened != ZipStatus::Ok) {
    LogF("%s%s: %s", kPrefix, ZipStatusText(opened), packagePath);
    return result;
  }
  const std::uint64_t count = archive.EntryCount();
  WriteZipListingHeader(archive.Comment(), count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cancel.load() != 0) {
      LogF("%sm_bCancelInstallThread is TRUE", kPrefix);
      result.outcome = PackageExtraction::Outcome::Cancelled;
      return result;
    }
    ZipEntryInfo entry;
    if (!archive.Entry(i, &entry)) {
      LogF("%scannot read zip entry %d: %s", kPrefix, static_cast<int>(i), packagePath);
      return result;
    }
    WriteZipListingEntry(entry);
    const QString name = QString::fromUtf8(entry.Name);
    const std::optional<QStringList> components = SafeComponents(name);
    if (!components) {
      LogF("%sentry outside the extraction folder skipped: %s", kPrefix, name);
      continue;
    }
    if (entry.Directory || entry.UncompressedSize == 0) {
      if (!MakeFoldersInside(extractionFolder, *components, &failure)) {
        LogF("%scannot create folder %s: %s", kPrefix, name, failure);
        return result;
      }
      if (result.packageFolder.isEmpty()) {
        result.packageFolder = Below(extractionFolder, *components);
      }
      continue;
    }
    if (components->isEmpty()) {
      LogF("%sentry without a file name skipped: %s", kPrefix, name);
      continue;
    }
    // Archives need not list a file's folders before it: they are made here.
    if (!MakeFoldersInside(extractionFolder, components->mid(0, components->size() - 1), &failure)) {
      LogF("%scannot create folder %s: %s", kPrefix, name, failure);
      return result;
    }
    const ZipStatus extracted = archive.Extract(entry.Name, Below(extractionFolder, *components));
    if (extracted != ZipStatus::Ok) {
      LogF("%s%s: %s", kPrefix, ZipStatusText(extracted), name);
      return result;
    }
  }
  // An archive without any folder entry keeps its files at its top: the
  // recipes look for them there.
  if (result.packageFolder.isEmpty()) {
    result.packageFolder = extractionFolder;
  }
  result.outcome = PackageExtraction::Outcome::Extracted;
  return result;
}

}  // namespace ridor
