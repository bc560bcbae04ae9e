#include "install/PackageExtraction.h"
#include "install/ZipArchive.h"
#include "install/ZipListing.h"
#include "platform/DebugOutput.h"
#include "support/LogCapture.h"
#include "support/PrivateTmpfs.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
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
  const qsizetype at = archive.indexOf(QByteArray("PK\x03\x04", 4));
  for (qsizetype pos = at; pos >= 0; pos = archive.indexOf(QByteArray("PK\x03\x04", 4), pos + 4)) {
    const int nameLength = static_cast<unsigned char>(archive[pos + 26]) | static_cast<unsigned char>(archive[pos + 27])
                                                                               << 8;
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
    EXPECT_EQ(entry.name, QByteArray(expected[i].name));
    EXPECT_EQ(entry.compressionMethod, expected[i].method);
    EXPECT_EQ(entry.uncompressedSize, expected[i].size);
    EXPECT_EQ(entry.directory, expected[i].directory);
    EXPECT_FALSE(entry.passwordProtected);
    if (expected[i].size == kBigSize) {
      EXPECT_EQ(entry.crc32, bigCrc);
      if (expected[i].method == 0) {
        EXPECT_EQ(entry.compressedSize, entry.uncompressedSize);
      } else {
        EXPECT_LT(entry.compressedSize, entry.uncompressedSize);
      }
    }
    EXPECT_EQ(entry.comment, expected[i].method == 8 && expected[i].size > 0 ? "entry comment" : "");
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
  ASSERT_EQ(entry.compressionMethod, 14);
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
      // A stub in front (as self-extracting packages have) makes no package:
      // the catalogue's packages are plain archives.
      {"data in front of the archive", Fixture("prefixed.zip"), "a.txt", Out("a"), ZipStatus::CannotOpen,
       "cannot open zip file"},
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
  EXPECT_TRUE(entry.passwordProtected);
}

TEST_F(ZipArchiveTest, DataThatDoesNotMatchItsCrcFails) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("bad_crc.zip")), ZipStatus::Ok);
  for (const char* name : {"deflate.bin", "lzma.bin", "stored.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(archive.Extract(name, Out(name)), ZipStatus::ReadFailed);
  }
}

// Files this process writes may grow to limit bytes while it lives; a write
// past it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = limit;
    m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  [[nodiscard]] bool Ok() const { return m_ok; }

 private:
  rlimit m_saved{};
  void (*m_signal)(int) = SIG_DFL;
  bool m_ok = false;
};

// Each entry's data expands to 4 MiB but its headers state 1000 bytes: the
// reader stops just past the stated size, well before the 1 MiB that files
// may reach here, and removes what it wrote.
TEST_F(ZipArchiveTest, EntriesStopAtTheirStatedSize) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("stated_small.zip")), ZipStatus::Ok);
  const FileSizeLimit limit(1024 * 1024);
  ASSERT_TRUE(limit.Ok());
  for (std::uint64_t i = 0; i < archive.EntryCount(); ++i) {
    ZipEntryInfo entry;
    ASSERT_TRUE(archive.Entry(i, &entry));
    SCOPED_TRACE(entry.name.toStdString());
    ASSERT_EQ(entry.uncompressedSize, 1000u);
    EXPECT_EQ(archive.Extract(i, Out(entry.path)), ZipStatus::ReadFailed);
    EXPECT_FALSE(QFileInfo::exists(Out(entry.path)));
  }
}

// The highest virtual memory size of this process so far, in KiB.
std::uint64_t PeakVirtualKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toULongLong();
    }
  }
  return 0;
}

