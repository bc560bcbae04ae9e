#pragma once

#include "shell/DialogPort.h"
#include "shell/Sleeper.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace ridor {

// The main dialog's right-aligned speed label.
inline constexpr int kSpeedLabelId = 1063;

// The rate text for the bytes received in one second: "512.00 KB/s" below
// 1 MiB, "1.25 MB/s" from there.
QString FormatDownloadSpeed(std::uint64_t bytesInOneSecond);

// text followed by n fullwidth full stops (U+FF0E) and 3 - n ideographic
// spaces (U+3000), so the animated text keeps one width in proportional fonts.
QString AnimatedText(const QString& text, int dots);

// Copies the target's current text into its label twice a second until stop
// is set. Runs on its own worker thread.
void DownloadRunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep = SleepFor);

// Shows the rate of the last second in the owner's speed label once a second
// until stop is set, then empties the label. downloadedBytes is the engine's
// counter for the current attempt (reset to 0 by a new attempt or item).
void CalculateDownloadSpeedThreadProc(DialogPort* owner, const std::atomic<std::uint64_t>& downloadedBytes,
                                      const StopFlag& stop, const Sleeper& sleep = SleepFor);

// Animates the target's text with one to three dots twice a second until stop
// is set. A target without a label idles without advancing the dots.
void RunningTextThreadProc(const StatusTarget& target, const StopFlag& stop, const Sleeper& sleep = SleepFor);
// The same for another dialog: its In and Out lines carry logPrefix
// ("CSelectScannerDlg - ") instead of the main dialog's.
void RunningTextThreadProc(const char* logPrefix, const StatusTarget& target, const StopFlag& stop,
                           const Sleeper& sleep = SleepFor);

}  // namespace ridor
