/*
 * Reads the administrator's settings file in two stages. ReadAdminSettings reads it without
 * following links and refuses it unless it is a regular file owned by root that neither group nor
 * others can write. ParseAdminSettings then checks the size and the line count, walks the lines in
 * order and hands the one url value to ParseMirrorUrl, which fills AdminSettings. Any problem ends
 * the read at once with a Refused result, whose text names the line where there is one;
 * AdminSettingsMessage wraps that text for the log and the command line.
 */
#include "transfer/AdminSettings.h"

#include "platform/FolderTree.h"
#include "shell/TextHelpers.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace ridor {

namespace {

AdminSettingsRead Refused(const QString& problem) {
  AdminSettingsRead read;
  read.status = AdminSettingsRead::Status::Refused;
  read.problem = problem;
  return read;
}

AdminSettingsRead RefusedAt(int line, const QString& problem) {
  return Refused(QStringLiteral("line %1: %2").arg(line).arg(problem));
}

// Letters, digits and the characters . _ ~ -, which form the only set allowed in each path segment
// of the mirror url.
bool IsPrefixCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
         u == '~' || u == '-';
}

// A control byte other than the tab (DEL included).
bool HasControlByte(const QByteArray& line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

}  // namespace

QString ParseMirrorUrl(const QString& url, AdminSettings* settings) {
  const QLatin1String scheme("https://");
  if (!url.startsWith(scheme, Qt::CaseInsensitive)) {
    return QStringLiteral("the mirror's url must start with https://");
  }
  const QString rest = url.mid(scheme.size());
  if (rest.contains(u'?') || rest.contains(u'#')) {
    return QStringLiteral("the mirror's url may have no query or fragment");
  }
  const qsizetype slash = rest.indexOf(u'/');
  QString authority = slash < 0 ? rest : rest.left(slash);
  QString path = slash < 0 ? QString() : rest.mid(slash);
  if (authority.contains(u'@')) {
    return QStringLiteral("the mirror's url may have no user information");
  }
  // A colon counts as a port only when the authority does not start with "[", so "host:443"
  // becomes "host", while a bracketed form keeps its colons and IsPlainHostName then refuses it.
  if (const qsizetype colon = authority.indexOf(u':'); colon >= 0 && !authority.startsWith(u'[')) {
    if (authority.mid(colon + 1) != QStringLiteral("443")) {
      return QStringLiteral("the mirror is reached on port 443 only");
    }
    authority.truncate(colon);
  }
  if (!IsPlainHostName(authority)) {
    return QStringLiteral("the mirror's host is not a host name or a dotted IPv4 address");
  }
  while (path.endsWith(u'/')) {
    path.chop(1);
  }
  if (!path.isEmpty()) {
    // mid(1) skips the leading slash; "/a//b" yields an empty segment and is refused.
    for (const QStringView segment : QStringView(path).mid(1).split(u'/')) {
      const bool allowed = std::all_of(segment.begin(), segment.end(), IsPrefixCharacter);
      if (segment.isEmpty() || !allowed || segment == u"." || segment == u"..") {
        return QStringLiteral(
            "the mirror's path has a segment outside [A-Za-z0-9._~-], or an empty, \".\" or \"..\" one");
      }
    }
  }
  settings->mirrorHost = authority.toLower();
  settings->mirrorPrefix = path;
  return {};
}

