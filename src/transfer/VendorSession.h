#pragma once

#include "transfer/HttpTransport.h"

#include <chrono>
#include <functional>

namespace ridor {

// The user agent every session of the program names.
inline constexpr const char* kVendorUserAgent = "RidorirOzoraz";

// The receive timeout of the transfers from the vendor's servers.
inline constexpr std::chrono::milliseconds kVendorReceiveTimeout{60000};

// The session options a transfer sets, in this order, each logged by the
// caller just before it is set.
enum class VendorSessionStep {
  ReceiveTimeout,
  RestrictToTls12,
};

// Sets the receive timeout and, on systems that have it (the TLS 1.2 rule:
// IsWinVistaOrLater), restricts the session to TLS 1.2. A refused option is
// reported as "Error WinHttpSetOption. GetLastError() : %d" with prefix and
// passed over. beforeStep (may be empty) writes the caller's log lines of each
// step.
void ApplyVendorSessionOptions(TransportSession& session, std::chrono::milliseconds receiveTimeout, const char* prefix,
                               const std::function<void(VendorSessionStep)>& beforeStep = {});

}  // namespace ridor
