#include "record/InstallRecord.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ridor {
namespace {

using test::ReadFile;

void Write(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(test::WriteFile(path, bytes)) << path.toStdString();
}

InstallRecordEntry Entry(const QString& model, const QString& item, const QString& version,
                         const QString& result = QStringLiteral("installed")) {
  InstallRecordEntry entry;
  entry.model = model;
  entry.item = item;
  entry.version = version;
  entry.url = QStringLiteral("https://dl.durorir.example/%1/%2.zip").arg(model, version);
  entry.sha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  entry.ran = QStringList{QStringLiteral("/opt/setup.exe -s")};
  entry.exitStatus = 0;
  entry.time = QStringLiteral("2026-12-17T04:05:06Z");
  entry.result = result;
  return entry;
}

// A record of count whole entries as the program writes it, made by hand so
// that a test can start from a large record without as many writes.
QByteArray RecordText(int count, const QString& model = QStringLiteral("P300")) {
  QByteArray text = R"({"schema": 1, "entries": [)";
  for (int i = 0; i < count; ++i) {
    text += QStringLiteral(R"(%1{"model": "%2", "item": "Item %3", "version": "1.%3", "url": "https://x/%3",)"
                           R"( "sha256": "", "ran": ["/opt/setup.exe -s"], "exit_status": 0,)"
                           R"( "time": "2026-12-17T04:05:06Z", "result": "installed"})")
                .arg(i == 0 ? QString() : QStringLiteral(","), model)
                .arg(i)
                .toUtf8();
  }
  return text + "]}\n";
}

std::vector<QString> Items(const InstallRecord::Contents& contents) {
  std::vector<QString> items;
  for (const InstallRecordEntry& entry : contents.entries) {
    items.push_back(entry.item);
  }
  return items;
}

QStringList Leftovers(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("install-record.json.tmp-*")}, QDir::AllEntries | QDir::System);
}

void ExpectSame(const InstallRecordEntry& got, const InstallRecordEntry& want) {
  EXPECT_EQ(got.model, want.model);
  EXPECT_EQ(got.item, want.item);
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.url, want.url);
  EXPECT_EQ(got.sha256, want.sha256);
  EXPECT_EQ(got.ran, want.ran);
  EXPECT_EQ(got.exitStatus, want.exitStatus);
  EXPECT_EQ(got.time, want.time);
  EXPECT_EQ(got.result, want.result);
}

TEST(InstallRecord, KeepsEveryFieldInAFolderItMakes) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("ridorirozoraz"));
  const InstallRecord record(folder);
  EXPECT_EQ(record.FilePath(), folder + QStringLiteral("/install-record.json"));
  EXPECT_TRUE(record.Load().entries.empty());  // no folder yet: nothing recorded, nothing wrong
  EXPECT_TRUE(record.Load().problem.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(folder));  // reading makes nothing

  InstallRecordEntry first =
      Entry(QStringLiteral("P300 Müller"), QStringLiteral("Druckertreiber für 日本 🖨"), QStringLiteral("1.05"));
  first.ran = QStringList{QStringLiteral("/tmp/x/setup.exe -s \"C:\\Programme\""), QStringLiteral("msiexec /qn")};
  first.exitStatus = 3010;
  InstallRecordEntry second =
      Entry(QStringLiteral("S100"), QStringLiteral("Scan"), QStringLiteral("2.0"), QStringLiteral("download-failed"));
  second.ran.clear();
  second.exitStatus = -1;
  second.sha256.clear();
  QString error;
  ASSERT_TRUE(record.Append(first, &error)) << error.toStdString();
  ASSERT_TRUE(record.Append(second, &error)) << error.toStdString();

  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
  ASSERT_EQ(contents.entries.size(), 2U);
  ExpectSame(contents.entries[0], first);
  ExpectSame(contents.entries[1], second);

  // Readable UTF-8 for the administrator, and the folder and file others may
  // read but only root may change.
  EXPECT_TRUE(ReadFile(record.FilePath()).contains(QStringLiteral("für 日本 🖨").toUtf8()));
  EXPECT_TRUE(ReadFile(record.FilePath()).contains(R"("schema" : 1)"));
  EXPECT_EQ(QFileInfo(folder).permissions() & 0x7777, QFile::Permissions(0x7755));
  EXPECT_EQ(QFileInfo(record.FilePath()).permissions() & 0x7777, QFile::Permissions(0x6644));
  EXPECT_TRUE(Leftovers(folder).isEmpty());
}