AdminSettingsRead ParseAdminSettings(const QByteArray& content) {
  if (static_cast<std::uint64_t>(content.size()) > kMaxAdminSettingsBytes) {
    return Refused(QStringLiteral("larger than %1 bytes").arg(kMaxAdminSettingsBytes));
  }
  // Splitting after a final newline leaves an empty trailing piece, which is removed so it does
  // not count toward the limit; "a\nb\n" has 2 lines.
  QList<QByteArray> lines = content.split('\n');
  if (content.endsWith('\n')) {
    lines.removeLast();
  }
  if (lines.size() > kMaxAdminSettingsLines) {
    return Refused(QStringLiteral("more than %1 lines").arg(kMaxAdminSettingsLines));
  }
  AdminSettingsRead read;
  read.status = AdminSettingsRead::Status::Read;
  QString section;
  bool urlSeen = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    QByteArray bytes = lines[i];
    if (bytes.endsWith('\r')) {
      bytes.chop(1);  // written on Windows
    }
    if (bytes.size() > kMaxAdminSettingsLine) {
      return RefusedAt(number, QStringLiteral("longer than %1 bytes").arg(kMaxAdminSettingsLine));
    }
    if (HasControlByte(bytes)) {
      return RefusedAt(number, QStringLiteral("control characters"));
    }
    // A fresh decoder for each line ties an invalid byte sequence to its own line; hasError is
    // read only after decoding.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString line = QString(decoder(bytes)).trimmed();
    if (decoder.hasError()) {
      return RefusedAt(number, QStringLiteral("not UTF-8 text"));
    }
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) {
      continue;
    }
    if (line.startsWith(u'[')) {
      if (!line.endsWith(u']')) {
        return RefusedAt(number, QStringLiteral("a section line must end with ]"));
      }
      // The section name is the text between the brackets, trimmed and lower-cased, so "[ Mirror
      // ]" is accepted.
      section = line.mid(1, line.size() - 2).trimmed().toLower();
      if (section != QStringLiteral("mirror")) {
        return RefusedAt(number, QStringLiteral("unknown section [%1]").arg(section));
      }
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) {
      return RefusedAt(number, QStringLiteral("neither a section, a key = value nor a comment"));
    }
    const QString key = line.left(equals).trimmed().toLower();
    const QString value = line.mid(equals + 1).trimmed();
    if (section.isEmpty()) {
      return RefusedAt(number, QStringLiteral("key %1 outside a section").arg(key));
    }
    if (key != QStringLiteral("url")) {
      return RefusedAt(number, QStringLiteral("unknown key %1 in [%2]").arg(key, section));
    }
    if (urlSeen) {
      return RefusedAt(number, QStringLiteral("url given twice"));
    }
    urlSeen = true;
    // ParseMirrorUrl writes the host and prefix only on success. A file without a url line still
    // returns Read with an empty host, which means no mirror.
    if (const QString problem = ParseMirrorUrl(value, &read.settings); !problem.isEmpty()) {
      return RefusedAt(number, problem);
    }
  }
  return read;
}

AdminSettingsRead ReadAdminSettings(const QString& path) {
  QByteArray content;
  const NodeInfo node = ReadFileNoFollow(path, kMaxAdminSettingsBytes, &content);
  switch (node.kind) {
    case NodeInfo::Kind::Missing:
      // A missing file gives the default result, Status::Absent.
      return {};
    case NodeInfo::Kind::Link:
      return Refused(QStringLiteral("is a symbolic link"));
    case NodeInfo::Kind::Folder:
    case NodeInfo::Kind::Other:
      return Refused(QStringLiteral("is not a regular file"));
    case NodeInfo::Kind::Unreadable:
      return Refused(QStringLiteral("cannot be read (errno %1)").arg(node.error));
    case NodeInfo::Kind::File:
      break;
  }
  // Owner 0 is root. mode & 022 tests the group-write and other-write bits, so 0644 passes and
  // 0664 is refused.
  if (node.owner != 0) {
    return Refused(QStringLiteral("is not owned by root"));
  }
  if ((node.mode & 022) != 0) {
    return Refused(QStringLiteral("is writable by group or others"));
  }
  if (node.size > kMaxAdminSettingsBytes) {
    return Refused(QStringLiteral("larger than %1 bytes").arg(kMaxAdminSettingsBytes));
  }
  return ParseAdminSettings(content);
}

QString AdminSettingsMessage(const QString& path, const QString& problem) {
  return QStringLiteral("the settings file %1: %2").arg(path, problem);
}

}  // namespace ridor
