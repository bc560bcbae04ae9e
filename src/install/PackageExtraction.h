#pragma once

#include "shell/Worker.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace ridor {

// What one package may make on disk. A package states every entry's size in
// its central directory and the reader stops each entry at that size, so the
// sum of the stated sizes bounds what extraction writes; it is checked, with
// the number of entries and the free space, before anything is written.
struct ExtractionLimits {
  // The stated sizes may add up to this multiple of the package file's size
  // (the download itself is bounded by the size the catalogue gives)...
  std::uint64_t outputRatio = 40;
  // ...but never to less than this: small packages of well compressible
  // files stay well inside it.
  std::uint64_t outputFloor = 512ull * 1024 * 1024;
  // Entries of one package (files and folders alike).
  std::uint64_t maxEntries = 100000;
  // Space left free on the working folder's file system after the package.
  std::uint64_t freeSpaceReserve = 64ull * 1024 * 1024;
};

// What unpacking one downloaded package gave.
struct PackageExtraction {
  enum class Outcome {
    Extracted,  // every entry was unpacked or, when unsafe, skipped
    Cancelled,  // the cancel flag stopped the walk
    Failed,     // not an archive, over a limit, or an entry could not be written
  };
  Outcome outcome = Outcome::Failed;
  // Where the recipes look for their files: the first folder entry (or empty
  // file entry) of the archive, or the extraction folder itself when the
  // archive has none. No trailing "/".
  QString packageFolder;
  // What this package put into the working folder, relative to it, in the
  // order it was made: the files written and the folders created. A package
  // that did not come out Extracted has had all of it removed again.
  QStringList written;
  // Why a package came out Failed, as the log says it; empty otherwise.
  QString failure;
};

// The file name of path (after its last "/") cut before its last "."; empty
// when the name has no ".".
QString PackageBaseName(const QString& path);

// Unpacks the package at packagePath into "<workingFolder>/<base name>/",
// entry by entry in archive order, each entry by its position, checking
// cancel before each. Entry names are decoded as ZipEntryInfo::Path says.
// Folder entries and empty entries become folders; other entries files,
// overwriting what is there (of two entries with the same name the later one
// stays; both are read whole and checked). An entry whose name is absolute,
// begins with a drive or a backslash or has a ".." component is logged and
// skipped; nothing is created outside the extraction folder and no symbolic
// link is created or followed below it. Missing parent folders of a file are
// created. A package over limits (see ExtractionLimits), or one that does not
// fit the free space, is refused before anything is written; a package that
// fails or is cancelled part way has what it wrote removed. Writes the
// archive listing to the debugger output. Runs on the install worker.
PackageExtraction ExtractPackage(const QString& packagePath, const QString& workingFolder, const StopFlag& cancel,
                                 const ExtractionLimits& limits = {});

// Removes what a package left in the working folder once it is no longer
// needed: its whole extraction folder when it has one of its own, otherwise
// the files and folders it wrote. Installer leftovers inside go with it.
void RemoveExtractedPackage(const QString& packagePath, const QString& workingFolder,
                            const PackageExtraction& extraction);

}  // namespace ridor
