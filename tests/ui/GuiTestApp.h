#pragma once

#include <chrono>
#include <functional>

namespace ridor::test {

// Creates the process's QApplication on first use, on the offscreen platform
// unless another one is set. Called by every GUI test fixture; the test
// listing at build time never creates it.
void EnsureGuiApp();

// Dispatches events until condition holds or the deadline passes; returns the
// condition's last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace ridor::test
