/*
 * Runs the status animation loop, repainting the target's label with one to three dots every half
 * second until the stop flag turns nonzero.
 */
#include "shell/RunningText.h"

#include "shell/Log.h"

#include <chrono>

namespace ridor {

namespace {
constexpr std::chrono::milliseconds kAnimationPeriod{500};
}  // namespace

void RunRunningText(const char* logPrefix, RunningTextFrame frame, const StatusTarget& target, const StopFlag& stop,
                    const Sleeper& sleep) {
  LogRoutineIn(logPrefix, "RunningTextThreadProc");
  int dots = 1;
  while (stop.load() == 0) {
    const StatusTarget::View view = target.Read();
    if (view.owner != nullptr && view.label != nullptr) {
      view.label->SetTextAndRepaint(frame(view.text, dots));
      // Cycles 1, 2, 3, 1; the count stays put while the target points nowhere.
      dots = dots == 3 ? 1 : dots + 1;
    }
    sleep(kAnimationPeriod);
  }
  LogRoutineOut(logPrefix, "RunningTextThreadProc");
}

}  // namespace ridor
