#pragma once

#include <QString>

#include <functional>

namespace ridor {

// Replaces the file at target with a copy of source so that target is, at
// every moment, either the old file or the whole new one, never missing or
// partial, even when the process dies or the machine loses power half way:
// the copy goes to a temporary file in target's folder with target's
// permissions (0755 when target does not exist), is flushed to disk, and is
// then renamed over target in one step. A running program at target keeps
// running from the old file. Returns false when any step fails; target is
// then unchanged.
//
// stepDone, when given, is told after each step (1: temporary file created,
// 2: half of the bytes copied, 3: all copied and flushed, 4: renamed) and may
// answer false to stop there as a crash would, leaving the temporary file
// behind; it lets tests interrupt the replacement at every step.
bool ReplaceFileAtomically(const QString& source, const QString& target,
                           const std::function<bool(int step)>& stepDone = {});

}  // namespace ridor
