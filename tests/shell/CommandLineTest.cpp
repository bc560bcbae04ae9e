#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QRandomGenerator>

namespace ridor {
namespace {

struct SplitCase {
  const char16_t* line;
  QStringList expected;
};

TEST(SplitCommandLine, FollowsThePlatformRules) {
  const SplitCase cases[] = {
      {u"a b\tc", {"a", "b", "c"}},
      {u"  a   b  ", {"a", "b"}},
      {u"\"a b\" c", {"a b", "c"}},
      {u"PRODUCT:\"V 100\" X", {"PRODUCT:V 100", "X"}},
      {u"a\\\\b", {"a\\\\b"}},         // backslashes not before a quote stay
      {u"\"a\\\\\" b", {"a\\", "b"}},  // 2n before a quote: n, and the quote delimits
      {u"\"a\\\"b\"", {"a\"b"}},       // 2n+1 before a quote: n and a literal quote
      {u"\"a\\\\\\\"b\"", {"a\\\"b"}},
      {u"\"\"", {""}},  // empty quotes are an empty argument
      {u"a\"\"b", {"ab"}},
      {u"", {}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(QString::fromUtf16(c.line)), c.expected) << QString::fromUtf16(c.line).toStdString();
  }
}

TEST(QuoteForCommandLine, RoundTripsNastyValues) {
  const QString values[] = {
      "",
      "plain",
      "with blank",
      "tab\there",
      "quote\"inside",
      "\"",
      "\"\"",
      "end\\",
      "end\\\\",
      "\\\"",
      "a\\\\\"b",
      "C:\\Program Files\\Durorir\\",
      "\\\\server\\share",
      " lead",
      "trail ",
      "ünïcödé 设备",
      "new\nline",
      "DEBUGMODE:1",
  };
  for (const QString& value : values) {
    const QString line = "prog " + QuoteForCommandLine(value) + " KEY:" + QuoteForCommandLine(value) + " next";
    const QStringList split = SplitCommandLine(line);
    ASSERT_EQ(split.size(), 4) << line.toStdString();
    EXPECT_EQ(split[1], value) << line.toStdString();
    EXPECT_EQ(split[2], "KEY:" + value) << line.toStdString();
    EXPECT_EQ(split[3], "next");
  }
}

TEST(QuoteForCommandLine, RoundTripsRandomValues) {
  // Values drawn from the characters that matter to the rules, plus a few others.
  const QString alphabet = QStringLiteral("\\\"\\\" \tab:Z/é设");
  QRandomGenerator random(20261216);
  for (int round = 0; round < 5000; ++round) {
    QString value;
    const int length = static_cast<int>(random.bounded(12));
    for (int i = 0; i < length; ++i) {
      value.append(alphabet.at(static_cast<qsizetype>(random.bounded(static_cast<int>(alphabet.size())))));
    }
    const QStringList split = SplitCommandLine("p " + QuoteForCommandLine(value) + " x");
    ASSERT_EQ(split.size(), 3) << value.toStdString();
    ASSERT_EQ(split[1], value) << value.toStdString();
  }
}

}  // namespace
}  // namespace ridor
