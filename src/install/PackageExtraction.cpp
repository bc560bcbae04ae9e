#include "install/PackageExtraction.h"

#include "install/ZipArchive.h"
#include "install/ZipListing.h"
#include "platform/PackageFolder.h"
#include "shell/Format.h"
#include "shell/Log.h"

#include <QFileInfo>

#include <limits>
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

unsigned long long Ull(std::uint64_t value) { return static_cast<unsigned long long>(value); }

// Logs why a package does not unpack and keeps it for the caller.
void NoteFailure(QString* failure, const QString& text) {
  LogF("%s%s", kPrefix, text);
  *failure = text;
}

// Checks the package against the limits and the free space before anything
// is written. The stated sizes bound the output because the reader stops
// every entry at its stated size.
bool WithinLimits(const ZipArchive& archive, const QString& packagePath, const QString& workingFolder,
                  const ExtractionLimits& limits, QString* failure) {
  const std::uint64_t count = archive.EntryCount();
  if (count > limits.maxEntries) {
    NoteFailure(failure, Format("too many entries in package (%llu, at most %llu): %s", Ull(count),
                                Ull(limits.maxEntries), packagePath));
    return false;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t stated = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    ZipEntryInfo entry;
    if (!archive.Entry(i, &entry)) {
      NoteFailure(failure, Format("cannot read zip entry %llu: %s", Ull(i), packagePath));
      return false;
    }
    stated = entry.uncompressedSize > kMax - stated ? kMax : stated + entry.uncompressedSize;
  }
  const auto packageSize = static_cast<std::uint64_t>(std::max<qint64>(QFileInfo(packagePath).size(), 0));
  const std::uint64_t ratio = limits.outputRatio;
  const std::uint64_t byRatio = ratio != 0 && packageSize > kMax / ratio ? kMax : packageSize * ratio;
  const std::uint64_t allowed = std::max(byRatio, limits.outputFloor);
  if (stated > allowed) {
    NoteFailure(failure, Format("package expands beyond its limit (%llu bytes stated, at most %llu): %s", Ull(stated),
                                Ull(allowed), packagePath));
    return false;
  }
  std::uint64_t freeBytes = 0;
  std::uint64_t freeFiles = 0;
  if (!FreeSpaceOf(workingFolder, &freeBytes, &freeFiles)) {
    NoteFailure(failure, Format("cannot query free space: %s", workingFolder));
    return false;
  }
  const std::uint64_t needed = stated > kMax - limits.freeSpaceReserve ? kMax : stated + limits.freeSpaceReserve;
  if (needed > freeBytes || count >= freeFiles) {
    NoteFailure(
        failure,
        Format(
            "not enough free space to extract (%llu bytes and %llu files needed, %llu bytes and %llu files free): %s",
            Ull(needed), Ull(count + 1), Ull(freeBytes), Ull(freeFiles), packagePath));
    return false;
  }
  return true;
}

// Takes away what a package wrote, latest first: files, and the folders it
// made with whatever is in them now.
void RemoveWritten(const QString& workingFolder, const QStringList& written) {
  QString failure;
  for (qsizetype i = written.size() - 1; i >= 0; --i) {
    if (!RemoveInside(workingFolder, written[i], &failure)) {
      LogF("%scannot remove %s: %s", kPrefix, written[i], failure);
    }
  }
}

}  // namespace

QString PackageBaseName(const QString& path) {
  const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return dot < 0 ? QString() : fileName.left(dot);
}

