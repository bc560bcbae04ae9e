// How the engine takes a download URL apart and where it puts the file.
#include "download/DownloadEngine.h"
#include "download/UrlComponents.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace ridor {
namespace {

TEST(CrackUrl, SplitsSchemeHostAndObjectNameAndSkipsPortAndUser) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {"https://cdn.durorir.example/files/V100.zip?sig=a%2Fb&t=1", "https", "cdn.durorir.example",
       "/files/V100.zip?sig=a%2Fb&t=1"},
      {"http://downloads.durorir.example/a.zip", "http", "downloads.durorir.example", "/a.zip"},
      {"HTTPS://Downloads.Durorir.Example:8443/a.zip", "HTTPS", "Downloads.Durorir.Example", "/a.zip"},
      {"https://user:secret@cdn.durorir.example:443/a.zip", "https", "cdn.durorir.example", "/a.zip"},
      {"https://cdn.durorir.example", "https", "cdn.durorir.example", ""},
      {"https://cdn.durorir.example?x=1", "https", "cdn.durorir.example", "?x=1"},
      {"https://[::1]:8443/a.zip", "https", "[::1]", "/a.zip"},
      {"https://10.0.0.5/a b.zip", "https", "10.0.0.5", "/a b.zip"},
  };
  for (const Case& c : cases) {
    UrlComponents parts;
    ASSERT_TRUE(CrackUrl(QString::fromUtf8(c.url), &parts)) << c.url;
    EXPECT_EQ(parts.scheme, QString::fromUtf8(c.scheme)) << c.url;
    EXPECT_EQ(parts.host, QString::fromUtf8(c.host)) << c.url;
    EXPECT_EQ(parts.path, QString::fromUtf8(c.path)) << c.url;
  }
}

TEST(CrackUrl, RefusesWhatIsNotAnAbsoluteWebUrl) {
  const char* const urls[] = {
      "/files/V100.zip",                          // relative Location
      "files/V100.zip",                           //
      "//cdn.durorir.example/a.zip",              // scheme-relative
      "ftp://cdn.durorir.example/a.zip",          // another scheme
      "file:///etc/passwd",                       //
      "https:///a.zip",                           // no host
      "https://:443/a.zip",                       //
      "https://cdn.durorir.example:http/a.zip",   // port not a number
      "https://cdn.durorir.example:99999/a.zip",  //
      "https://cdn durorir.example/a.zip",        // blank in the host
      "https://cdn.durorir.example\r\nX: y/a",    // line break before the path
      "https://[::1/a.zip",                       // unclosed literal
      "",
  };
  for (const char* url : urls) {
    UrlComponents parts;
    EXPECT_FALSE(CrackUrl(QString::fromUtf8(url), &parts)) << url;
  }
}

TEST(CrackUrl, ObjectNamesAreEscapedOnlyWhereTheyCouldBreakTheRequest) {
  EXPECT_EQ(EscapeObjectName("/files/a.zip?sig=a%2Fb&t=1"), "/files/a.zip?sig=a%2Fb&t=1");
  EXPECT_EQ(EscapeObjectName("/files/a b.zip"), "/files/a%20b.zip");
  EXPECT_EQ(EscapeObjectName("/a\r\nHost: evil\t"), "/a%0D%0AHost:%20evil%09");
  EXPECT_EQ(EscapeObjectName(QString::fromUtf8("/Treiber/Größe.zip")), "/Treiber/Gr%C3%B6%C3%9Fe.zip");
}

TEST(LocalDownloadPath, KeepsEveryPackageInTheWorkingFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"V100_Driver_1.2.zip", "/w/V100_Driver_1.2.zip"},
      {"drivers/V100.zip", "/w/V100.zip"},
      {"..\\..\\V100.zip", "/w/V100.zip"},
      {"C:\\Windows\\System32\\x.dll", "/w/x.dll"},
      {"a/b\\c", "/w/c"},
      {"", "/w/_"},
      {".", "/w/_"},
      {"..", "/w/_"},
      {"pkg/..", "/w/_"},
      {"pkg/", "/w/_"},
      {".hidden", "/w/.hidden"},
  };
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(LocalDownloadPath("/w", QString::fromUtf8(name)), QString::fromUtf8(path)) << name;
  }
  EXPECT_EQ(LocalDownloadPath("", "V100.zip"), "");
}

}  // namespace
}  // namespace ridor
