#pragma once

#include <chrono>
#include <functional>

namespace ridor {

// How a worker waits between two turns. Production sleeps; tests pass their
// own to drive the workers turn by turn.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void SleepFor(std::chrono::milliseconds duration);

}  // namespace ridor