PackageExtraction ExtractPackage(const QString& packagePath, const QString& workingFolder, const StopFlag& cancel,
                                 const ExtractionLimits& limits) {
  PackageExtraction result;
  if (workingFolder.isEmpty()) {
    NoteFailure(&result.failure, Format("no working folder to extract into: %s", packagePath));
    return result;
  }
  const QString baseName = PackageBaseName(packagePath);
  // "." or ".." as a base name would put the package beside or above the
  // working folder.
  if (baseName == u'.' || baseName == QStringLiteral("..")) {
    NoteFailure(&result.failure, Format("package name not usable as a folder: %s", packagePath));
    return result;
  }
  ZipArchive archive;
  const ZipStatus opened = archive.Open(packagePath);
  if (opened != ZipStatus::Ok) {
    NoteFailure(&result.failure, Format("%s: %s", ZipStatusText(opened), packagePath));
    return result;
  }
  if (!WithinLimits(archive, packagePath, workingFolder, limits, &result.failure)) {
    return result;
  }
  QString failure;
  if (!MakeFoldersInside(workingFolder, {baseName}, &failure, &result.written)) {
    NoteFailure(&result.failure, Format("cannot create extraction folder: %s", failure));
    return result;
  }
  const QString extractionFolder = baseName.isEmpty() ? workingFolder : workingFolder + u'/' + baseName;
  const QStringList prefix = baseName.isEmpty() ? QStringList() : QStringList{baseName};
  const auto fail = [&](PackageExtraction::Outcome outcome) {
    RemoveWritten(workingFolder, result.written);
    result.written.clear();
    result.packageFolder.clear();
    result.outcome = outcome;
    return result;
  };
  // Folders this package creates, relative to the working folder.
  const auto makeFolders = [&](const QStringList& components) {
    QStringList created;
    const bool made = MakeFoldersInside(extractionFolder, components, &failure, &created);
    for (const QString& folder : created) {
      result.written << (prefix + QStringList{folder}).join(u'/');
    }
    return made;
  };

  const std::uint64_t count = archive.EntryCount();
  WriteZipListingHeader(archive.Comment(), count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (cancel.load() != 0) {
      LogF("%sm_bCancelInstallThread is TRUE", kPrefix);
      return fail(PackageExtraction::Outcome::Cancelled);
    }
    ZipEntryInfo entry;
    if (!archive.Entry(i, &entry)) {
      NoteFailure(&result.failure, Format("cannot read zip entry %d: %s", static_cast<int>(i), packagePath));
      return fail(PackageExtraction::Outcome::Failed);
    }
    WriteZipListingEntry(entry);
    const QString& name = entry.path;
    const std::optional<QStringList> components = SafeComponents(name);
    if (!components) {
      LogF("%sentry outside the extraction folder skipped: %s", kPrefix, name);
      continue;
    }
    if (entry.IsFolder()) {
      if (!makeFolders(*components)) {
        NoteFailure(&result.failure, Format("cannot create folder %s: %s", name, failure));
        return fail(PackageExtraction::Outcome::Failed);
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
    if (!makeFolders(components->mid(0, components->size() - 1))) {
      NoteFailure(&result.failure, Format("cannot create folder %s: %s", name, failure));
      return fail(PackageExtraction::Outcome::Failed);
    }
    result.written << (prefix + *components).join(u'/');
    const ZipStatus extracted = archive.Extract(i, Below(extractionFolder, *components));
    if (extracted != ZipStatus::Ok) {
      NoteFailure(&result.failure, Format("%s: %s", ZipStatusText(extracted), name));
      return fail(PackageExtraction::Outcome::Failed);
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

void RemoveExtractedPackage(const QString& packagePath, const QString& workingFolder,
                            const PackageExtraction& extraction) {
  // A package that failed or was cancelled has taken away what it wrote; its
  // base name may then be anything's, even another download's.
  if (workingFolder.isEmpty() || extraction.outcome != PackageExtraction::Outcome::Extracted) {
    return;
  }
  const QString baseName = PackageBaseName(packagePath);
  if (baseName.isEmpty() || baseName == u'.' || baseName == QStringLiteral("..")) {
    RemoveWritten(workingFolder, extraction.written);
    return;
  }
  QString failure;
  if (!RemoveInside(workingFolder, baseName, &failure)) {
    LogF("%scannot remove %s: %s", kPrefix, baseName, failure);
  }
}

}  // namespace ridor