TEST(InstallRecord, BoundsTextsAndEntries) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  // A full record already on disk: the oldest entry goes for the new one.
  Write(record.FilePath(), RecordText(InstallRecord::kMaxEntries));
  // A surrogate pair straddles the cut: the whole character goes.
  const QString longName =
      QString(InstallRecord::kMaxTextLength - 1, u'a') + QStringLiteral("🖨") + QStringLiteral("b");
  InstallRecordEntry entry = Entry(QStringLiteral("P300"), longName, QStringLiteral("9"));
  entry.ran = QStringList(200, QString(5000, u'r'));
  ASSERT_TRUE(record.Append(entry));

  const InstallRecord::Contents contents = record.Load();
  ASSERT_EQ(contents.entries.size(), static_cast<std::size_t>(InstallRecord::kMaxEntries));
  EXPECT_EQ(contents.entries.front().item, QStringLiteral("Item 1"));
  const InstallRecordEntry& last = contents.entries.back();
  EXPECT_EQ(last.item, QString(InstallRecord::kMaxTextLength - 1, u'a'));
  EXPECT_LT(last.ran.size(), 200);
  EXPECT_EQ(last.ran.front().size(), InstallRecord::kMaxTextLength);
  EXPECT_LE(QFileInfo(record.FilePath()).size(), InstallRecord::kMaxFileBytes);
}

TEST(InstallRecord, SkipsEntriesThatAreNotWhole) {
  const test::LogCapture log;
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  QByteArray text = RecordText(2);
  text.replace("]}", R"(, {"model": "P300"}, 7, {"model": "P300", "item": "A", "version": "1", "url": "",
     "sha256": "", "ran": [1], "exit_status": 0, "time": "", "result": "installed"},
     {"model": "P300", "item": "B", "version": "1", "url": "", "sha256": "", "ran": [],
      "exit_status": "0", "time": "", "result": "installed"}]})");
  Write(record.FilePath(), text);

  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
  EXPECT_EQ(Items(contents), (std::vector<QString>{QStringLiteral("Item 0"), QStringLiteral("Item 1")}));
  EXPECT_TRUE(log.Whole().contains(QStringLiteral("InstallRecord - 4 entries of"))) << log.Whole().toStdString();
  EXPECT_EQ(ReadFile(record.FilePath()), text);  // a readable record stays where it is
}

// Whatever lies in place of the record, its bytes are kept under a name of
// their own and reported, and a new record begins.
TEST(InstallRecord, KeepsADamagedRecordAsideAndBeginsANewOne) {
  QByteArray oversized = RecordText(1);
  oversized.append(QByteArray(InstallRecord::kMaxFileBytes, ' '));
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"garbage", QByteArray("\x00\xff\x13garbage", 10)},
      {"truncated", RecordText(3).left(200)},
      {"empty", QByteArray()},
      {"another schema", R"({"schema": 2, "entries": []})"},
      {"no schema", R"({"entries": []})"},
      {"not an object", "[1, 2]"},
      {"entries not a list", R"({"schema": 1, "entries": {}})"},
      {"trailing bytes", RecordText(1) + "}"},
      {"deeply nested", QByteArray(100000, '[')},
      {"over the size bound", oversized},
  };
  const QRegularExpression asideName(QStringLiteral(R"(/install-record\.json\.damaged-\d{8}T\d{6}Z(-\d+)?$)"));
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const test::LogCapture log;
    QTemporaryDir dir;
    const InstallRecord record(dir.path());

    // Read: reported, moved aside whole.
    Write(record.FilePath(), bytes);
    const InstallRecord::Contents loaded = record.Load();
    EXPECT_TRUE(loaded.entries.empty());
    EXPECT_TRUE(loaded.problem.contains(loaded.keptAsidePath)) << loaded.problem.toStdString();
    EXPECT_TRUE(asideName.match(loaded.keptAsidePath).hasMatch()) << loaded.keptAsidePath.toStdString();
    EXPECT_EQ(ReadFile(loaded.keptAsidePath), bytes);
    EXPECT_FALSE(QFileInfo::exists(record.FilePath()));
    EXPECT_TRUE(log.Whole().contains(QStringLiteral("InstallRecord - the install record")))
        << log.Whole().toStdString();
    EXPECT_TRUE(record.Load().problem.isEmpty());  // once aside, the record is simply new

    // Written: moved aside under a name of its own, the new entry alone in the record.
    Write(record.FilePath(), bytes);
    ASSERT_TRUE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1"))));
    const InstallRecord::Contents after = record.Load();
    EXPECT_TRUE(after.problem.isEmpty()) << after.problem.toStdString();
    EXPECT_EQ(Items(after), std::vector<QString>{QStringLiteral("Driver")});
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("install-record.json.damaged-*")});
    ASSERT_EQ(aside.size(), 2);
    for (const QString& kept : aside) {
      EXPECT_EQ(ReadFile(dir.filePath(kept)), bytes) << kept.toStdString();
    }
  }
}

