#pragma once

#include "transfer/HttpTransport.h"

#include <QString>

namespace ridor {

// One HTTPS GET over transport of host:443/objectName, its body written byte for byte to
// outFilePath (created, or truncated when it exists), whatever the status.
// Every step is logged as prefix + its text before it runs; a failed step is
// reported through ReportError with prefix and ends the transfer with false,
// except a refused session option, which is reported and passed over. A read
// failure leaves the bytes written so far in the file. The body is held to
// kMaxCatalogueBytes and to the free space a download keeps (TransferFile):
// one announced beyond them is refused before the file is touched, one that
// grows beyond them is stopped and its file removed, reported as "Error
// WriteFile. GetLastError() : %d" (EFBIG or ENOSPC). Returns true when the
// whole body was written. Blocks the calling thread; re-entrant. objectName is
// never logged here (it carries the query key). An object name whose path has
// a segment made of dots only (".", "..", "...", as for a model named so) is
// not sent: that is logged and the result is false, without a report.
bool HttpGetToFile(HttpTransport& transport, const QString& host, const QString& objectName, const QString& outFilePath,
                   const char* prefix);

}  // namespace ridor
