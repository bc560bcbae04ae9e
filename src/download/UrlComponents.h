#pragma once

#include <QString>

namespace ridor {

// A download URL taken apart the way the engine needs it: the scheme, the
// host, and the object name (path and query, to the end of the URL). A port
// or user information in the URL is skipped: every transfer goes to port 443
// over TLS whatever the URL says.
struct UrlComponents {
  QString scheme;
  QString host;
  QString path;
};

// Splits an absolute "http" or "https" URL. False for anything else: a
// relative reference (a Location such as "/pkg/a.zip"), another scheme, an
// empty host or one with characters no host name has, a port that is not a
// number, or control characters and blanks before the path.
bool CrackUrl(const QString& url, UrlComponents* parts);

// The object name as it goes on the request line: spaces, control characters
// and every byte of a non-ASCII character percent-escaped (UTF-8), everything
// else unchanged, so that no text of a URL can break the request apart.
QString EscapeObjectName(const QString& path);

}  // namespace ridor