// Another local user must never be able to change what the record says nor
// make root write somewhere else: a folder they could have made or changed
// is neither read nor written.
TEST(InstallRecord, RefusesAStateFolderOthersCouldChange) {
  struct Case {
    const char* name;
    std::function<void(const QString& folder, const QString& elsewhere)> make;
  };
  auto folderWithMode = [](mode_t mode) {
    return [mode](const QString& folder, const QString&) {
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), mode), 0);
    };
  };
  std::vector<Case> cases = {
      {"a link to a folder",
       [](const QString& folder, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, folder)); }},
      {"writable by the group", folderWithMode(0775)},
      {"writable by others", folderWithMode(01777)},
      {"not a folder", [](const QString& folder, const QString&) { Write(folder, RecordText(1)); }},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's", [](const QString& folder, const QString&) {
                       ASSERT_TRUE(QDir().mkpath(folder));
                       ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Write(elsewhere + QStringLiteral("/install-record.json"), RecordText(2));
    c.make(folder, elsewhere);
    const InstallRecord record(folder);

    QString error;
    EXPECT_FALSE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1")), &error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    const InstallRecord::Contents contents = record.Load();
    EXPECT_TRUE(contents.entries.empty());
    EXPECT_FALSE(contents.problem.isEmpty());
    EXPECT_FALSE(record.LastInstalled(QStringLiteral("P300"), QStringLiteral("Item 0")).has_value());
    // Nothing was written through the link.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("install-record.json")});
    EXPECT_EQ(ReadFile(elsewhere + QStringLiteral("/install-record.json")), RecordText(2));
  }
}

// A link in place of the record or of its lock is never followed: root
// neither reads another file as its record nor writes into one.
TEST(InstallRecord, NeverFollowsALinkInTheFolder) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("state"));
  const QString victim = dir.filePath(QStringLiteral("victim"));
  Write(victim, RecordText(3, QStringLiteral("Planted")));
  const InstallRecord record(folder);
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::link(victim, record.FilePath()));

  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.entries.empty());
  EXPECT_FALSE(contents.problem.isEmpty());
  EXPECT_TRUE(QFileInfo(contents.keptAsidePath).isSymLink());  // the link itself was moved, not its target

  ASSERT_TRUE(QFile::link(victim, record.FilePath()));
  ASSERT_TRUE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1"))));
  EXPECT_FALSE(QFileInfo(record.FilePath()).isSymLink());
  EXPECT_EQ(Items(record.Load()), std::vector<QString>{QStringLiteral("Driver")});

  const QString lock = folder + QStringLiteral("/install-record.lock");
  ASSERT_TRUE(QFile::remove(lock));
  ASSERT_TRUE(QFile::link(victim, lock));
  QString error;
  EXPECT_FALSE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Scan"), QStringLiteral("1")), &error));
  EXPECT_TRUE(error.contains(QStringLiteral("lock"))) << error.toStdString();
  EXPECT_EQ(ReadFile(victim), RecordText(3, QStringLiteral("Planted")));
}

TEST(InstallRecord, LastInstalledIsTheNewestInstalledEntryOfThatModelAndItem) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  EXPECT_FALSE(record.LastInstalled(QStringLiteral("P300"), QStringLiteral("Driver")).has_value());
  for (const InstallRecordEntry& entry : {
           Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1.0")),
           Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1.1")),
           Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1.2"),
                 QStringLiteral("install-failed")),
           Entry(QStringLiteral("P300"), QStringLiteral("Driver"), QStringLiteral("1.3"), QStringLiteral("refused")),
           Entry(QStringLiteral("P300"), QStringLiteral("Scan"), QStringLiteral("2.0")),
           Entry(QStringLiteral("S100"), QStringLiteral("Driver"), QStringLiteral("9.9")),
       }) {
    ASSERT_TRUE(record.Append(entry));
  }
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"P300", "Driver", "1.1"}, {"P300", "Scan", "2.0"},     {"S100", "Driver", "9.9"},
      {"S100", "Scan", nullptr}, {"p300", "Driver", nullptr}, {"P300", "Drive", nullptr},
  };
  for (const auto& [model, item, version] : cases) {
    const auto found = record.LastInstalled(QString::fromLatin1(model), QString::fromLatin1(item));
    EXPECT_EQ(found.has_value(), version != nullptr) << model << " " << item;
    if (found && version != nullptr) {
      EXPECT_EQ(found->version, QString::fromLatin1(version)) << model << " " << item;
    }
  }
}

