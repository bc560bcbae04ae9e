// Arbitrary files as a downloaded package, unpacked the way the install
// worker unpacks one, into a working folder that is emptied after each input.
#include "FuzzInput.h"

#include "install/PackageExtraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ridor::fuzz::QuietOutputs();
  const QString package = ridor::fuzz::WriteInputFile(QStringLiteral("package.zip"), data, size);
  const QString working = ridor::fuzz::ScratchFolder() + QStringLiteral("/work");
  ridor::fuzz::Require(QDir().mkpath(working), "the working folder could not be made");
  ridor::StopFlag cancel{0};
  // Limits far below the program's own keep every input fast: what is fuzzed
  // here is the reader and the walk, not how much a legal package may write.
  ridor::ExtractionLimits limits;
  limits.outputFloor = 4 * 1024 * 1024;
  limits.freeSpaceReserve = 0;
  ridor::ExtractPackage(package, working, cancel, limits);
  // Nothing may land outside the package's own folder, and no link below it.
  const QString scratch = ridor::fuzz::ScratchFolder();
  const QString own = working + QStringLiteral("/package");
  QDirIterator walk(scratch, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QFileInfo entry(walk.next());
    const QString path = entry.filePath();
    ridor::fuzz::Require(!entry.isSymLink(), "a symbolic link in the working folder");
    ridor::fuzz::Require(path == package || path == working || path == own || path.startsWith(own + u'/'),
                         "a file outside the package's folder");
  }
  ridor::fuzz::Require(QDir(working).removeRecursively(), "the working folder could not be emptied");
  return 0;
}
