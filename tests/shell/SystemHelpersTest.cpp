/*
 * Tests the system helpers on a POSIX host. They cover the private folder GetUpdateTempFolder
 * creates or reuses, ReportError's log line and message box, AddFirewallRules' log lines, and
 * RunAndWait's direct program launch. The WorkingFolder fixture points TMPDIR and XDG_CACHE_HOME
 * at two temporary folders before each test and unsets them afterwards, so every folder the helper
 * inspects belongs to the test. Recording doubles capture the log entries and message boxes.
 */
#include "platform/Firewall.h"
#include "platform/Process.h"
#include "shell/MessageBoxService.h"
#include "shell/SystemHelpers.h"
#include "support/LogCapture.h"
#include "support/RecordingMessageBoxes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace ridor {
namespace {

// Uses lstat, so a link is examined itself rather than its target. Masking with 07777 drops the
// file type bits, so a private folder reads 0700; a failed lstat gives 0.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Points TMPDIR and XDG_CACHE_HOME at folders of the test for its lifetime.
class WorkingFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.isValid());
    ASSERT_TRUE(m_cache.isValid());
    ::setenv("TMPDIR", m_temp.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit().constData(), 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_CACHE_HOME");
  }
  // The path GetUpdateTempFolder is expected to use when TMPDIR qualifies.
  QString InTemp() const { return m_temp.filePath(QStringLiteral("RidorirOzoraz")); }

  QTemporaryDir m_temp;
  QTemporaryDir m_cache;
};

TEST_F(WorkingFolder, IsCreatedPrivateOnceAndFoundAgain) {
  const mode_t oldMask = ::umask(0);  // a careless umask must not open it up
  const QString first = GetUpdateTempFolder();
  ::umask(oldMask);
  EXPECT_EQ(first, InTemp());
  EXPECT_TRUE(QFileInfo(first).isDir());
  // With the mask at zero, a mode of 0700 can only come from permissions the helper sets itself.
  EXPECT_EQ(ModeOf(first), 0700u);
  QFile marker(first + QStringLiteral("/kept"));
  ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
  marker.close();
  // A second call finds the same folder and leaves its contents alone, as the kept marker file
  // shows.
  EXPECT_EQ(GetUpdateTempFolder(), first);
  EXPECT_TRUE(QFile::exists(first + QStringLiteral("/kept")));
}

// A regular file at the path is accepted and returned; the helper leaves it a file.
TEST_F(WorkingFolder, APlainFileOfThatNameCountsAsExisting) {
  QFile file(InTemp());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a folder");
  file.close();
  EXPECT_EQ(GetUpdateTempFolder(), InTemp());
  EXPECT_TRUE(QFileInfo(InTemp()).isFile());
}

TEST_F(WorkingFolder, AFolderOthersCouldWriteIsRefused) {
  struct Case {
    const char* name;
    mode_t mode;
  };
  // Each mode lets the group or others write, including the sticky 01777 of shared temp folders.
  // Every one must yield an empty string, and the folder is removed before the next case.
  for (const Case& c : {Case{"world-writable", 0777}, Case{"group-writable", 0770}, Case{"sticky /tmp style", 01777}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(InTemp()));
    ASSERT_EQ(::chmod(InTemp().toLocal8Bit().constData(), c.mode), 0);
    EXPECT_EQ(GetUpdateTempFolder(), QString());
    ASSERT_TRUE(QDir(InTemp()).removeRecursively());
  }
  // A link in its place is refused too, wherever it points.
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), InTemp()));
  EXPECT_EQ(GetUpdateTempFolder(), QString());
}

// Giving the folder to another user and group id needs root, so otherwise the test is skipped.
TEST_F(WorkingFolder, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder away";
  }
  ASSERT_TRUE(QDir().mkpath(InTemp()));
  ASSERT_EQ(::chmod(InTemp().toLocal8Bit().constData(), 0700), 0);
  ASSERT_EQ(::chown(InTemp().toLocal8Bit().constData(), 65534, 65534), 0);
  EXPECT_EQ(GetUpdateTempFolder(), QString());
}

// A TMPDIR that is shareable (01777) or relative sends the helper to XDG_CACHE_HOME. Once that
// folder is world-writable too, nothing qualifies and the result is empty.
TEST_F(WorkingFolder, AShareableTmpdirIsPassedOverForTheCacheFolder) {
  ASSERT_EQ(::chmod(m_temp.path().toLocal8Bit().constData(), 01777), 0);
  EXPECT_EQ(GetUpdateTempFolder(), m_cache.filePath(QStringLiteral("RidorirOzoraz")));
  ::setenv("TMPDIR", "relative/tmp", 1);
  EXPECT_EQ(GetUpdateTempFolder(), m_cache.filePath(QStringLiteral("RidorirOzoraz")));
  ASSERT_EQ(::chmod(m_cache.path().toLocal8Bit().constData(), 0777), 0);
  EXPECT_EQ(GetUpdateTempFolder(), QString());
}

// Arguments are expanded before anything is shown, so %d with 7 ends in ": 7". The box gets only
// the text with an error icon, while the log gets the prefix followed by the text.
TEST(ReportError, LogsAndShowsTheFormattedText) {
  test::LogCapture log;
  test::RecordingMessageBoxes boxes;
  ReportError("CSelfUpdateDlg - ", "Error WinHttpConnect. GetLastError() : %d", 7);
  ReportError("CSelfUpdateDlg - ", "ERROR: FileSize == 0");
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].first, "Error WinHttpConnect. GetLastError() : 7");
  EXPECT_EQ(boxes.Boxes()[0].second, BoxIcon::Error);
  EXPECT_EQ(boxes.Boxes()[1].first, "ERROR: FileSize == 0");
  EXPECT_EQ(boxes.Boxes()[1].second, BoxIcon::Error);
  EXPECT_EQ(log.Entries(), (QStringList{"CSelfUpdateDlg - Error WinHttpConnect. GetLastError() : 7",
                                        "CSelfUpdateDlg - ERROR: FileSize == 0"}));
}

// Runs only when FirewallRuleCommands has nothing to run for the path, so the call just logs, and
// the second line's value is empty.
TEST(AddFirewallRules, LogsItsTwoLinesWithTheCallersPrefix) {
  // Never change the firewall of the machine the tests run on.
  if (!FirewallRuleCommands(QStringLiteral("/usr/bin/ridorirozoraz")).empty()) {
    GTEST_SKIP() << "a firewall is active here";
  }
  test::LogCapture log;
  AddFirewallRules("CRidorirOzorazApp - ");
  const QStringList entries = log.Entries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0], "CRidorirOzorazApp - Add allowed program to firewall");
  EXPECT_EQ(entries[1], "CRidorirOzorazApp - strRegFirewallCmdParam = ");
}

// An argument full of shell syntax must become one file name, showing that no shell parses it. The
// exit code comes back as is (3), and a program that cannot start gives -1.
TEST(RunAndWait, RunsTheProgramDirectlyAndWaitsForIt) {
  QTemporaryDir dir;
  // Shell syntax in an argument is a plain part of a file name.
  const QString name = dir.filePath(QStringLiteral("a; touch b $(id) `x` & c"));
  EXPECT_EQ(RunAndWait({QStringLiteral("/usr/bin/touch"), {name}}), 0);
  EXPECT_TRUE(QFile::exists(name));
  // Exactly one file means none of the embedded commands created anything.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(RunAndWait({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2; exit 3")}}), 3);
  EXPECT_EQ(RunAndWait({QStringLiteral("/nonexistent/program"), {}}), -1);
}

}  // namespace
}  // namespace ridor
