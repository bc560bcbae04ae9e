/*
 * Splits an http or https URL into scheme, host and the rest, and escapes that rest for a request
 * line. CrackUrl finds "://", checks the scheme, walks the authority up to the first '/', '?' or
 * '#', drops user information and lets SplitHostAndPort check host and port; only after all checks
 * pass are the outputs written. EscapeObjectName works on UTF-8 bytes on its own.
 */
#include "download/UrlComponents.h"

#include <QByteArray>

namespace ridor {

namespace {

bool IsHostCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_';
}

bool IsIpv6LiteralCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || (u >= '0' && u <= '9') || u == ':' || u == '.';
}

// host, [ipv6], host:port or [ipv6]:port, user information already removed.
bool SplitHostAndPort(const QString& hostPort, QString* host) {
  QString port;
  if (hostPort.startsWith(u'[')) {
    const qsizetype close = hostPort.indexOf(u']');
    // indexOf gives -1 when ']' is missing and 1 for "[]", so both are refused and a bracketed
    // host holds at least one character.
    if (close < 2) {
      return false;
    }
    *host = hostPort.left(close + 1);
    for (qsizetype i = 1; i < close; ++i) {
      if (!IsIpv6LiteralCharacter(hostPort[i])) {
        return false;
      }
    }
    const QString rest = hostPort.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(u':')) {
        return false;
      }
      port = rest.mid(1);
    }
  } else {
    // Without brackets the first ':' splits, so "a:b:c" gives host "a" and port "b:c", which then
    // fails the number check.
    const qsizetype colon = hostPort.indexOf(u':');
    *host = colon < 0 ? hostPort : hostPort.left(colon);
    port = colon < 0 ? QString() : hostPort.mid(colon + 1);
    if (host->isEmpty()) {
      return false;
    }
    for (const QChar c : *host) {
      if (!IsHostCharacter(c)) {
        return false;
      }
    }
  }
  // The port is checked, then ignored.
  if (!port.isEmpty()) {
    bool ok = false;
    const int number = port.toInt(&ok);
    // toInt would accept a sign, so "+80" and "-0" are refused here; "65536" fails the range.
    if (!ok || number < 0 || number > 65535 || port.startsWith(u'+') || port.startsWith(u'-')) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool CrackUrl(const QString& url, UrlComponents* parts) {
  const qsizetype separator = url.indexOf(QLatin1String("://"));
  if (separator <= 0) {
    return false;
  }
  const QString scheme = url.left(separator);
  if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 &&
      scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
    return false;
  }
  const qsizetype authorityStart = separator + 3;
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < url.size() && url[authorityEnd] != u'/' && url[authorityEnd] != u'?' &&
         url[authorityEnd] != u'#') {
    const char16_t u = url[authorityEnd].unicode();
    if (u <= 0x20 || u == 0x7F) {
      return false;
    }
    ++authorityEnd;
  }
  QString authority = url.mid(authorityStart, authorityEnd - authorityStart);
  // The last '@' is used, so "u@x@host" leaves "host".
  if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
    authority = authority.mid(at + 1);
  }
  QString host;
  if (!SplitHostAndPort(authority, &host)) {
    return false;
  }
  parts->scheme = scheme;
  parts->host = host;
  parts->path = url.mid(authorityEnd);
  return true;
}

QString EscapeObjectName(const QString& path) {
  static const char kHex[] = "0123456789ABCDEF";
  const QByteArray bytes = path.toUtf8();
  QByteArray escaped;
  escaped.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Each byte of a multi-byte UTF-8 character is at least 0x80 and escaped on its own, e.g. "é"
    // (C3 A9) becomes "%C3%A9"; the result is pure ASCII, which is why fromLatin1 suffices.
    if (byte <= 0x20 || byte >= 0x7F) {
      escaped.append('%');
      escaped.append(kHex[byte >> 4]);
      escaped.append(kHex[byte & 0x0F]);
    } else {
      escaped.append(c);
    }
  }
  return QString::fromLatin1(escaped);
}

}  // namespace ridor