// Both entries ask for a 4 GiB dictionary. The small one needs no more than
// its own 64 KiB and is decoded with that; the one that states 1 GiB would
// still need more than the decoder sets up and is refused before anything
// is written. Neither makes the process map the dictionary it asks for.
TEST_F(ZipArchiveTest, LzmaDictionaryIsBounded) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("lzma_dict.zip")), ZipStatus::Ok);
  const std::uint64_t peakBefore = PeakVirtualKiB("VmPeak:");
  const std::uint64_t sizeBefore = PeakVirtualKiB("VmSize:");
  ASSERT_GT(sizeBefore, 0u);
  EXPECT_EQ(archive.Extract(0, Out("small.bin")), ZipStatus::Ok);
  EXPECT_EQ(QFileInfo(Out("small.bin")).size(), 64 * 1024);
  EXPECT_EQ(archive.Extract(1, Out("huge.bin")), ZipStatus::ReadFailed);
  EXPECT_FALSE(QFileInfo::exists(Out("huge.bin")));
  EXPECT_LE(PeakVirtualKiB("VmPeak:"), std::max(peakBefore, sizeBefore + 64 * 1024));
}

// Names without the UTF-8 flag are code page 437, as the format says; a
// Shift-JIS name comes out as the code page 437 reading of its bytes. Each
// entry is reached by its position whatever its name.
TEST_F(ZipArchiveTest, NamesDecodeByTheirUtf8Flag) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("names.zip")), ZipStatus::Ok);
  const struct {
    QString path;
    QByteArray content;
  } expected[] = {
      {QString::fromUtf8("caf\xc3\xa9.txt"), "cp437\n"},
      {QString::fromUtf8("\xc3\xb4\xc2\xb7\xc3\xbb{.txt"), "shift-jis\n"},  // 93 FA 96 7B in code page 437
      {QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt"), "utf-8\n"},
  };
  ASSERT_EQ(archive.EntryCount(), std::size(expected));
  for (std::uint64_t i = 0; i < archive.EntryCount(); ++i) {
    ZipEntryInfo entry;
    ASSERT_TRUE(archive.Entry(i, &entry));
    EXPECT_EQ(entry.path, expected[i].path);
    ASSERT_EQ(archive.Extract(i, Out(entry.path)), ZipStatus::Ok);
    EXPECT_EQ(ReadAll(Out(expected[i].path)), expected[i].content);
  }
}

// A zip64 entry of exactly 2^32 bytes keeps its size and is no folder; its
// data (3 bytes) does not match it.
TEST_F(ZipArchiveTest, FourGibibyteEntryIsNoFolder) {
  ZipArchive archive;
  ASSERT_EQ(archive.Open(Fixture("zip64_4g.zip")), ZipStatus::Ok);
  ZipEntryInfo entry;
  ASSERT_TRUE(archive.Entry(1, &entry));
  EXPECT_EQ(entry.uncompressedSize, std::uint64_t{1} << 32);
  EXPECT_FALSE(entry.IsFolder());
  EXPECT_EQ(archive.Extract(1, Out("huge.bin")), ZipStatus::ReadFailed);
  EXPECT_FALSE(QFileInfo::exists(Out("huge.bin")));
  ASSERT_TRUE(archive.Entry(0, &entry));
  EXPECT_TRUE(entry.IsFolder());
}

// Unpacking whole packages into a working folder of the test's own.
class PackageExtractionTest : public ZipArchiveTest {
 protected:
  PackageExtraction Extract(const QString& package, const ExtractionLimits& limits = {}) {
    return ExtractPackage(package, m_out.path(), m_cancel, limits);
  }
  QStringList Left() const {
    QStringList left;
    QDirIterator it(m_out.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      left << QDir(m_out.path()).relativeFilePath(it.next());
    }
    left.sort();
    return left;
  }

  test::LogCapture m_log;
  StopFlag m_cancel{0};
};

