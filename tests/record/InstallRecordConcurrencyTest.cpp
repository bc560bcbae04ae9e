#include "record/InstallRecord.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <thread>
#include <vector>

namespace ridor {
namespace {

// The main dialog's workers and the command line's may write at the same
// moment from threads of one process: each call takes the lock on its own
// open file, so they wait for each other as processes do.
TEST(InstallRecordThreads, WritersOnSeveralThreadsLoseNoEntry) {
  QTemporaryDir dir;
  const InstallRecord record(dir.path());
  constexpr int kThreads = 4;
  constexpr int kEach = 12;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&record, &failures, t] {
      for (int i = 0; i < kEach; ++i) {
        InstallRecordEntry entry;
        entry.model = QStringLiteral("T%1").arg(t);
        entry.item = QString::number(i);
        entry.result = QStringLiteral("installed");
        failures[t] += record.Append(entry) ? 0 : 1;
        // Readers in between see a whole record every time.
        failures[t] += record.Load().problem.isEmpty() ? 0 : 1;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  const InstallRecord::Contents contents = record.Load();
  EXPECT_TRUE(contents.problem.isEmpty());
  std::set<QString> seen;
  for (const InstallRecordEntry& entry : contents.entries) {
    seen.insert(entry.model + u'/' + entry.item);
  }
  EXPECT_EQ(contents.entries.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace ridor
