/*
 * Drives the progress display of a download run: a loop that repaints a status label, a loop that
 * turns the engine's byte counter into a rate once a second, and the animated running text, which
 * hands AnimatedText to RunRunningText as its formatter. Each loop checks its stop flag before
 * every period and waits through the injected Sleeper, so a stop takes effect within one period.
 */
#include "download/ProgressWorkers.h"

#include "shell/Format.h"
#include "shell/Log.h"
#include "shell/RunningText.h"

#include <thread>

namespace ridor {

namespace {
constexpr const char* kPrefix = "CRidorirOzorazDlg - ";
constexpr std::chrono::milliseconds kStatusPeriod{500};
constexpr std::chrono::milliseconds kSpeedPeriod{1000};
}  // namespace

QString FormatDownloadSpeed(std::uint64_t bytesInOneSecond) {
  // The switch is at 1048576 bytes (1 MiB): 524288 gives "512.00 KB/s", 1310720 gives "1.25 MB/s".
  if (bytesInOneSecond < 1048576) {
    return Format("%.2lf KB/s", static_cast<double>(bytesInOneSecond) / 1024.0);
  }
  return Format("%.2lf MB/s", static_cast<double>(bytesInOneSecond) / 1048576.0);
}

QString AnimatedText(const QString& text, int dots) {
  // With dots 1 the text gains one U+FF0E and two U+3000, so each step adds three fullwidth
  // characters.
  return text + QString(dots, QChar(0xFF0E)) + QString(3 - dots, QChar(0x3000));
}

void DownloadRunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep) {
  LogRoutineIn(kPrefix, "DownloadRunningTextThreadProc");
  while (stop.load() == 0) {
    target.RepaintLabel();
    sleep(kStatusPeriod);
  }
  LogRoutineOut(kPrefix, "DownloadRunningTextThreadProc");
}

void CalculateDownloadSpeedThreadProc(DialogPort* owner, const std::atomic<std::uint64_t>& downloadedBytes,
                                      const StopFlag& stop, const Sleeper& sleep) {
  LogRoutineIn(kPrefix, "CalculateDownloadSpeedThreadProc");
  // The label is looked up once. Without an owner or a label, the loop still samples the counter
  // but shows nothing.
  LabelPort* label = owner != nullptr ? owner->Control(kSpeedLabelId) : nullptr;
  while (stop.load() == 0) {
    const std::uint64_t before = downloadedBytes.load();
    sleep(kSpeedPeriod);
    const std::uint64_t after = downloadedBytes.load();
    // A counter reset during the second (new attempt or new item) makes the
    // difference meaningless: skip that second.
    if (before == 0 || after == 0 || after < before) {
      continue;
    }
    if (label != nullptr) {
      label->SetTextAndRepaint(FormatDownloadSpeed(after - before));
    }
  }
  // Clears the rate once the loop is stopped, so no old speed stays on screen after the run.
  if (label != nullptr) {
    label->SetTextAndRepaint(QString());
  }
  LogRoutineOut(kPrefix, "CalculateDownloadSpeedThreadProc");
}

void RunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep) {
  RunningTextThreadProc(kPrefix, target, stop, sleep);
}

void RunningTextThreadProc(const char* logPrefix, const StatusTarget& target, const StopFlag& stop,
                           const Sleeper& sleep) {
  RunRunningText(logPrefix, AnimatedText, target, stop, sleep);
}

}  // namespace ridor