TEST_F(PackageExtractionTest, NamesThatAreNoUtf8StillUnpack) {
  const PackageExtraction result = Extract(Fixture("names.zip"));
  ASSERT_EQ(result.outcome, PackageExtraction::Outcome::Extracted);
  EXPECT_EQ(ReadAll(Out(QString::fromUtf8("names/caf\xc3\xa9.txt"))), "cp437\n");
  EXPECT_EQ(ReadAll(Out(QString::fromUtf8("names/\xc3\xb4\xc2\xb7\xc3\xbb{.txt"))), "shift-jis\n");
  EXPECT_EQ(ReadAll(Out(QString::fromUtf8("names/\xc3\xa9t\xc3\xa9.txt"))), "utf-8\n");
}

// Of two entries with one name the later one stays, as with the common
// readers; both are read and checked, so a damaged one fails the package.
TEST_F(PackageExtractionTest, DuplicateNamesLaterWinsAndEveryOneIsChecked) {
  ASSERT_EQ(Extract(Fixture("duplicates.zip")).outcome, PackageExtraction::Outcome::Extracted);
  EXPECT_EQ(ReadAll(Out("duplicates/Pkg/a.txt")), "second\n");
  EXPECT_EQ(Extract(Fixture("duplicates_bad.zip")).outcome, PackageExtraction::Outcome::Failed);
  EXPECT_FALSE(QFileInfo::exists(Out("duplicates_bad")));
}

TEST_F(PackageExtractionTest, FourGibibyteEntryFailsThePackage) {
  ExtractionLimits roomy;
  roomy.outputFloor = std::uint64_t{8} << 30;
  roomy.freeSpaceReserve = 0;
  for (const ExtractionLimits& limits : {ExtractionLimits{}, roomy}) {
    const PackageExtraction result = Extract(Fixture("zip64_4g.zip"), limits);
    EXPECT_EQ(result.outcome, PackageExtraction::Outcome::Failed);
    EXPECT_FALSE(QFileInfo(Out("zip64_4g/Pkg/huge.bin")).isDir());
  }
  EXPECT_EQ(Left(), QStringList{});
}

