#include "download/ProgressWorkers.h"

#include "support/RecordingDialog.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ridor {
namespace {

using test::RecordingDialog;
using test::RecordingLabel;

const QChar kDot(0xFF0E);
const QChar kFiller(0x3000);

TEST(ProgressWorkers, SpeedTextsSwitchUnitAtOneMebibyte) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.00 KB/s"},       {512 * 1024, "512.00 KB/s"}, {1048575, "1024.00 KB/s"},
      {1048576, "1.00 MB/s"}, {1310720, "1.25 MB/s"},      {10ull * 1024 * 1048576, "10240.00 MB/s"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(FormatDownloadSpeed(bytes), QString::fromLatin1(text)) << bytes;
  }
}

// The speed worker reads the counter, sleeps a second and reads it again. The
// test's sleeper moves the counter to the next value of a script each time.
TEST(ProgressWorkers, SpeedWorkerShowsTheLastSecondAndSkipsResets) {
  RecordingDialog dialog;
  std::atomic<std::uint64_t> counter{0};
  StopFlag stop{0};
  // Counter values at the end of each second; the value before the first
  // second is 0 (nothing received yet).
  const std::vector<std::uint64_t> script = {
      65536,            // first second of a transfer: before is 0, nothing shown
      65536 + 1048575,  // 1048575 bytes in a second
      65536 + 2097151,  // 1048576 bytes
      4096,             // counter reset by a new attempt: skipped
      4096,             // paused: nothing received
  };
  std::size_t turn = 0;
  CalculateDownloadSpeedThreadProc(&dialog, counter, stop, [&](std::chrono::milliseconds period) {
    EXPECT_EQ(period, std::chrono::milliseconds(1000));
    if (turn < script.size()) {
      counter = script[turn++];
    }
    if (turn == script.size()) {
      stop = 1;
    }
  });
  EXPECT_EQ(dialog.Label(kSpeedLabelId).Texts(), (QStringList{"1024.00 KB/s", "1.00 MB/s", "0.00 KB/s", ""}));
}

TEST(ProgressWorkers, RunningTextCyclesOneToThreeDots) {
  RecordingDialog dialog;
  RecordingLabel label;
  StatusTarget target;
  StopFlag stop{0};
  target.SetText("Installing");
  int turns = 0;
  RunningTextThreadProc(target, stop, [&](std::chrono::milliseconds period) {
    EXPECT_EQ(period, std::chrono::milliseconds(500));
    ++turns;
    if (turns == 2) {
      target.Point(&dialog, &label);  // two idle turns without a label first
    }
    if (turns == 6) {
      stop = 1;
    }
  });
  const QString base = "Installing";
  EXPECT_EQ(label.Texts(), (QStringList{base + kDot + kFiller + kFiller, base + kDot + kDot + kFiller,
                                        base + kDot + kDot + kDot, base + kDot + kFiller + kFiller}));
}

TEST(ProgressWorkers, DownloadRunningTextFollowsTheTargetFromRowToRow) {
  RecordingDialog dialog;
  RecordingLabel first;
  RecordingLabel second;
  StatusTarget target;
  StopFlag stop{0};
  int turns = 0;
  DownloadRunningTextThreadProc(target, stop, [&](std::chrono::milliseconds) {
    switch (++turns) {
      case 1:
        target.Point(&dialog, &first);
        target.SetText("Downloading 10.00 %");
        break;
      case 2:
        target.SetText("Downloading 55.00 %");
        break;
      case 3:
        target.Point(&dialog, &second);
        target.SetText("Downloading 0.00 %");
        break;
      default:
        stop = 1;
    }
  });
  EXPECT_EQ(first.Texts(), (QStringList{"Downloading 10.00 %", "Downloading 55.00 %"}));
  EXPECT_EQ(second.Texts(), (QStringList{"Downloading 0.00 %"}));
}

// A writer replaces the text while the refresher copies it: every copy must be
// one of the texts written, never a mixture.
TEST(ProgressWorkers, TextsAreExchangedWhole) {
  RecordingDialog dialog;
  RecordingLabel label;
  StatusTarget target;
  target.Point(&dialog, &label);
  StopFlag stop{0};
  std::thread refresher([&] {
    DownloadRunningTextThreadProc(target, stop, [](std::chrono::milliseconds) { std::this_thread::yield(); });
  });
  const QString a(300, u'a');
  const QString b(700, u'b');
  for (int i = 0; i < 20000; ++i) {
    target.SetText(i % 2 == 0 ? a : b);
  }
  stop = 1;
  refresher.join();
  for (const QString& text : label.Texts()) {
    ASSERT_TRUE(text.isEmpty() || text == a || text == b);
  }
}

// The refresher copies the progress text of the row just finished and is
// slow to paint it; meanwhile the engine shows "Downloaded" on that row and
// moves on to the next. The late copy must not land after "Downloaded", or the
// finished row would show its old percentage for good.
TEST(ProgressWorkers, ALateCopyNeverOverwritesTheFinalTextOfARow) {
  class SlowLabel : public RecordingLabel {
   public:
    void SetTextAndRepaint(const QString& text) override {
      std::unique_lock lock(m_gateLock);
      if (m_calls++ == 0) {
        m_inFirstPaint = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
      }
      lock.unlock();
      RecordingLabel::SetTextAndRepaint(text);
    }
    void WaitForFirstPaint() {
      std::unique_lock lock(m_gateLock);
      m_changed.wait(lock, [this] { return m_inFirstPaint; });
    }
    void Release() {
      std::lock_guard lock(m_gateLock);
      m_released = true;
      m_changed.notify_all();
    }

   private:
    std::mutex m_gateLock;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_inFirstPaint = false;
    bool m_released = false;
  };

  RecordingDialog dialog;
  SlowLabel finished;
  RecordingLabel next;
  StatusTarget target;
  target.Point(&dialog, &finished);
  target.SetText("Downloading 100.00 %");
  StopFlag stop{0};
  std::thread refresher(
      [&] { DownloadRunningTextThreadProc(target, stop, [&](std::chrono::milliseconds) { stop = 1; }); });
  finished.WaitForFirstPaint();
  std::thread engine([&] {
    target.Show(&dialog, &finished, "Downloaded");
    target.Show(&dialog, &next, "Downloading 0.00 %");
  });
  // Give an unordered Show the time to overtake the refresher's paint.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  finished.Release();
  engine.join();
  refresher.join();
  EXPECT_EQ(finished.Last(), "Downloaded");
  EXPECT_EQ(next.Texts(), (QStringList{"Downloading 0.00 %"}));
}

}  // namespace
}  // namespace ridor
