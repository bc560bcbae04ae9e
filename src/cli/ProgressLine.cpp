/*
 * Builds the one-line progress text for a download: with a known total it shows a bar, the
 * percentage, both sizes, the speed and the time left, and without one only the bytes and the
 * speed. The name is then cut so the line fits the width. ByteText scales counts to B, KB, MB or
 * GB, and TimeLeft turns the remaining bytes and the speed into minutes:seconds or
 * hours:minutes:seconds.
 */
#include "cli/ProgressLine.h"

#include "shell/Format.h"

#include <algorithm>
#include <cmath>

namespace ridor {

namespace {

constexpr int kBarWidth = 20;

QString TimeLeft(std::uint64_t bytes, std::uint64_t expected, double bytesPerSecond) {
  if (bytesPerSecond <= 0.0 || expected < bytes) {
    return QStringLiteral("--:--");
  }
  const auto seconds = static_cast<long long>(std::ceil(static_cast<double>(expected - bytes) / bytesPerSecond));
  // Any estimate past 99:59:59 is shown as unknown rather than with a three-digit hour count.
  if (seconds >= 100 * 3600) {
    return QStringLiteral("--:--");
  }
  if (seconds >= 3600) {
    return Format("%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  }
  return Format("%lld:%02lld", seconds / 60, seconds % 60);
}

}  // namespace

QString ByteText(double bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB"};
  if (bytes < 1024.0) {
    return Format("%.0f B", bytes);
  }
  int unit = -1;
  // Scaling stops at GB (unit 2), so 3 TB shows as "3072.0 GB".
  while (bytes >= 1024.0 && unit < 2) {
    bytes /= 1024.0;
    ++unit;
  }
  return Format("%.1f %s", bytes, kUnits[unit]);
}

QString ProgressLine(const QString& name, std::uint64_t bytes, std::uint64_t expected, double bytesPerSecond,
                     int width) {
  QString tail;
  if (expected > 0) {
    const double fraction = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(expected));
    // The fill is truncated, so 37% fills 7 of the 20 cells (0.37 * 20 = 7.4).
    const int filled = static_cast<int>(fraction * kBarWidth);
    tail = Format(" [%s%s] %3d%%  %s / %s  %s/s  %s left", QString(filled, u'#'), QString(kBarWidth - filled, u'.'),
                  static_cast<int>(fraction * 100.0), ByteText(static_cast<double>(bytes)),
                  ByteText(static_cast<double>(expected)), ByteText(bytesPerSecond),
                  TimeLeft(bytes, expected, bytesPerSecond));
  } else {
    tail = Format("  %s  %s/s", ByteText(static_cast<double>(bytes)), ByteText(bytesPerSecond));
  }
  // One column stays free, and the name always gets at least 8. For example, width 80 and a
  // 60-character tail give room 19, so a longer name becomes its first 16 characters plus "...".
  const qsizetype room = std::max<qsizetype>(8, width - 1 - tail.size());
  QString shown = name;
  if (shown.size() > room) {
    shown = shown.left(room - 3) + QStringLiteral("...");
  }
  return shown + tail;
}

}  // namespace ridor
