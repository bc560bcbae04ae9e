// Unpacks a whole archive through ZipArchive, as the install worker does:
//   zip_extract_bench ARCHIVE DESTINATION
// Entries that are folders or empty become folders; missing parent folders
// are created. Used by scripts/bench-archive.sh; prints nothing on success.
#include "install/ZipArchive.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE DESTINATION\n", argv[0]);
    return 2;
  }
  ridor::ZipArchive archive;
  if (archive.Open(QString::fromLocal8Bit(argv[1])) != ridor::ZipStatus::Ok) {
    std::fprintf(stderr, "cannot open zip file\n");
    return 1;
  }
  const QString root = QString::fromLocal8Bit(argv[2]) + '/';
  int failures = 0;
  for (std::uint64_t i = 0; i < archive.EntryCount(); ++i) {
    ridor::ZipEntryInfo entry;
    if (!archive.Entry(i, &entry)) {
      ++failures;
      continue;
    }
    const QString& name = entry.path;
    if (name.startsWith('/') || name.split('/').contains(QStringLiteral(".."))) {
      continue;
    }
    const QString path = root + name;
    if (entry.IsFolder()) {
      QDir().mkpath(path);
      continue;
    }
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    const ridor::ZipStatus status = archive.Extract(i, path);
    if (status != ridor::ZipStatus::Ok) {
      std::fprintf(stderr, "%s: %s\n", entry.name.constData(), ridor::ZipStatusText(status).toUtf8().constData());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
