#pragma once

#include "support/LogCapture.h"

namespace ridor {

// Whether the captured log holds entry exactly, and how often.
inline bool Has(const test::LogCapture& log, const QString& entry) { return log.Entries().contains(entry); }
inline int Count(const test::LogCapture& log, const QString& entry) {
  return static_cast<int>(log.Entries().count(entry));
}

}  // namespace ridor
