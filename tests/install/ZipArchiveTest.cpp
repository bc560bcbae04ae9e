#include "install/ZipArchive.h"
#include "install/ZipListing.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace ridor {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The archives are written once per run by the script that documents them.
constexpr std::uint32_t kBigSize = 320 * 1024;  // spans two read chunks

class ZipArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir.emplace();
    QProcess script;
    script.start("python3", {QStringLiteral(RIDOR_TEST_DATA_DIR "/install/make_zip_fixtures.py"), s_dir->path()});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    s_big = ReadAll(Fixture("big.bin"));
    ASSERT_EQ(s_big.size(), kBigSize);
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  static QString Fixture(const char* name) { return s_dir->filePath(name); }

  QString Out(const QString& name) const { return m_out.filePath(name); }

  static std::optional<QTemporaryDir> s_dir;
  static QByteArray s_big;
  QTemporaryDir m_out;
};

std::optional<QTemporaryDir> ZipArchiveTest::s_dir;
QByteArray ZipArchiveTest::s_big;

std::uint32_t Crc32(const QByteArray& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// The general-purpose flag bit 1 of an entry's local header: set when its LZMA
// data ends in an end-of-stream marker. Makes sure both fixtures exercise what
// they claim to.
bool HasEndMarkerFlag(const QByteArray& archive, const QByteArray& name) {
  const qsizetype at = archive.indexOf(QByteArray("PK\x03\x04", 4) );
  for (qsizetype pos = at; pos >= 0; pos = archive.indexOf(QByteArray("PK\x03\x04", 4), pos + 4)) {
    const int nameLength = static_cast<unsigned char>(archive[pos + 26]) | static_cast<unsigned char>(archive[pos + 27]) << 8;
    if (archive.mid(pos + 30, nameLength) == name) {
      return (static_cast<unsigned char>(archive[pos + 6]) & 0x02) != 0;
    }
  }
  ADD_FAILURE() << "no local header for " << name.toStdString();
  return false;
}

TEST_F(ZipArchiveTest, ReadsCommentCountAndEveryEntryItem) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("methods.zip")), ZipStatus::Ok);
  EXPECT_EQ(archive.Comment(), "package comment");
  ASSERT_EQ(archive.EntryCount(), 10u);

  struct Expected {
    const char* name;
    std::uint16_t method;
    std::uint32_t size;
    bool directory;
  };
  const Expected expected[] = {
      {"Pkg/", 0, 0, true},
      {"Pkg/stored.bin", 0, kBigSize, false},
      {"Pkg/empty_stored.txt", 0, 0, false},
      {"Pkg/deflate.bin", 8, kBigSize, false},
      {"Pkg/empty_deflate.txt", 8, 0, false},
      {"Pkg/bzip2.bin", 12, kBigSize, false},
      {"Pkg/empty_bzip2.txt", 12, 0, false},
      {"Pkg/lzma.bin", 14, kBigSize, false},
      {"Pkg/empty_lzma.txt", 14, 0, false},
      {"Pkg/Sub Folder/\xc3\xa9t\xc3\xa9.txt", 0, 11, false},
  };
  const std::uint32_t bigCrc = Crc32(s_big);
  for (std::uint64_t i = 0; i < archive.EntryCount(); ++i) {
    SCOPED_TRACE(expected[i].name);
    ZipEntryInfo entry;
    ASSERT_TRUE(archive.Entry(i, &entry));
    EXPECT_EQ(entry.Name, QByteArray(expected[i].name));
    EXPECT_EQ(entry.CompressionMethod, expected[i].method);
    EXPECT_EQ(entry.UncompressedSize, expected[i].size);
    EXPECT_EQ(entry.Directory, expected[i].directory);
    EXPECT_FALSE(entry.PasswordProtected);
    if (expected[i].size == kBigSize) {
      EXPECT_EQ(entry.Crc32, bigCrc);
      if (expected[i].method == 0) {
        EXPECT_EQ(entry.CompressedSize, entry.UncompressedSize);
      } else {
        EXPECT_LT(entry.CompressedSize, entry.UncompressedSize);
      }
    }
    EXPECT_EQ(entry.Comment, expected[i].method == 8 && expected[i].size > 0 ? "entry comment" : "");
  }
  ZipEntryInfo past;
  EXPECT_FALSE(archive.Entry(10, &past));
}

TEST_F(ZipArchiveTest, ExtractsEveryMethodWholeAndEmpty) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("methods.zip")), ZipStatus::Ok);
  EXPECT_TRUE(HasEndMarkerFlag(ReadAll(Fixture("methods.zip")), "Pkg/lzma.bin"));
  for (const char* method : {"stored", "deflate", "bzip2", "lzma"}) {
    SCOPED_TRACE(method);
    const QString full = Out(QString("%1.bin").arg(method));
    ASSERT_EQ(archive.Extract(QByteArray("Pkg/") + method + ".bin", full), ZipStatus::Ok);
    EXPECT_TRUE(ReadAll(full) == s_big);
    const QString empty = Out(QString("empty_%1").arg(method));
    ASSERT_EQ(archive.Extract(QByteArray("Pkg/empty_") + method + ".txt", empty), ZipStatus::Ok);
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
  }
}

