/*
 * Tests ReplaceFileAtomically, which puts the contents of a source file in place of a target file
 * and returns whether it succeeded. Each test builds its files in a fresh QTemporaryDir through
 * the Write helper and checks the result by reading bytes back and comparing permissions. The last
 * test passes a step callback whose false answer stops the replacement at that step, and checks
 * that the target then holds either the old or the new bytes and stays executable.
 */
#include "platform/FileReplace.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ridor {
namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty array, so a missing target never equals the
  // expected content.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside this void helper ends only the helper, not the calling test; permissions are
// set after closing so a read-only mode cannot block the write itself.
void Write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  QFile::setPermissions(path, permissions);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

TEST(FileReplace, ReplacesWholeAndKeepsTheTargetsPermissions) {
  QTemporaryDir dir;
  const QString installed = dir.filePath("RidorirOzoraz");
  const QString downloaded = dir.filePath("RidorirOzoraz.exe");
  Write(installed, "old program", kExecutable);
  const QByteArray fresh(300000, 'n');
  // The source lacks execute bits, so executable bits found on the target afterwards come from the
  // old target, not the source.
  Write(downloaded, fresh, QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(ReplaceFileAtomically(downloaded, installed));
  EXPECT_EQ(Read(installed), fresh);
  // The mask keeps only the owner, group and other bits, ignoring Qt's separate user bits.
  EXPECT_EQ(QFile::permissions(installed) & 0x7077, kExecutable & 0x7077);
  // Hidden entries are counted too, so a leftover hidden temporary file would push this count past
  // two.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

TEST(FileReplace, AMissingSourceLeavesTheTargetAlone) {
  QTemporaryDir dir;
  const QString installed = dir.filePath("RidorirOzoraz");
  Write(installed, "old program", kExecutable);
  EXPECT_FALSE(ReplaceFileAtomically(dir.filePath("missing"), installed));
  EXPECT_EQ(Read(installed), "old program");
}

// A crash after any step leaves the installed program either old or new,
// never missing or partial.
TEST(FileReplace, AnInterruptionAtAnyStepLeavesOldOrNew) {
  const QByteArray fresh(200000, 'n');
  // Each pass uses a new directory, so no pass sees files from the one before.
  for (int stopAt = 1; stopAt <= 4; ++stopAt) {
    QTemporaryDir dir;
    const QString installed = dir.filePath("RidorirOzoraz");
    const QString downloaded = dir.filePath("RidorirOzoraz.exe");
    Write(installed, "old program", kExecutable);
    Write(downloaded, fresh, kExecutable);
    ReplaceFileAtomically(downloaded, installed, [&](int step) { return step < stopAt; });
    const QByteArray now = Read(installed);
    EXPECT_TRUE(now == "old program" || now == fresh) << "stopped after step " << stopAt;
    // The hook answers false from step stopAt onward, and only when steps 1 to 3 all ran is the
    // new content expected.
    EXPECT_EQ(now == fresh, stopAt == 4) << "stopped after step " << stopAt;
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
  }
}

}  // namespace
}  // namespace ridor