// Runs body in a child process and returns its id; the child ends with
// body's answer as its exit status and never returns into the test.
pid_t Child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(body());
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(InstallRecord, WritersInOtherProcessesLoseNoEntry) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  constexpr int kWriters = 4;
  constexpr int kEach = 15;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Child([&record, w] {
      for (int i = 0; i < kEach; ++i) {
        if (!record.Append(
                Entry(QStringLiteral("W%1").arg(w), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "1"))) {
          return 1;
        }
      }
      return 0;
    }));
  }
  for (const pid_t pid : writers) {
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
  ASSERT_EQ(contents.entries.size(), static_cast<std::size_t>(kWriters * kEach));
  // Every writer's entries are all there, in the order it wrote them.
  std::vector<QStringList> byWriter(kWriters);
  for (const InstallRecordEntry& entry : contents.entries) {
    byWriter[entry.model.mid(1).toInt()] << entry.item;
  }
  for (int w = 0; w < kWriters; ++w) {
    QStringList want;
    for (int i = 0; i < kEach; ++i) {
      want << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(byWriter[w], want) << "writer " << w;
  }
  EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

// A writer that dies while it holds the lock, half way through its temporary
// file, leaves the record as it was; the lock goes with it, and the next
// writer clears what it left.
TEST(InstallRecord, AWriterThatDiesHalfWayLeavesTheRecordWhole) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  const QByteArray before = RecordText(400);
  Write(record.FilePath(), before);

  // Killed by the kernel in the middle of writing: the file size limit is
  // below the new record's size.
  const pid_t pid = Child([&] {
    const rlimit limit{static_cast<rlim_t>(before.size() / 2), static_cast<rlim_t>(before.size() / 2)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Never"), QStringLiteral("1")));
    return 0;
  });
  const int status = WaitFor(pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const QStringList leftovers = Leftovers(dir.path());
  ASSERT_EQ(leftovers.size(), 1);  // it did die between writing and renaming
  EXPECT_TRUE(leftovers.front().startsWith(QStringLiteral("install-record.json.tmp-%1-").arg(pid)));
  EXPECT_EQ(ReadFile(record.FilePath()), before);
  EXPECT_EQ(record.Load().entries.size(), 400U);

  ASSERT_TRUE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Next"), QStringLiteral("1"))));
  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.problem.isEmpty());
  ASSERT_EQ(contents.entries.size(), 401U);
  EXPECT_EQ(contents.entries.back().item, QStringLiteral("Next"));
  EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

// Writers killed at whatever moment, over and over: every entry that a
// writer finished is there, in order, and the record always reads whole.
TEST(InstallRecord, WritersKilledAtAnyMomentLoseNoFinishedEntry) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  Write(record.FilePath(), RecordText(300));
  for (int round = 0; round < 6; ++round) {
    const pid_t pid = Child([&record, round] {
      for (int i = 0;; ++i) {
        record.Append(Entry(QStringLiteral("R%1").arg(round), QString::number(i), QStringLiteral("1")));
      }
      return 0;
    });
    // Killed once it has written a while: as soon as a temporary file shows
    // after that, most often between writing it and renaming it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && Leftovers(dir.path()).isEmpty()) {
    }
    ::kill(pid, SIGKILL);
    WaitFor(pid);

    const InstallRecord::Contents contents = record.Load();
    ASSERT_TRUE(contents.problem.isEmpty()) << contents.problem.toStdString();
    int next = 0;
    for (const InstallRecordEntry& entry : contents.entries) {
      if (entry.model == QStringLiteral("R%1").arg(round)) {
        EXPECT_EQ(entry.item, QString::number(next++)) << "round " << round;
      }
    }
  }
  ASSERT_TRUE(record.Append(Entry(QStringLiteral("P300"), QStringLiteral("Last"), QStringLiteral("1"))));
  EXPECT_EQ(record.Load().entries.back().item, QStringLiteral("Last"));
  EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

}  // namespace
}  // namespace ridor
