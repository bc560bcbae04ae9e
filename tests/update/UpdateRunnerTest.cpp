// The runner of an update run with stand-in routines on real worker
// threads: what a start resets, how the two done messages end a run, and
// how a stop cancels and joins every worker, also when a done message is
// dispatched while it waits.
#include "update/UpdateRunner.h"

#include "support/RecordingDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ridor {
namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds deadline = 60s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Spins until flag is set, as a worker polls its stop flag.
void Until(const StopFlag& flag) {
  while (flag.load() == 0) {
    std::this_thread::sleep_for(1ms);
  }
}

ItemInfo Item(const char* name) {
  ItemInfo item;
  item.DisplayName = QString::fromLatin1(name);
  return item;
}

class UpdateRunnerTest : public ::testing::Test {
 protected:
  UpdateRunnerTest() { m_run.mainDialog = &m_dialog; }

  ~UpdateRunnerTest() override {
    // No worker outlives a test, whatever it asserted.
    if (m_runner.AnyWorkerHeld()) {
      m_runner.StopAll();
    }
  }

  // The join the runner is given: records the name it was asked to log
  // ("-" when the wait was logged already), runs what a test wants dispatched
  // meanwhile, then joins and releases.
  void Join(std::shared_ptr<WorkerThread>& worker, const char* name) {
    m_joined.emplace_back(name != nullptr ? name : "-");
    if (m_duringJoin) {
      auto during = std::move(m_duringJoin);
      during();
    }
    worker->Join();
    worker.reset();
  }

  // The message the workers posted as n, once there.
  std::any WaitForPosted(int n) {
    std::any payload;
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& message : m_dialog.Posted()) {
        if (message.n == n) {
          payload = message.payload;
          return true;
        }
      }
      return false;
    }));
    return payload;
  }

  test::RecordingDialog m_dialog;
  UpdateRun m_run;
  std::vector<std::string> m_joined;
  std::function<void()> m_duringJoin;
  UpdateRunner m_runner{m_run, [this](std::shared_ptr<WorkerThread>& worker, const char* name) { Join(worker, name); }};
};

// Routines that behave like the engine and the install worker: go once the
// run switch is set, the engine posts its status, the install worker waits
// for the engine's end and posts its own.
TEST_F(UpdateRunnerTest, AStartResetsTheRunAndTheDoneMessagesEndIt) {
  // What an earlier, cancelled run left behind.
  m_run.downloadedFiles.Append({0, QStringLiteral("/old/package.zip")});
  m_run.cancelDownload = 1;
  m_run.cancelInstall = 1;
  m_run.downloadFinished = 1;
  m_run.installFinished = 1;
  m_run.finallyDownloadStatus = 0;
  m_run.report.Reset(5);
  m_run.report.Update(0, [](ItemOutcome& outcome) { outcome.result = ItemResult::Installed; });

  struct Seen {
    std::size_t selection = 0;
    std::size_t queued = 0;
    std::uint32_t cancel = 1;
    std::size_t reportSize = 0;
    ItemResult first = ItemResult::Installed;
  } seen;
  m_runner.SetWorkers(
      [&seen](UpdateRun& run) {
        Until(run.runSwitch);
        seen = {run.selection.size(), run.downloadedFiles.Count(), run.cancelDownload.load(), run.report.Size(),
                run.report.At(0).result};
        run.mainDialog->PostAppMessage(kDownloadDoneMessage, std::int32_t{0});
      },
      [](UpdateRun& run) {
        Until(run.downloadFinished);
        run.mainDialog->PostAppMessage(kInstallDoneMessage, {});
      });
  m_runner.Start({Item("Driver"), Item("Tool")});
  EXPECT_TRUE(m_runner.AnyWorkerHeld());
  EXPECT_EQ(m_run.finallyDownloadStatus, 1);
  EXPECT_EQ(m_run.installFinished.load(), 0u);
  m_run.runSwitch = 1;  // the caller lets the workers go

  m_runner.DownloadDone(WaitForPosted(kDownloadDoneMessage));
  EXPECT_EQ(seen.selection, 2u);
  EXPECT_EQ(seen.queued, 0u);
  EXPECT_EQ(seen.cancel, 0u);
  EXPECT_EQ(seen.reportSize, 2u);
  EXPECT_EQ(seen.first, ItemResult::Pending);
  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_run.downloadFinished.load(), 1u);
  EXPECT_FALSE(m_run.downloadThread);

  WaitForPosted(kInstallDoneMessage);
  EXPECT_TRUE(m_runner.InstallDone());
  EXPECT_FALSE(m_runner.AnyWorkerHeld());
  EXPECT_EQ(m_run.installFinished.load(), 1u);
  EXPECT_EQ(m_run.runSwitch.load(), 0u);
  // The engine's end handler logs its own wait; the install worker's is the
  // runner's to name.
  EXPECT_EQ(m_joined, (std::vector<std::string>{"-", "m_pInstallThread"}));
  // A second install-done message finds no run.
  EXPECT_FALSE(m_runner.InstallDone());
  EXPECT_EQ(m_joined.size(), 2u);
}

