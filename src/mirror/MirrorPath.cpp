/*
 * Maps a vendor URL's host and escaped path to a place below the mirror folder, or refuses it with
 * a reason. MirrorPathOfUrl cracks the URL and defers to MirrorPathOf, which checks the host, cuts
 * the query and fragment, then decodes and checks each segment before joining them under the
 * lower-cased host.
 */
#include "mirror/MirrorPath.h"

#include "download/UrlComponents.h"
#include "shell/TextHelpers.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <algorithm>

namespace ridor {

namespace {

constexpr qsizetype kMaxSegmentLength = 255;

bool IsSegmentByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '~' || c == '+' || c == '-';
}

MirrorPath Refused(const QString& problem) { return {QString(), problem}; }

}  // namespace

MirrorPath MirrorPathOf(const QString& host, const QString& path) {
  if (!IsPlainHostName(host)) {
    return Refused(QStringLiteral("the host is not a plain host name"));
  }
  // The path ends at whichever of '?' or '#' comes first: "/a#b?c" is cut at index 2, leaving
  // "/a".
  qsizetype end = path.size();
  for (const QChar stop : {u'?', u'#'}) {
    if (const qsizetype at = path.indexOf(stop); at >= 0 && at < end) {
      end = at;
    }
  }
  const QString escaped = path.left(end);
  // The length limit is checked on the escaped form, before any decoding.
  if (!escaped.startsWith(u'/') || escaped.size() > kMaxMirrorPathLength) {
    return Refused(QStringLiteral("the path is empty, relative or too long"));
  }
  // Segment by segment: an encoded "/" stays inside its segment, where it
  // is refused like any other character outside the set.
  QByteArrayList segments;
  // mid(1) drops the leading '/', so "/a/b" splits into "a" and "b". A trailing '/' gives an empty
  // last segment, which is refused.
  for (const QByteArray& segment : escaped.mid(1).toUtf8().split('/')) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(segment);
    if (decoded.isEmpty() || decoded.startsWith('.') || decoded.size() > kMaxSegmentLength ||
        !std::all_of(decoded.begin(), decoded.end(), IsSegmentByte)) {
      return Refused(
          QStringLiteral("the path has a segment that is empty, starts with \".\" or has a character "
                         "outside [A-Za-z0-9._~+-]"));
    }
    segments << decoded;
  }
  // fromLatin1 is exact here because every byte passed IsSegmentByte, so all of them are ASCII.
  return {host.toLower() + u'/' + QString::fromLatin1(segments.join('/')), QString()};
}

MirrorPath MirrorPathOfUrl(const QString& url) {
  UrlComponents parts;
  if (!CrackUrl(url, &parts)) {
    return Refused(QStringLiteral("not an http or https URL"));
  }
  return MirrorPathOf(parts.host, parts.path);
}

}  // namespace ridor
