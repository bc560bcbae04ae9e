/*
 * Checks SelfUpdateWorkers::RunningTextThreadProc, which redraws the label of a StatusTarget each
 * period with one to three dots padded by blanks to a fixed width, until the stop flag is set. The
 * wait callback takes the place of the sleep, so a test decides how many turns run and can change
 * the text or stop between draws. StatusTarget carries the text set on the test's thread to the
 * worker that draws it.
 */
#include "selfupdate/SelfUpdateWorkers.h"

#include "support/RecordingDialog.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <thread>

namespace ridor {
namespace {

using test::RecordingDialog;
using test::RecordingLabel;

// The status label of a dialog, pointed at with the checking text.
class SelfUpdateRunningText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binds the target to the recording dialog and label before any text is set, so every draw is
    // recorded.
    m_target.Point(&m_dialog, &m_label);
    m_target.SetText("Checking for updates");
  }
  RecordingDialog m_dialog;
  RecordingLabel m_label;
  StatusTarget m_target;
};

TEST_F(SelfUpdateRunningText, AsciiDotsAndBlanksKeepTheWidthAndANewTextShowsNextCycle) {
  StopFlag stop{0};
  int turns = 0;
  // The callback runs after each draw: the text set on turn 4 first shows on draw 5, continuing
  // the dot cycle at two dots, and setting stop on turn 6 ends the loop after six draws.
  SelfUpdateWorkers::RunningTextThreadProc(m_target, stop, [&](std::chrono::milliseconds period) {
    EXPECT_EQ(period, std::chrono::milliseconds(500));
    if (++turns == 4) {
      m_target.SetText("Downloading");
    }
    if (turns == 6) {
      stop = 1;
    }
  });
  EXPECT_EQ(m_label.Texts(),
            (QStringList{"Checking for updates.  ", "Checking for updates.. ", "Checking for updates...",
                         "Checking for updates.  ", "Downloading.. ", "Downloading..."}));
}

TEST_F(SelfUpdateRunningText, EndsAtOnceWhenAlreadyStopped) {
  // The flag is checked before the first draw, so nothing is drawn and the wait is never called.
  StopFlag stop{1};
  int turns = 0;
  SelfUpdateWorkers::RunningTextThreadProc(m_target, stop, [&](std::chrono::milliseconds) { ++turns; });
  EXPECT_EQ(turns, 0);
  EXPECT_TRUE(m_label.Texts().isEmpty());
}

// The dialog's thread swaps the text while the worker draws with real sleeps:
// every drawn text is one of the two whole texts with its dots.
TEST_F(SelfUpdateRunningText, TextSwappedWhileRunningIsSeenWhole) {
  StopFlag stop{0};
  // The worker waits 1 ms per turn while this thread keeps swapping the text.
  std::thread worker([&] {
    SelfUpdateWorkers::RunningTextThreadProc(
        m_target, stop, [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  });
  // 200 swaps 200 µs apart, roughly 40 ms, overlap many draws of the worker.
  for (int i = 0; i < 200; ++i) {
    m_target.SetText(i % 2 == 0 ? "Downloading" : "Checking for updates");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = 1;
  worker.join();
  for (const QString& text : m_label.Texts()) {
    EXPECT_TRUE(text.startsWith("Downloading.") || text.startsWith("Checking for updates.")) << text.toStdString();
    EXPECT_TRUE(text.endsWith('.') || text.endsWith(' '));
  }
  EXPECT_FALSE(m_label.Texts().isEmpty());
}

}  // namespace
}  // namespace ridor