// Limits are checked before anything is written.
TEST_F(PackageExtractionTest, PackagesOverTheLimitsAreRefusedWhole) {
  const QString methods = Fixture("methods.zip");  // 10 entries, 1.3 MB stated in 0.8 MB
  ExtractionLimits fewEntries;
  fewEntries.maxEntries = 9;
  ExtractionLimits smallRatio;
  smallRatio.outputRatio = 1;
  smallRatio.outputFloor = 1024 * 1024;
  const struct {
    const char* what;
    ExtractionLimits limits;
    const char* logged;
  } cases[] = {
      {"too many entries", fewEntries, "CRidorirOzorazDlg - too many entries in package (10, at most 9): "},
      {"expands too much", smallRatio, "CRidorirOzorazDlg - package expands beyond its limit (1310731 bytes stated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Extract(methods, c.limits).outcome, PackageExtraction::Outcome::Failed);
    EXPECT_EQ(Left(), QStringList{});
    EXPECT_TRUE(m_log.Whole().contains(c.logged)) << m_log.Whole().toStdString();
  }
  ExtractionLimits exact;
  exact.maxEntries = 10;
  exact.outputRatio = 1;
  exact.outputFloor = 1310731;
  EXPECT_EQ(Extract(methods, exact).outcome, PackageExtraction::Outcome::Extracted);
}

// A package that fails part way takes away what it wrote, and only that:
// files of an earlier package in the same folder stay, and so does the rest
// of the working folder when the package unpacks straight into it.
TEST_F(PackageExtractionTest, FailurePartWayRemovesWhatThePackageWrote) {
  ASSERT_TRUE(QDir().mkpath(Out("duplicates_bad")));
  QFile earlier(Out("duplicates_bad/earlier.txt"));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.close();
  EXPECT_EQ(Extract(Fixture("duplicates_bad.zip")).outcome, PackageExtraction::Outcome::Failed);
  EXPECT_EQ(Left(), (QStringList{"duplicates_bad", "duplicates_bad/earlier.txt"}));

  const QString plain = s_dir->filePath("Plain");  // no "." in the name: unpacks into the working folder
  ASSERT_TRUE(QFile::copy(Fixture("duplicates_bad.zip"), plain));
  EXPECT_EQ(Extract(plain).outcome, PackageExtraction::Outcome::Failed);
  EXPECT_EQ(Left(), QStringList({"duplicates_bad", "duplicates_bad/earlier.txt"}));
}

TEST_F(PackageExtractionTest, RemovingAPackageTakesItsFolderOrItsFiles) {
  const PackageExtraction named = Extract(Fixture("duplicates.zip"));
  ASSERT_EQ(named.outcome, PackageExtraction::Outcome::Extracted);
  const QString plain = s_dir->filePath("Plain2");
  ASSERT_TRUE(QFile::copy(Fixture("names.zip"), plain));
  const PackageExtraction unnamed = Extract(plain);
  ASSERT_EQ(unnamed.outcome, PackageExtraction::Outcome::Extracted);
  QFile other(Out("other.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  RemoveExtractedPackage(Fixture("duplicates.zip"), m_out.path(), named);
  RemoveExtractedPackage(plain, m_out.path(), unnamed);
  EXPECT_EQ(Left(), QStringList{"other.txt"});
  // A package that did not unpack owns nothing under its base name: a
  // download of that name stays.
  RemoveExtractedPackage(s_dir->filePath("other.txt.zip"), m_out.path(), PackageExtraction{});
  EXPECT_EQ(Left(), QStringList{"other.txt"});
}

// A full file system: a package stating more than the free space is refused
// before it writes anything; one whose 1000 one-byte files need more room
// than they state (a page each) fails part way and leaves the file system as
// empty as it found it, so the next package still fits.
TEST_F(PackageExtractionTest, FullFileSystemLeavesNothingBehind) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ExtractionLimits limits;
  limits.freeSpaceReserve = 0;
  PackageExtraction::Outcome stated = PackageExtraction::Outcome::Extracted;
  PackageExtraction::Outcome pages = PackageExtraction::Outcome::Extracted;
  PackageExtraction::Outcome next = PackageExtraction::Outcome::Failed;
  QStringList leftAfterStated;
  QStringList leftAfterPages;
  ASSERT_TRUE(test::OnPrivateTmpfs(m_out.path(), "1m", [&] {
    stated = Extract(Fixture("methods.zip"), limits).outcome;
    leftAfterStated = Left();
    pages = Extract(Fixture("small_files.zip"), limits).outcome;
    leftAfterPages = Left();
    next = Extract(Fixture("names.zip"), limits).outcome;
  }));
  EXPECT_EQ(stated, PackageExtraction::Outcome::Failed);
  EXPECT_EQ(leftAfterStated, QStringList{});
  EXPECT_EQ(pages, PackageExtraction::Outcome::Failed);
  EXPECT_EQ(leftAfterPages, QStringList{});
  EXPECT_EQ(next, PackageExtraction::Outcome::Extracted);
  const QString log = m_log.Whole();
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - not enough free space to extract")) << log.toStdString();
  EXPECT_TRUE(log.contains("CRidorirOzorazDlg - cannot create destination file: Many/")) << log.toStdString();
}

TEST(ZipListing, LinesAsTheDebuggerShowsThem) {
  QStringList lines;
  SetDebugOutputSink([&lines](const QString& text) { lines << text; });
  ZipEntryInfo entry;
  entry.name = "Pkg/\xc3\xa9.bin";
  entry.uncompressedSize = 716800;
  entry.compressedSize = 1234;
  entry.compressionMethod = 8;
  entry.comment = "note";
  entry.crc32 = 0x0A41D23E;
  WriteZipListingHeader("pkg", 3);
  WriteZipListingEntry(entry);
  entry.compressionMethod = 14;
  entry.passwordProtected = true;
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
