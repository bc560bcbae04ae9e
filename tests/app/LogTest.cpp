/*
 * Tests the log writer. WriteLog appends one stamped line per call, ending in CR LF. LogLineBytes
 * writes each Latin-1 character as one byte and escapes everything else, CR and LF included.
 * Entries for unwritable or planted paths are dropped. The application's log folder and file are
 * given owner-only modes. Entries from concurrent threads and processes stay whole lines. Several
 * tests set the global g_strLogFilePath and debug output sink directly, and clear them again so
 * that later tests start with the log off.
 */
#include "app/CRidorirOzorazApp.h"
#include "platform/DebugOutput.h"
#include "shell/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ridor {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return file.readAll();
}

// Splits on CR LF; every line must end with it.
QList<QByteArray> Lines(const QByteArray& content) {
  // Splitting on '\n' leaves the piece after the final line end last, and it must be empty.
  QList<QByteArray> lines = content.split('\n');
  EXPECT_TRUE(lines.back().isEmpty()) << "the file does not end with a line end";
  lines.removeLast();
  for (QByteArray& line : lines) {
    // Each remaining line must end in '\r', which chop then removes.
    EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
    line.chop(1);
  }
  return lines;
}

// Anchored at the start: "[", date, ", ", time, "] ".
const QRegularExpression kStamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d, \d\d:\d\d:\d\d\] )"));

TEST(Log, EntriesAreStampedLinesEndingInCrLf) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.log");
  WriteLog(path, "CRidorirOzorazApp - Normal startup");
  // Even empty text yields a stamped line of its own.
  WriteLog(path, QString());
  WriteLog(path, "second run");
  const QList<QByteArray> lines = Lines(ReadAll(path));
  ASSERT_EQ(lines.size(), 3);
  for (const QByteArray& line : lines) {
    EXPECT_TRUE(kStamp.match(QString::fromLatin1(line)).hasMatch()) << line.toStdString();
  }
  EXPECT_TRUE(lines[0].endsWith("] CRidorirOzorazApp - Normal startup"));
  // 1 for "[", 10 for the date, 2 for ", ", 8 for the time, 1 for "]" and 1 for the space make 23.
  EXPECT_EQ(lines[1].size(), 23);  // "[YYYY-MM-DD, HH:MM:SS] " and nothing else
  EXPECT_TRUE(lines[1].endsWith("] "));
}

TEST(Log, CharactersAreOneByteEachWithEscapesBeyondLatin1) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {QString::fromUtf8("caf\u00e9 \u00ff"), "caf\xe9 \xff"},
      {QString::fromUtf8("\u8bbe\u5907"), "\\u{8BBE}\\u{5907}"},
      {QString::fromUtf8("\U0001F600"), "\\u{1F600}"},
      {"a\tb", "a\tb"},
      {"fake\r\n[2026-01-01, 00:00:00] line", "fake\\u{D}\\u{A}[2026-01-01, 00:00:00] line"},
  };
  for (const Case& c : cases) {
    // The prefix comes before the encoded text, and CR LF is appended.
    EXPECT_EQ(LogLineBytes("S ", c.text), "S " + c.bytes + "\r\n") << c.text.toStdString();
  }
}

