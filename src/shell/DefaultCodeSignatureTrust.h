#pragma once

#include "platform/CodeSignature.h"

namespace ridor {

// The trust the program runs with: the system store plus the vendor's CA file
// when the build names one. The platform's signature check takes its trust
// from the caller; this is what the program's callers hand it.
CodeSignatureTrust DefaultCodeSignatureTrust();

}  // namespace ridor
