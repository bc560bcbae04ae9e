#include "app/BuildSettings.h"
#include "selfupdate/InstallerUrl.h"
#include "selfupdate/SelfUpdateVersion.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace ridor {
namespace {

TEST(SelfUpdateVersion, OfferedVersionsAgainstTheCurrentOne) {
  const VersionNumbers current{1, 0, 0, 17};
  const struct {
    const char* offered;
    bool newer;
  } cases[] = {
      {"1.0.0.18", true},   {"1.0.1", true},      {"2", true},        {"1.0.0.17.1", true},
      {"1.0.0.17", false},  {"1.0", false},       {"1.0.0.16", false}, {"0.9.9.99", false},
      {"", false},          {"1..0.0.18", true},  {"1.0.0.17.0", true}, {"4294967295", true},
      {"-1", true},         {"1.0.0.17x", false}, {" 1.0.0.18 ", true}, {"x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOlderVersion(current, ParseVersionText(QString::fromLatin1(c.offered))), c.newer) << c.offered;
  }
  // The comparison is unsigned: 2^31 is above 1, not below.
  EXPECT_TRUE(IsOlderVersion({1}, {2147483648u}));
  EXPECT_FALSE(IsOlderVersion({2147483648u}, {1}));
}

TEST(SelfUpdateVersion, PiecesConvertLikeTheProgramsOtherDecimalTexts) {
  EXPECT_EQ(ParseVersionText("1.0.0.18"), (VersionNumbers{1, 0, 0, 18}));
  EXPECT_EQ(ParseVersionText("1..2."), (VersionNumbers{1, 2}));
  EXPECT_EQ(ParseVersionText(" 7b.+3.x"), (VersionNumbers{7, 3, 0}));
  EXPECT_EQ(ParseVersionText("-1"), (VersionNumbers{4294967295u}));
  EXPECT_EQ(ParseVersionText("99999999999"), (VersionNumbers{2147483647u}));
  EXPECT_TRUE(ParseVersionText("...").empty());
}

TEST(SelfUpdateVersion, TheProgramsVersionIsTheBuildsFourNumbers) {
  const VersionNumbers version = ProgramFileVersion();
  ASSERT_EQ(version.size(), 4u);
  QStringList text;
  for (std::uint32_t n : version) {
    text << QString::number(n);
  }
  EXPECT_EQ(text.join(u'.'), QString::fromLatin1(settings::ProgramVersion));
}

TEST(InstallerUrl, HostUpToTheFirstSlashAfterTheDoubleSlash) {
  const struct {
    const char* url;
    const char* host;
    const char* path;
  } cases[] = {
      {"https://cdn.durorir.example/files/RidorirOzoraz.exe", "cdn.durorir.example", "/files/RidorirOzoraz.exe"},
      {"https://cdn.durorir.example/a?b=c//d", "cdn.durorir.example", "/a?b=c//d"},
      {"https://cdn.durorir.example:8443/x.exe", "cdn.durorir.example:8443", "/x.exe"},
      {"ftp://h/x", "h", "/x"},               // the scheme is not examined
      {"https://cdn.durorir.example", "", ""},  // no "/" after the host
      {"cdn.durorir.example/x.exe", "", ""},    // no "//"
      {"https:///x", "", ""},
      // The path starts after the first occurrence of the host text, which
      // may be inside the scheme.
      {"http://http/x", "http", "://http/x"},
  };
  for (const auto& c : cases) {
    const InstallerUrl parts = InstallerUrl::Split(QString::fromLatin1(c.url));
    EXPECT_EQ(parts.host, QString::fromLatin1(c.host)) << c.url;
    EXPECT_EQ(parts.path, QString::fromLatin1(c.path)) << c.url;
  }
}

}  // namespace
}  // namespace ridor
