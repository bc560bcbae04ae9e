/*
 * Production Sleeper: blocks the calling thread for the whole duration.
 */
#include "shell/Sleeper.h"

#include <thread>

namespace ridor {

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace ridor
