/*
 * Produces and orders version number lists. ProgramFileVersion parses the record compiled into the
 * build. RecordedFileVersion finds that same record inside another executable's bytes.
 * ParseVersionText and IsOlderVersion turn version texts into lists and order them, for both the
 * catalogue check and the download's verification.
 */
#include "selfupdate/SelfUpdateVersion.h"

#include "shell/BuildSettings.h"
#include "shell/TextHelpers.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace ridor {

namespace {

constexpr char kRecordMarker[] = "RidorirOzorazFileVersion=";

bool IsVersionByte(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

VersionNumbers ProgramFileVersion() {
  // Read from the record, not from settings::ProgramVersion, so that every
  // executable that shows a version also carries it in its bytes.
  VersionNumbers version(4, 0);
  const QByteArray record(settings::FileVersionRecord);
  // Takes the text after the first '='; with no '=' indexOf gives -1, so the whole record is
  // split.
  const QStringList pieces = QString::fromLatin1(record.mid(record.indexOf('=') + 1)).split(u'.');
  for (qsizetype i = 0; i < pieces.size() && i < 4; ++i) {
    // Each piece is cut to 16 bits: 70000 becomes 4464.
    version[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(ParseDecimal(pieces[i])) & 0xFFFFu;
  }
  return version;
}

VersionNumbers RecordedFileVersion(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
    return {};
  }
  const uchar* mapped = file.map(0, file.size());
  if (mapped == nullptr) {
    return {};
  }
  const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), file.size());
  const QByteArrayMatcher matcher{QByteArray(kRecordMarker)};
  const qsizetype markerLength = static_cast<qsizetype>(std::strlen(kRecordMarker));
  QByteArray found;
  // Every occurrence is examined, resuming one byte after the last match, so a version repeated
  // identically is still accepted.
  for (qsizetype at = matcher.indexIn(bytes); at >= 0; at = matcher.indexIn(bytes, at + 1)) {
    qsizetype end = at + markerLength;
    while (end < bytes.size() && IsVersionByte(bytes[end])) {
      ++end;
    }
    const QByteArray version = bytes.sliced(at + markerLength, end - at - markerLength).toByteArray();
    if (version.isEmpty() || version[0] == '.') {
      continue;  // the marker alone, as the reading code holds it
    }
    if (!found.isEmpty() && found != version) {
      return {};  // two different versions: neither can be believed
    }
    found = version;
  }
  return ParseVersionText(QString::fromLatin1(found));
}

VersionNumbers ParseVersionText(const QString& text) {
  VersionNumbers numbers;
  for (const QString& piece : text.split(u'.', Qt::SkipEmptyParts)) {
    numbers.push_back(static_cast<std::uint32_t>(ParseDecimal(piece)));
  }
  return numbers;
}

bool IsOlderVersion(const VersionNumbers& current, const VersionNumbers& latest) {
  // The first differing number decides before length matters: {1,2,9} is older than {1,10} because
  // 2 < 10.
  return std::lexicographical_compare(current.begin(), current.end(), latest.begin(), latest.end());
}

}  // namespace ridor