TEST_F(UpdateRunnerTest, AStopCancelsAndJoinsEveryHeldWorkerInOrder) {
  m_runner.SetWorkers([](UpdateRun& run) { Until(run.cancelDownload); },
                      [](UpdateRun& run) { Until(run.cancelInstall); });
  m_runner.Start({Item("Driver")});
  m_run.runSwitch = 1;
  // The display workers the two run workers start for themselves.
  m_run.runningTextThread = WorkerThread::Start([this] { Until(m_run.runningTextStop); });
  m_run.calculateDownloadSpeedThread = WorkerThread::Start([this] { Until(m_run.speedStop); });
  m_run.downloadRunningTextThread = WorkerThread::Start([this] { Until(m_run.downloadStatusStop); });

  m_runner.StopAll();
  EXPECT_EQ(m_joined, (std::vector<std::string>{"m_pDownloadThread", "m_pInstallThread", "m_pRunningTextThread",
                                                "m_pCalculateDownloadSpeedThread", "m_pDownloadRunningTextThread"}));
  EXPECT_FALSE(m_runner.AnyWorkerHeld());
  EXPECT_TRUE(m_dialog.Posted().empty());
  // Nothing left to stop: a second stop joins nothing.
  m_runner.StopAll();
  EXPECT_EQ(m_joined.size(), 5u);
}

// A worker that had posted its done message before the stop reached it:
// the message is dispatched during the stop's wait and must neither join
// nor end the run a second time; only the engine's status is kept.
TEST_F(UpdateRunnerTest, DoneMessagesDispatchedDuringAStopOnlyKeepTheStatus) {
  m_runner.SetWorkers(
      [](UpdateRun& run) {
        run.mainDialog->PostAppMessage(kDownloadDoneMessage, std::int32_t{0});
        Until(run.cancelDownload);
      },
      [](UpdateRun& run) {
        run.mainDialog->PostAppMessage(kInstallDoneMessage, {});
        Until(run.cancelInstall);
      });
  m_runner.Start({Item("Driver")});
  const std::any status = WaitForPosted(kDownloadDoneMessage);
  WaitForPosted(kInstallDoneMessage);
  bool installDone = true;
  m_duringJoin = [&] {
    m_runner.DownloadDone(status);
    installDone = m_runner.InstallDone();
  };
  m_runner.StopAll();
  EXPECT_FALSE(installDone);
  EXPECT_EQ(m_run.finallyDownloadStatus, 0);
  EXPECT_EQ(m_run.downloadFinished.load(), 0u);
  EXPECT_EQ(m_run.installFinished.load(), 0u);
  EXPECT_EQ(m_joined, (std::vector<std::string>{"m_pDownloadThread", "m_pInstallThread"}));
  EXPECT_FALSE(m_runner.AnyWorkerHeld());
}

}  // namespace
}  // namespace ridor