TEST(Log, AnUnwritableFileDropsEntriesWithoutTrouble) {
  QTemporaryDir dir;
  // A missing parent folder is not created.
  WriteLog(dir.filePath("missing/folder/a.log"), "lost");
  EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/a.log")));
  const QString path = dir.filePath("ro.log");
  WriteLog(path, "first");
  QFile::setPermissions(path, QFile::ReadOwner);
  // Only first and third are checked, since a root run still writes second.
  WriteLog(path, "second");  // lost when the file cannot be opened for writing (root can still write)
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  WriteLog(path, "third");
  const QByteArray content = ReadAll(path);
  EXPECT_TRUE(content.contains("first"));
  EXPECT_TRUE(content.contains("third"));
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  // Uses lstat so a link is not followed. The 07777 mask keeps the permission and special bits,
  // and a failure gives 07777, which matches neither expected mode.
  return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// The log records paths, devices and what ran as root: only its owner may
// read it, whether the run makes it or finds it left open by an older build.
TEST(Log, TheLogFolderAndFileAreTheOwnersAlone) {
  // Runs once with no folder and once with a 0755 folder and a 0644 file already there.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "left open by an older build" : "made by this run");
    QTemporaryDir common;
    const QString folder = common.filePath("RidorirOzoraz");
    const QString file = folder + "/RidorirOzoraz.log";
    if (existing) {
      // chmod after mkdir sets exactly 0755, whatever the umask made.
      ASSERT_EQ(::mkdir(folder.toLocal8Bit().constData(), 0755), 0);
      ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
      WriteLog(file, "old entry");
      ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0644), 0);
    }
    SetDebugOutputSink([](const QString&) {});
    CRidorirOzorazApp app([&] { return common.path(); });
    app.ParseStartupArguments({"DEBUGMODE:1"});
    SetDebugOutputSink({});
    ASSERT_EQ(g_strLogFilePath, file);
    LogText("new entry");
    // Cleared before the checks, so a failing expectation does not leave the log on for later
    // tests.
    g_strLogFilePath.clear();
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_TRUE(ReadAll(file).endsWith("new entry\r\n"));
  }
}

// Whatever is planted at the log file's name is never written through: a
// symbolic or hard link to another file, or a FIFO (which would hold the
// open forever).
TEST(Log, NothingPlantedAtTheLogPathIsWrittenThrough) {
  QTemporaryDir dir;
  const QString victim = dir.filePath("victim");
  WriteLog(victim, "keep");
  const QByteArray kept = ReadAll(victim);
  const QString path = dir.filePath("RidorirOzoraz.log");
  const struct {
    const char* name;
    std::function<int()> plant;
  } cases[] = {
      {"symbolic link", [&] { return ::symlink(victim.toLocal8Bit().constData(), path.toLocal8Bit().constData()); }},
      {"dangling symbolic link",
       [&] { return ::symlink(dir.filePath("new").toLocal8Bit().constData(), path.toLocal8Bit().constData()); }},
      {"hard link", [&] { return ::link(victim.toLocal8Bit().constData(), path.toLocal8Bit().constData()); }},
      {"fifo", [&] { return ::mkfifo(path.toLocal8Bit().constData(), 0600); }},
  };
  // Each case first removes the previous case's plant, then makes its own at the log path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path.toLocal8Bit().constData());
    ASSERT_EQ(c.plant(), 0);
    WriteLog(path, "secret entry");
    // The victim is unchanged, and the dangling link's target has not been created.
    EXPECT_EQ(ReadAll(victim), kept);
    EXPECT_FALSE(QFile::exists(dir.filePath("new")));
  }
}

