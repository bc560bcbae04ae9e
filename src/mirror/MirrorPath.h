#pragma once

#include <QString>

namespace ridor {

// Where the mirror's folder keeps what a vendor URL names, so that a web
// server serving the folder as it is answers the mirror's request for it
// (MirrorTransport): "<host>/<path>", the host lower-cased, the query and
// fragment dropped and each segment of the path percent-decoded (the web
// server decodes before it maps a path to a file).
//
// Refused, never written: a host that is not a plain host name
// (IsPlainHostName), a path with a decoded segment that is empty, starts
// with "." or has a character outside [A-Za-z0-9._~+-] (an encoded "/" or
// "\" included), a segment over 255
// bytes or a whole path over kMaxMirrorPathLength. What the vendor sends
// cannot name a file outside the folder, a hidden file or a folder of the
// web server's own.
struct MirrorPath {
  QString relative;  // '/'-separated, below the folder; empty when refused
  QString problem;   // why it was refused
};

inline constexpr qsizetype kMaxMirrorPathLength = 1024;

// host and path (escaped, as a request sends it; a query may follow) of a
// request.
MirrorPath MirrorPathOf(const QString& host, const QString& path);

// The same for a whole URL as a catalogue writes it.
MirrorPath MirrorPathOfUrl(const QString& url);

}  // namespace ridor
