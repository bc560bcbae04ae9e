#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace ridor {

// The administrator's settings file (settings::AdminSettingsFile), an INI
// file of our own reading:
//
//     [mirror]
//     url = https://mirror.office.example/durorir
//
// "[section]" lines, "key = value" lines, "#" or ";" comment lines and blank
// lines; section and key names are case-insensitive, values trimmed. The only
// key today is the mirror's url (MirrorTransport sends every transfer there).
// Anything else is an error naming its line: an unknown section or key, a
// key given twice, a line without "=", a line over kMaxAdminSettingsLine
// bytes, control bytes or text that is not UTF-8.
//
// The file redirects every download of a program that runs as root, so only a
// file that root alone can have written is read: a plain file (not a link),
// owned by root, neither group- nor other-writable, of at most
// kMaxAdminSettingsBytes and kMaxAdminSettingsLines lines.

inline constexpr std::uint64_t kMaxAdminSettingsBytes = 64 * 1024;
inline constexpr int kMaxAdminSettingsLines = 256;
inline constexpr int kMaxAdminSettingsLine = 1024;

struct AdminSettings {
  // The mirror: its host name (lower-case) or dotted IPv4 address, reached on
  // port 443, and its path prefix ("" or "/a/b", no trailing "/"). An empty
  // host: no mirror, the vendor's hosts.
  QString mirrorHost;
  QString mirrorPrefix;

  [[nodiscard]] bool HasMirror() const { return !mirrorHost.isEmpty(); }
};

struct AdminSettingsRead {
  enum class Status {
    Absent,   // no file: the program behaves as without settings
    Read,     // settings holds what the file says
    Refused,  // unreadable, invalid or unsafe: problem says why
  };
  Status status = Status::Absent;
  AdminSettings settings;
  QString problem;
};

// Reads and checks the file at path (the program passes
// settings::AdminSettingsFile; tests their own).
AdminSettingsRead ReadAdminSettings(const QString& path);

// Reads the file's content (the file checks already passed).
AdminSettingsRead ParseAdminSettings(const QByteArray& content);

// Takes the mirror's url apart into settings: "https://" + a host name or a
// dotted IPv4 address (optionally ":443"; no other port, no user
// information, query or fragment) + an optional path prefix of segments of
// [A-Za-z0-9._~-] (not "." or ".."); a trailing "/" is ignored. Empty when
// the url is good, else what is wrong with it.
QString ParseMirrorUrl(const QString& url, AdminSettings* settings);

// "the settings file <path>: <problem>", as the command line and the log
// write a refused file.
QString AdminSettingsMessage(const QString& path, const QString& problem);

}  // namespace ridor
