#pragma once

#include <QString>

#include <cstdint>

namespace ridor {

// One download's progress as the terminal shows it, redrawn in place:
// "NAME [#######.............]  35%  2.5 / 7.3 MB  1.2 MB/s  0:04 left". An
// unknown size (expected 0) shows the bytes and the speed only; no speed yet
// shows "--:--" for the time left. The name is cut so that the line fits in
// width characters.
QString ProgressLine(const QString& name, std::uint64_t bytes, std::uint64_t expected, double bytesPerSecond,
                     int width = 80);

// A byte count as the progress line writes it: "512 B", "2.5 KB", "7.3 MB",
// "1.2 GB" (units of 1024).
QString ByteText(double bytes);

}  // namespace ridor
