/*
 * Tests GetPrivateProfileString against INI and INF files written into a temporary folder. Write
 * puts raw bytes on disk, and each case reads one section and key back, expecting either the value
 * or the given default. The file contents cover case-insensitive section and key matching,
 * trimming, removal of quotes, comment lines, empty values, an absent file, a size limit and a
 * UTF-16 file with a byte order mark.
 */
#include "shell/ProfileReader.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace ridor {
namespace {

// Writes the bytes exactly as given, so CR LF line ends and encodings reach the reader unchanged.
// A failed open is reported, but the path is still returned.
QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

TEST(ProfileReader, ReadsValuesWithProfileSemantics) {
  QTemporaryDir dir;
  // [Other] comes first with the same key, so a value from it would show the section was ignored.
  // The later DriverPath in DATA checks that the first match wins.
  const QString ini = Write(dir, "refer.ini",
                            "; vendor package description\r\n"
                            "[Other]\r\nDriverPath=wrong\r\n"
                            "  [ data ]  \r\n"
                            "  driverpath   =   Durorir\\V100  \r\n"
                            "Quoted = \"  spaced value  \"\r\n"
                            "Single='x'\r\n"
                            "Mismatched=\"x'\r\n"
                            ";Commented=yes\r\n"
                            "Empty=\r\n"
                            "Inline=a ; not a comment\r\n"
                            "DriverPath=second wins not\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"DATA", "DriverPath", "Durorir\\V100"},  // case-insensitive names, trimmed, first match
      {"Data", "QUOTED", "  spaced value  "},   // one pair of quotes removed, inner blanks kept
      {"DATA", "Single", "x"},
      {"DATA", "Mismatched", "\"x'"},
      {"DATA", "Commented", "dflt"},
      {"DATA", "Empty", "dflt"},
      {"DATA", "Inline", "a ; not a comment"},
      {"DATA", "Missing", "dflt"},
      {"Nowhere", "DriverPath", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", ini), QString::fromLatin1(c.expected))
        << c.section << "/" << c.key;
  }
  EXPECT_EQ(GetPrivateProfileString("DATA", "DriverPath", "dflt", dir.filePath("absent.ini")), "dflt");
  // The size argument caps the result: a size of 5 yields only the first four characters, "Duro".
  EXPECT_EQ(GetPrivateProfileString("DATA", "DriverPath", "", ini, 5), "Duro");
}

TEST(ProfileReader, ReadsUtf16InfFiles) {
  QTemporaryDir dir;
  // WriteBom puts the UTF-16LE byte order mark first, so the accented value only compares equal if
  // the reader detects and decodes UTF-16.
  QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
  const QByteArray bytes = encoder(
      QStringLiteral("[Version]\r\nSignature=\"$Windows NT$\"\r\n[Strings]\r\nDriverName=\"Durorir V100 Série\"\r\n"));
  const QString inf = Write(dir, "v100.inf", bytes);
  EXPECT_EQ(GetPrivateProfileString("Strings", "DriverName", "", inf), QString::fromUtf8("Durorir V100 Série"));
}

}  // namespace
}  // namespace ridor
