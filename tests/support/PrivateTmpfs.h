#pragma once

#include <QString>

#include <functional>

namespace ridor::test {

// Runs body on a thread of its own in a mount namespace of its own, with a
// tmpfs of the given size ("20m") mounted on folder (mode 0700); threads that
// body starts see the mount too, the rest of the process and of the machine
// never does. False, without running body, when that cannot be set up (it
// needs root).
bool OnPrivateTmpfs(const QString& folder, const char* size, const std::function<void()>& body);

}  // namespace ridor::test
