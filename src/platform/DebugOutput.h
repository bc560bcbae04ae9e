#pragma once

#include <QString>

#include <functional>

namespace ridor {

// The debugger output channel: short texts that are written whether or not the
// diagnostic log is on. Each text carries its own line feed. On Linux the texts
// go to standard error. Callable from any thread.
void DebugOutput(const QString& text);

// Replaces the channel for the whole process (tests record what reaches it).
// An empty function restores standard error. Not to be called while other
// threads write.
void SetDebugOutputSink(std::function<void(const QString&)> sink);

}  // namespace ridor
