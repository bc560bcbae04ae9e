#pragma once

#include <QString>

namespace ridor {

// Outcome of an archive operation. The four failures the install worker knows
// carry the reader's texts; ReadFailed covers damaged entry data (a
// decompression error, a short entry or a CRC-32 that does not match what was
// written), which the archive format allows and which must not pass for a
// good extraction.
enum class ZipStatus {
  Ok,
  CannotOpen,               // "cannot open zip file"
  CannotCreateDestination,  // "cannot create destination file"
  NotContained,             // "file is not contained in zip file"
  WrongPassword,            // "wrong password"
  ReadFailed,               // "cannot read zip entry"
};

// The text of a status; empty for Ok.
QString ZipStatusText(ZipStatus status);

}  // namespace ridor
