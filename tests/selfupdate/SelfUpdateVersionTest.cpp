#include "platform/Process.h"
#include "selfupdate/InstallerUrl.h"
#include "selfupdate/InstallerVerification.h"
#include "selfupdate/SelfUpdateVersion.h"
#include "shell/BuildSettings.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

namespace ridor {
namespace {

// Every executable that knows its version carries it in its bytes: this test
// program does, as the program does.
TEST(SelfUpdateVersion, TheRunningExecutableRecordsItsOwnVersion) {
  EXPECT_EQ(RecordedFileVersion(RunningExecutablePath()), ProgramFileVersion());
  EXPECT_EQ(ProgramFileVersion(), ParseVersionText(QString::fromLatin1(settings::ProgramVersion)));
}

// A version record as a build carries it, made at run time so that this test
// program's own bytes hold no record but its own.
QByteArray Record(const char* version) { return QByteArray("RidorirOzoraz") + "FileVersion=" + version; }

// A signed build announced as "newer" by a catalogue is handed over only when
// its own record says so.
TEST(SelfUpdateVersion, OnlyABuildRecordingANewerVersionIsNewer) {
  QTemporaryDir dir;
  const QString path = dir.filePath("build");
  const struct {
    const char* name;
    QByteArray bytes;
    VersionNumbers recorded;
    bool newer;
  } cases[] = {
      {"newer",
       "\x7f"
       "ELF.." +
           Record("1.0.0.18") + "\n..",
       {1, 0, 0, 18},
       true},
      {"newer, marker also alone", Record("") + "\n x " + Record("1.1") + "\n", {1, 1}, true},
      {"the same record twice", Record("2.0\n") + Record("2.0\n"), {2, 0}, true},
      {"the running version", Record("1.0.0.17\n"), {1, 0, 0, 17}, false},
      {"older", "# " + Record("1.0.0.9\n"), {1, 0, 0, 9}, false},
      {"no record", "#!/bin/sh\nexit 0\n", {}, false},
      {"two different records", Record("9.0\n") + Record("1.0.0.16\n"), {}, false},
      {"marker without numbers", Record(".5\n"), {}, false},
      {"empty file", "", {}, false},
  };
  test::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    file.close();
    EXPECT_EQ(RecordedFileVersion(path), c.recorded);
    EXPECT_EQ(IsNewerRecordedBuild(path, {1, 0, 0, 17}), c.newer);
  }
  EXPECT_FALSE(IsNewerRecordedBuild(dir.filePath("missing"), {1, 0, 0, 17}));
  EXPECT_TRUE(
      log.Whole().contains("CSelfUpdateDlg - downloaded file records version 1.0.0.17, not newer than 1.0.0.17"));
  EXPECT_TRUE(log.Whole().contains("CSelfUpdateDlg - downloaded file records version (none), not newer than 1.0.0.17"));
}

TEST(SelfUpdateVersion, OfferedVersionsAgainstTheCurrentOne) {
  const VersionNumbers current{1, 0, 0, 17};
  const struct {
    const char* offered;
    bool newer;
  } cases[] = {
      {"1.0.0.18", true},  {"1.0.1", true},      {"2", true},          {"1.0.0.17.1", true},
      {"1.0.0.17", false}, {"1.0", false},       {"1.0.0.16", false},  {"0.9.9.99", false},
      {"", false},         {"1..0.0.18", true},  {"1.0.0.17.0", true}, {"4294967295", true},
      {"-1", true},        {"1.0.0.17x", false}, {" 1.0.0.18 ", true}, {"x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOlderVersion(current, ParseVersionText(QString::fromLatin1(c.offered))), c.newer) << c.offered;
  }
  // The comparison is unsigned: 2^31 is above 1, not below.
  EXPECT_TRUE(IsOlderVersion({1}, {2147483648u}));
  EXPECT_FALSE(IsOlderVersion({2147483648u}, {1}));
}

TEST(SelfUpdateVersion, PiecesConvertLikeTheProgramsOtherDecimalTexts) {
  EXPECT_EQ(ParseVersionText("1.0.0.18"), (VersionNumbers{1, 0, 0, 18}));
  EXPECT_EQ(ParseVersionText("1..2."), (VersionNumbers{1, 2}));
  EXPECT_EQ(ParseVersionText(" 7b.+3.x"), (VersionNumbers{7, 3, 0}));
  EXPECT_EQ(ParseVersionText("-1"), (VersionNumbers{4294967295u}));
  EXPECT_EQ(ParseVersionText("99999999999"), (VersionNumbers{2147483647u}));
  EXPECT_TRUE(ParseVersionText("...").empty());
}

TEST(SelfUpdateVersion, TheProgramsVersionIsTheBuildsFourNumbers) {
  const VersionNumbers version = ProgramFileVersion();
  ASSERT_EQ(version.size(), 4u);
  QStringList text;
  for (std::uint32_t n : version) {
    text << QString::number(n);
  }
  EXPECT_EQ(text.join(u'.'), QString::fromLatin1(settings::ProgramVersion));
}

TEST(InstallerUrl, HostUpToTheFirstSlashAfterTheDoubleSlash) {
  const struct {
    const char* url;
    const char* host;
    const char* path;
  } cases[] = {
      {"https://cdn.durorir.example/files/RidorirOzoraz.exe", "cdn.durorir.example", "/files/RidorirOzoraz.exe"},
      {"https://cdn.durorir.example/a?b=c//d", "cdn.durorir.example", "/a?b=c//d"},
      {"https://cdn.durorir.example:8443/x.exe", "cdn.durorir.example:8443", "/x.exe"},
      {"ftp://h/x", "h", "/x"},                 // the scheme is not examined
      {"https://cdn.durorir.example", "", ""},  // no "/" after the host
      {"cdn.durorir.example/x.exe", "", ""},    // no "//"
      {"https:///x", "", ""},
      // The path starts after the first occurrence of the host text, which
      // may be inside the scheme.
      {"http://http/x", "http", "://http/x"},
  };
  for (const auto& c : cases) {
    const InstallerUrl parts = InstallerUrl::Split(QString::fromLatin1(c.url));
    EXPECT_EQ(parts.host, QString::fromLatin1(c.host)) << c.url;
    EXPECT_EQ(parts.path, QString::fromLatin1(c.path)) << c.url;
  }
}

}  // namespace
}  // namespace ridor
