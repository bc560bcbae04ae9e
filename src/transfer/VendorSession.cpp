/*
 * Sets the session's receive timeout and then, on systems that have it, the TLS 1.2 restriction.
 * The optional callback runs just before each option that is actually set. A refused option is
 * reported, and the next one is still tried.
 */
#include "transfer/VendorSession.h"

#include "shell/Log.h"
#include "shell/SystemHelpers.h"

namespace ridor {

void ApplyVendorSessionOptions(TransportSession& session, std::chrono::milliseconds receiveTimeout, const char* prefix,
                               const std::function<void(VendorSessionStep)>& beforeStep) {
  const auto log = [&beforeStep](VendorSessionStep step) {
    if (beforeStep) {
      beforeStep(step);
    }
  };
  log(VendorSessionStep::ReceiveTimeout);
  if (const int rc = session.SetReceiveTimeout(receiveTimeout); rc != 0) {
    ReportError(prefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
  }
  // Where this is false, both the TLS step and its callback are skipped.
  if (IsWinVistaOrLater()) {
    log(VendorSessionStep::RestrictToTls12);
    if (const int rc = session.RestrictToTls12(); rc != 0) {
      ReportError(prefix, "Error WinHttpSetOption. GetLastError() : %d", rc);
    }
  }
}

}  // namespace ridor
