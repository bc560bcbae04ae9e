#pragma once

#include "app/Worker.h"

#include <QString>

namespace ridor {

// What unpacking one downloaded package gave.
struct PackageExtraction {
  enum class Outcome {
    Extracted,  // every entry was unpacked or, when unsafe, skipped
    Cancelled,  // the cancel flag stopped the walk
    Failed,     // not an archive, or an entry could not be written
  };
  Outcome outcome = Outcome::Failed;
  // Where the recipes look for their files: the first folder entry (or empty
  // file entry) of the archive, or the extraction folder itself when the
  // archive has none. No trailing "/".
  QString packageFolder;
};

// The file name of path (after its last "/") cut before its last "."; empty
// when the name has no ".".
QString PackageBaseName(const QString& path);

// Unpacks the package at packagePath into "<workingFolder>/<base name>/",
// entry by entry in archive order, checking cancel before each. Folder
// entries and empty entries become folders; other entries files, overwriting
// what is there. An entry whose name is absolute, begins with a drive or a
// backslash or has a ".." component is logged and skipped; nothing is
// created outside the extraction folder and no symbolic link is created or
// followed below it. Missing parent folders of a file are created. Writes
// the archive listing to the debugger output. Runs on the install worker.
PackageExtraction ExtractPackage(const QString& packagePath, const QString& workingFolder, const StopFlag& cancel);

}  // namespace ridor
