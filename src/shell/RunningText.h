#pragma once

#include "shell/Sleeper.h"
#include "shell/StatusTarget.h"
#include "shell/Worker.h"

#include <QString>

namespace ridor {

// What an animation shows for text with dots (1 to 3) dots: each dialog pads
// the text to one width in its own way.
using RunningTextFrame = QString (*)(const QString& text, int dots);

// The status animation every dialog runs on a worker thread: shows the
// target's text as frame makes it, with one to three dots, twice a second
// until stop is set. A target without a label idles without advancing the
// dots. The In and Out lines of "RunningTextThreadProc" carry logPrefix.
void RunRunningText(const char* logPrefix, RunningTextFrame frame, const StatusTarget& target, const StopFlag& stop,
                    const Sleeper& sleep);

}  // namespace ridor