// A log folder that is a link, or that another user owns, is not used: the
// log stays off instead of writing as root wherever it leads.
TEST(Log, AFolderThatIsALinkOrAnotherUsersKeepsTheLogOff) {
  QTemporaryDir common;
  QTemporaryDir elsewhere;
  const QString folder = common.filePath("RidorirOzoraz");
  // The log folder's name is a symbolic link to another folder.
  ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
  SetDebugOutputSink([](const QString&) {});
  {
    CRidorirOzorazApp app([&] { return common.path(); });
    app.ParseStartupArguments({"DEBUGMODE:1"});
    EXPECT_TRUE(g_strLogFilePath.isEmpty());
    LogText("lost");
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // Still 0700, as QTemporaryDir made it, so the app changed no mode through the link.
    EXPECT_EQ(ModeOf(elsewhere.path()), 0700u);  // the link's target was not changed either
  }
  // chown to another user needs root, so this half runs only as root.
  if (::geteuid() == 0) {
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_EQ(::mkdir(folder.toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
    CRidorirOzorazApp app([&] { return common.path(); });
    app.ParseStartupArguments({"DEBUGMODE:1"});
    EXPECT_TRUE(g_strLogFilePath.isEmpty());
    EXPECT_TRUE(QDir(folder).isEmpty());
  }
  SetDebugOutputSink({});
  g_strLogFilePath.clear();
}

TEST(Log, NothingIsFormattedOrWrittenWhileTheLogIsOff) {
  // The log is off for this test.
  g_strLogFilePath.clear();
  QStringList debug;
  SetDebugOutputSink([&](const QString& t) { debug << t; });
  LogRoutineIn("CRidorirOzorazDlg - ", "DownloadThreadProc");
  LogRoutineOut("CRidorirOzorazDlg - ", "DownloadThreadProc", false);
  SetDebugOutputSink({});
  // Only the In line reaches the debug sink, with a trailing newline; the Out call with false
  // sends nothing there.
  EXPECT_EQ(debug, QStringList{"DownloadThreadProc In\n"});
}

TEST(Log, RoutineLinesCarryTheClassPrefix) {
  QTemporaryDir dir;
  // The log is on for this test, by setting the global directly.
  g_strLogFilePath = dir.filePath("r.log");
  SetDebugOutputSink([](const QString&) {});
  LogRoutineIn("CSelfUpdateDlg - ", "DownloadInstallerThreadProc");
  LogRoutineOut("CSelfUpdateDlg - ", "DownloadInstallerThreadProc");
  SetDebugOutputSink({});
  g_strLogFilePath.clear();
  const QList<QByteArray> lines = Lines(ReadAll(dir.filePath("r.log")));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith("] CSelfUpdateDlg - DownloadInstallerThreadProc In"));
  EXPECT_TRUE(lines[1].endsWith("] CSelfUpdateDlg - DownloadInstallerThreadProc Out"));
}

// Every line must be a whole entry of one writer, and each writer's entries
// must all be there, in order.
void ExpectWholeEntries(const QByteArray& content, int writers, int perWriter) {
  // Each line must carry a writer number, an entry number and exactly 200 x's; a torn or merged
  // line fails to match.
  const QRegularExpression entry(QStringLiteral(R"(^\[[^\]]+\] writer (\d+) entry (\d+) x{200}$)"));
  // The next entry number expected from each writer.
  std::vector<int> next(static_cast<size_t>(writers), 0);
  int count = 0;
  for (const QByteArray& line : Lines(content)) {
    const auto match = entry.match(QString::fromLatin1(line));
    ASSERT_TRUE(match.hasMatch()) << "broken line: " << line.left(120).toStdString();
    const int writer = match.captured(1).toInt();
    ASSERT_LT(writer, writers);
    // Each writer's entries must appear in order, with none missing between them.
    EXPECT_EQ(match.captured(2).toInt(), next[static_cast<size_t>(writer)]++);
    ++count;
  }
  EXPECT_EQ(count, writers * perWriter);
}

TEST(Log, ConcurrentThreadsWriteWholeLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("threads.log");
  constexpr int kThreads = 8;
  constexpr int kEntries = 1000;
  const QString padding(200, u'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is taken by value, since the loop changes it; the rest is shared by reference.
    threads.emplace_back([&, t] {
      for (int n = 0; n < kEntries; ++n) {
        WriteLog(path, QStringLiteral("writer %1 entry %2 %3").arg(t).arg(n).arg(padding));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ExpectWholeEntries(ReadAll(path), kThreads, kEntries);
}

TEST(Log, ConcurrentProcessesWriteWholeLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("processes.log");
  constexpr int kProcesses = 3;
  constexpr int kEntries = 2000;
  std::vector<std::unique_ptr<QProcess>> processes;
  for (int p = 0; p < kProcesses; ++p) {
    auto process = std::make_unique<QProcess>();
    // Each process gets the log path, its writer number and how many entries to write.
    process->start(QStringLiteral(LOG_WRITER_PATH), {path, QString::number(p), QString::number(kEntries)});
    processes.push_back(std::move(process));
  }
  for (auto& process : processes) {
    // Each process is given up to 60 s and must exit with 0.
    ASSERT_TRUE(process->waitForFinished(60000));
    ASSERT_EQ(process->exitCode(), 0);
  }
  ExpectWholeEntries(ReadAll(path), kProcesses, kEntries);
}

}  // namespace
}  // namespace ridor