TEST_F(ZipArchiveTest, ExtractsLzmaWithoutEndMarker) {
  const QString path = Fixture("lzma_noeos.zip");
  EXPECT_FALSE(HasEndMarkerFlag(ReadAll(path), "big.bin"));
  ZipArchive archive;
  ASSERT_EQ(archive.Open(path), ZipStatus::Ok);
  ZipEntryInfo entry;
  ASSERT_TRUE(archive.Entry(0, &entry));
  ASSERT_EQ(entry.CompressionMethod, 14);
  ASSERT_EQ(archive.Extract("big.bin", Out("big")), ZipStatus::Ok);
  EXPECT_TRUE(ReadAll(Out("big")) == s_big);
  ASSERT_EQ(archive.Extract("empty.bin", Out("empty")), ZipStatus::Ok);
  EXPECT_EQ(QFileInfo(Out("empty")).size(), 0);
}

TEST_F(ZipArchiveTest, OverwritesAnExistingDestination) {
  const QString dest = Out("dest");
  {
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 1024 * 1024, 'x'));  // longer than the entry: must be truncated
  }
  ASSERT_EQ(ExtractZipEntry(Fixture("methods.zip"), "Pkg/deflate.bin", dest), ZipStatus::Ok);
  EXPECT_TRUE(ReadAll(dest) == s_big);
  ASSERT_EQ(ExtractZipEntry(Fixture("methods.zip"), "Pkg/empty_deflate.txt", dest), ZipStatus::Ok);
  EXPECT_EQ(QFileInfo(dest).size(), 0);
}

TEST_F(ZipArchiveTest, FailuresComeBackWithTheirTexts) {
  const QString methods = Fixture("methods.zip");
  struct Case {
    const char* what;
    QString archive;
    QByteArray entry;
    QString destination;
    ZipStatus status;
    const char* text;
  };
  const Case cases[] = {
      {"missing archive", Fixture("none.zip"), "big.bin", Out("a"), ZipStatus::CannotOpen, "cannot open zip file"},
      {"not an archive", Fixture("not_a_zip.zip"), "big.bin", Out("a"), ZipStatus::CannotOpen, "cannot open zip file"},
      {"empty file", Fixture("empty.bin"), "big.bin", Out("a"), ZipStatus::CannotOpen, "cannot open zip file"},
      {"a folder", s_dir->path(), "big.bin", Out("a"), ZipStatus::CannotOpen, "cannot open zip file"},
      {"missing entry", methods, "Pkg/none.bin", Out("a"), ZipStatus::NotContained,
       "file is not contained in zip file"},
      {"name differs in case", methods, "pkg/stored.bin", Out("a"), ZipStatus::NotContained,
       "file is not contained in zip file"},
      {"encrypted", Fixture("encrypted.zip"), "big.bin", Out("a"), ZipStatus::WrongPassword, "wrong password"},
      {"folder missing", methods, "Pkg/stored.bin", Out("no/such/folder/a"), ZipStatus::CannotCreateDestination,
       "cannot create destination file"},
      {"destination is a folder", methods, "Pkg/stored.bin", m_out.path(), ZipStatus::CannotCreateDestination,
       "cannot create destination file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZipStatus status = ExtractZipEntry(c.archive, c.entry, c.destination);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ZipStatusText(status), QString(c.text));
  }
  EXPECT_FALSE(QFile::exists(Out("a"))) << "a failed extraction created its destination";

  ZipArchive encrypted;
  ASSERT_EQ(encrypted.Open(Fixture("encrypted.zip")), ZipStatus::Ok);
  ZipEntryInfo entry;
  ASSERT_TRUE(encrypted.Entry(0, &entry));
  EXPECT_TRUE(entry.PasswordProtected);
}

TEST_F(ZipArchiveTest, DataThatDoesNotMatchItsCrcFails) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("bad_crc.zip")), ZipStatus::Ok);
  for (const char* name : {"deflate.bin", "lzma.bin", "stored.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(archive.Extract(name, Out(name)), ZipStatus::ReadFailed);
  }
}

TEST(ZipListing, LinesAsTheDebuggerShowsThem) {
  QStringList lines;
  SetDebugOutputSink([&lines](const QString& text) { lines << text; });
  ZipEntryInfo entry;
  entry.Name = "Pkg/\xc3\xa9.bin";
  entry.UncompressedSize = 716800;
  entry.CompressedSize = 1234;
  entry.CompressionMethod = 8;
  entry.Comment = "note";
  entry.Crc32 = 0x0A41D23E;
  WriteZipListingHeader("pkg", 3);
  WriteZipListingEntry(entry);
  entry.CompressionMethod = 14;
  entry.PasswordProtected = true;
  WriteZipListingEntry(entry);
  SetDebugOutputSink({});
  const QStringList expected = {
      "[o] Listing archive (comment: 'pkg'):\n",
      "[o] Entries count: 3\n",
      QString::fromUtf8("[o] -- Pkg/\xc3\xa9.bin\n"),
      "[o]   >> uncompressed size: 716800\n",
      "[o]   >> compressed size: 1234\n",
      "[o]   >> password protected: no\n",
      "[o]   >> compression method: DEFLATE\n",
      "[o]   >> comment: note\n",
      "[o]   >> crc32: 0x0A41D23E\n",
  };
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines.mid(0, 9), expected);
  EXPECT_EQ(lines[12], "[o]   >> password protected: yes\n");
  EXPECT_EQ(lines[13], "[o]   >> compression method: stored\n");
}

}  // namespace
}  // namespace ridor
