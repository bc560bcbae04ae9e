/*
 * Looks up one key in an INI-style file by decoding the whole file to text, then scanning it line
 * by line while tracking whether the current section matches. Decode picks the text encoding, and
 * Unquote strips one pair of matching quotes from the value that is found.
 */
#include "shell/ProfileReader.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>

namespace ridor {

namespace {

// Larger files are not INI files; reading stops there.
constexpr qint64 kMaxProfileBytes = 16 * 1024 * 1024;

// A byte-order mark decides the encoding; without one, bytes that are not valid UTF-8 are read as
// Latin-1, so every byte still maps to one character.
QString Decode(const QByteArray& bytes) {
  if (auto encoding = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*encoding);
    return decoder(bytes);
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError()) {
    return QString::fromLatin1(bytes);
  }
  return text;
}

QString Unquote(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == u'"' || first == u'\'') && value.back() == first) {
      return value.mid(1, value.size() - 2);
    }
  }
  return value;
}

}  // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& filePath, int bufferChars) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) {
    return defaultValue;
  }
  // QIODevice::read(n) sets n bytes aside before it reads: ask for what the
  // file holds, not for the limit, or every lookup costs 16 MiB.
  const QString text = Decode(file.read(std::clamp(file.size(), qint64{0}, kMaxProfileBytes)));
  bool inSection = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.front() == u';') {
      continue;
    }
    if (line.front() == u'[') {
      const qsizetype close = line.indexOf(u']');
      // A header without its closing bracket still names a section: "[Ports" reads as Ports.
      const QStringView name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection) {
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) {
      continue;
    }
    const QString value = Unquote(line.mid(equals + 1).trimmed().toString());
    if (value.isEmpty()) {
      return defaultValue;
    }
    // A bufferChars of 1 or less gives empty text; with 5, "abcdefg" becomes "abcd".
    return bufferChars > 0 ? value.left(bufferChars - 1) : QString();
  }
  return defaultValue;
}

}  // namespace ridor
