/*
 * Checks the translated string tables and licence texts, and the functions that choose among them.
 * Table-level tests walk kTableLanguages and the range kFirstTextId to kLastTextId through
 * TableText and LicenseTextOf. Fixture tests change the process-wide interface language with
 * SetInterfaceLanguage and read back through LoadText, IsLangDE and LoadLicenseText; TearDown then
 * resets the language to 1033. LicenceFormFaults states the layout the licence dialog needs, and
 * it is itself tested against broken texts.
 */
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <thread>
#include <vector>

namespace ridor {
namespace {

// Three U+FF0E characters, the ending the pause texts must have in place of ASCII dots.
const QString kFullwidthStops = QString(3, QChar(0xFF0E));

// Restores the English interface language after a test that changes it.
class StringTableTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early, so a changed language never leaks into the
  // next test.
  void TearDown() override { SetInterfaceLanguage(1033); }
};

// Each text must be non-empty, without leading or trailing blanks and without control characters.
// The ids just outside the range must be empty, which ties the range constants to the tables.
TEST(StringTables, EveryTableHoldsEveryId) {
  for (const std::uint16_t language : kTableLanguages) {
    for (int id = kFirstTextId; id <= kLastTextId; ++id) {
      const QString text = TableText(language, id);
      EXPECT_FALSE(text.isEmpty()) << "table " << language << " id " << id;
      EXPECT_EQ(text, text.trimmed()) << "table " << language << " id " << id;
      for (const QChar c : text) {
        EXPECT_FALSE(c.category() == QChar::Other_Control) << "table " << language << " id " << id;
      }
    }
    EXPECT_TRUE(TableText(language, kFirstTextId - 1).isEmpty());
    EXPECT_TRUE(TableText(language, kLastTextId + 1).isEmpty());
  }
  // 1031 is a language identifier, not a table key, so looking it up directly must find nothing.
  EXPECT_TRUE(TableText(1031, 104).isEmpty()) << "tables are stored under their own identifiers only";
}

// Collects every English text first, then requires that no translated text equals one of them,
// which catches entries left untranslated.
TEST(StringTables, TranslationsRepeatNoEnglishText) {
  QSet<QString> english;
  for (int id = kFirstTextId; id <= kLastTextId; ++id) {
    english.insert(TableText(kLangEnglish, id));
  }
  for (const std::uint16_t language : kTableLanguages) {
    // Text 103 must be the same English sentence in every table.
    EXPECT_EQ(TableText(language, 103), "Windows sockets initialization failed.") << "table " << language;
    if (language == kLangEnglish) {
      continue;
    }
    QSet<QString> seen;
    // Starts one past the first id, which is left out of the check against English.
    for (int id = kFirstTextId + 1; id <= kLastTextId; ++id) {
      const QString text = TableText(language, id);
      // "OK" is the button's word in most of the languages themselves.
      if (id != 139) {
        EXPECT_FALSE(english.contains(text)) << "table " << language << " id " << id << ": " << text.toStdString();
      }
      seen.insert(text);
    }
    // At least 38 distinct texts per table guards against a table filled with a few repeated
    // strings.
    EXPECT_GE(seen.size(), 38) << "table " << language << " has many identical texts";
  }
}

TEST(StringTables, PauseTextsEndInThreeFullwidthStops) {
  for (const std::uint16_t language : kTableLanguages) {
    for (const int id : {129, 130}) {
      const QString text = TableText(language, id);
      EXPECT_TRUE(text.endsWith(kFullwidthStops)) << "table " << language << " id " << id;
      // More than three characters are needed so that at(size - 4) is in range. That
      // fourth-from-last character must not be a stop, so the ending is exactly three stops.
      ASSERT_GT(text.size(), 3);
      EXPECT_NE(text.at(text.size() - 4), QChar(0xFF0E)) << "table " << language << " id " << id;
      EXPECT_FALSE(text.contains(QLatin1Char('.'))) << "table " << language << " id " << id;
    }
  }
}

TEST(StringTables, ThanksNameTheMakerAndButtonsStayShort) {
  // Buttons are 75 dialog units wide (the address button 101); longer
  // labels would be cut off.
  const int buttons[] = {112, 113, 118, 119, 120, 124, 125, 134, 135, 136, 137, 139, 142, 143};
  for (const std::uint16_t language : kTableLanguages) {
    // Text 127 must name Durorir in every language.
    EXPECT_TRUE(TableText(language, 127).contains(QLatin1String("Durorir"))) << "table " << language;
    for (const int id : buttons) {
      // 22 characters is the longest label allowed for any listed button in any table.
      EXPECT_LE(TableText(language, id).size(), 22) << "table " << language << " id " << id;
    }
  }
}

// For most languages the primary language alone decides, so 0x0407 | 0xFC00 still gives German's
// 7. Chinese and Portuguese have tables only for 1028, 2052 and 1046; their other forms fall back
// to English's 9, as do 0 and 0xFFFF.
TEST(InterfaceLanguageOf, FollowsTheMatchingRule) {
  struct Case {
    std::uint16_t uiLanguage;
    std::uint16_t table;
  };
  const Case cases[] = {
      {1031, 7},    {3079, 7},   {2055, 7},
      {4103, 7},                          // German of Germany, Austria, Switzerland, Luxembourg
      {1033, 9},    {2057, 9},   {9, 9},  // English
      {1028, 1028}, {3076, 9},   {5124, 9},
      {4100, 9},                              // Chinese: Taiwan; Hong Kong, Macao, Singapore
      {2052, 2052}, {4, 9},      {30724, 9},  // Chinese (PRC); neutral forms have no table
      {1046, 1046}, {2070, 9},   {22, 9},     // Portuguese: Brazil; Portugal, neutral
      {1043, 9},    {1044, 9},   {1053, 9},   // Dutch, Norwegian, Swedish
      {1029, 5},    {3082, 10},  {1034, 10},
      {2058, 10},  // Czech; Spanish of Spain (both sorts), Mexico
      {1036, 12},   {3084, 12},  {1040, 16},
      {1041, 17},   {1042, 18},  {1045, 21},
      {1049, 25},   {2073, 25},                         // ... Russian (Moldova)
      {0, 9},       {0xFFFF, 9}, {0x0407 | 0xFC00, 7},  // no language, all bits, an unknown German sublanguage
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterfaceLanguageOf(c.uiLanguage), c.table) << "LANGID " << c.uiLanguage;
  }
}

TEST_F(StringTableTest, InterfaceLanguageChoosesTextsFlagAndLicence) {
  // Holds only if no earlier test left a language set, which TearDown ensures for the fixture
  // tests.
  EXPECT_EQ(InterfaceLanguage(), kLangEnglish) << "English until a language is set";

  SetInterfaceLanguage(3079);
  EXPECT_EQ(InterfaceLanguage(), kLangGerman);
  EXPECT_TRUE(IsLangDE());
  EXPECT_EQ(LoadText(119), TableText(kLangGerman, 119));
  EXPECT_EQ(LoadLicenseText(), LicenseTextOf(kLangGerman));

  SetInterfaceLanguage(1033);
  EXPECT_FALSE(IsLangDE());
  EXPECT_EQ(LoadText(119), "Cancel");
  EXPECT_EQ(LoadText(129), "Pause download" + kFullwidthStops);
  // Every id in range has text, so 144 lies outside the range and LoadText returns an empty string
  // rather than failing.
  EXPECT_TRUE(LoadText(144).isEmpty());

  SetInterfaceLanguage(1028);
  EXPECT_FALSE(IsLangDE());
  EXPECT_EQ(LoadText(118), TableText(1028, 118));
  // Taiwan's 1028 must select the Traditional table, so text 109 differs from the Simplified table
  // 2052.
  EXPECT_NE(LoadText(109), TableText(2052, 109)) << "Traditional, not Simplified";

  // 2070 has no table, so both the texts and the licence fall back to English.
  SetInterfaceLanguage(2070);
  EXPECT_EQ(InterfaceLanguage(), kLangEnglish);
  EXPECT_EQ(LoadText(126), "The installation has been completed.");
  EXPECT_EQ(LoadLicenseText(), LicenseTextOf(kLangEnglish));

  SetInterfaceLanguage(1046);
  EXPECT_EQ(LoadText(119), "Cancelar");
}

// Four threads load texts while the main thread switches the language, so first-use decoding
// overlaps the switch. The threads only require non-empty results, because the language may change
// under them mid-loop.
TEST_F(StringTableTest, TextsCanBeReadFromManyThreadsFromTheFirstUse) {
  // The tables are decoded on first use, which may happen on any worker.
  std::vector<std::thread> threads;
  std::vector<QString> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (int id = kFirstTextId; id <= kLastTextId; ++id) {
        seen[static_cast<std::size_t>(t)] += LoadText(id) + LoadLicenseText().left(1);
      }
    });
  }
  SetInterfaceLanguage(1031);
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const QString& text : seen) {
    EXPECT_FALSE(text.isEmpty());
  }
  // After the joins, the last language set, 1031 with the German table, is in force.
  EXPECT_EQ(LoadText(124), TableText(kLangGerman, 124));
}

// What keeps a text from the licence dialog's form: every paragraph one line,
// CR LF line ends, one empty line between paragraphs, 37 to 45 lines, 1,214
// to 5,389 characters. Empty when the text is in that form.
QStringList LicenceFormFaults(const QString& text) {
  // Collects every fault instead of stopping at the first, so one failed expectation shows them
  // all. Sizes count UTF-16 units.
  QStringList faults;
  if (text.size() < 1214 || text.size() > 5389) {
    faults << QStringLiteral("%1 characters").arg(text.size());
  }
  // A leading U+FEFF means a byte order mark survived decoding.
  if (!text.isEmpty() && text.front() == QChar(0xFEFF)) {
    faults << "byte order mark";
  }
  // U+FFFD stands where decoding replaced bytes that were not valid UTF-8.
  if (text.contains(QChar::ReplacementCharacter)) {
    faults << "invalid UTF-8";
  }
  if (text.contains(QLatin1Char('\t'))) {
    faults << "tab";
  }
  // Removing every CR LF pair first leaves any lone CR or LF visible; for example "a\r\nb\nc"
  // becomes "ab\nc" and is flagged.
  QString withoutCrLf = text;
  withoutCrLf.remove(QLatin1String("\r\n"));
  if (withoutCrLf.contains(QLatin1Char('\n')) || withoutCrLf.contains(QLatin1Char('\r'))) {
    faults << "line end other than CR LF";
  }
  QStringList lines = text.split(QLatin1String("\r\n"));
  // A final CR LF splits off one empty element, which is dropped so texts with and without a final
  // line end count alike. Thirty-nine lines plus a final CR LF split into 40, then count as 39.
  if (lines.size() > 1 && lines.last().isEmpty()) {
    lines.removeLast();  // the last line's own CR LF
  }
  if (lines.size() < 37 || lines.size() > 45) {
    faults << QStringLiteral("%1 lines").arg(lines.size());
  }
  // Paragraph, empty line, paragraph, ...: none empty at either end.
  if (lines.size() % 2 == 0) {
    faults << "does not start and end with a paragraph";
  }
  // Even indexes must be paragraphs without blanks at either end, and odd indexes must be empty.
  // Thirty-nine lines are therefore 20 paragraphs with 19 gaps.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool paragraph = i % 2 == 0;
    if (paragraph && (lines[i].trimmed().isEmpty() || lines[i] != lines[i].trimmed())) {
      faults << QStringLiteral("line %1 is no paragraph").arg(i + 1);
    } else if (!paragraph && !lines[i].isEmpty()) {
      faults << QStringLiteral("line %1 is not empty").arg(i + 1);
    }
  }
  return faults;
}

TEST(LicenceTexts, EveryLanguageHasOneInTheDialogForm) {
  for (const std::uint16_t language : kTableLanguages) {
    const QString text = LicenseTextOf(language);
    EXPECT_EQ(LicenceFormFaults(text), QStringList()) << "licence " << language;
    EXPECT_TRUE(text.contains(QLatin1String("RidorirOzoraz"))) << "licence " << language;
  }
  // 1031 is an identifier, not a table key, so no licence is stored under it.
  EXPECT_TRUE(LicenseTextOf(1031).isEmpty()) << "texts are stored under the table identifiers only";
}

TEST(LicenceTexts, FormCheckSeesEachFault) {
  const QString paragraph(100, QLatin1Char('x'));
  // Also appends the separator after the last line, the usual file form with a final line end.
  const auto join = [](const QStringList& lines, const QString& end) { return lines.join(end) + end; };
  QStringList good;
  for (int i = 0; i < 20; ++i) {
    good << paragraph << QString();
  }
  // Dropping the trailing empty entry leaves 20 paragraphs and 19 empty lines.
  good.removeLast();  // 39 lines, 2,000 paragraph characters
  ASSERT_EQ(LicenceFormFaults(join(good, "\r\n")), QStringList());
  ASSERT_EQ(LicenceFormFaults(good.join("\r\n")), QStringList()) << "a last line without its CR LF is fine";

  QStringList twoBlank = good;
  // An extra empty line at index 2 shifts the parity, so paragraphs land on odd indexes.
  twoBlank.insert(2, QString());
  QStringList leadingBlank = good;
  // A leading empty line makes index 0 empty and the count an even 40.
  leadingBlank.prepend(QString());
  QStringList splitParagraph = good;
  // Index 1 now holds a paragraph where an empty line belongs.
  splitParagraph[1] = paragraph;
  // 35 lines, below the minimum of 37.
  QStringList tooFew = good.mid(0, 35);
  QStringList tooMany = good;
  // Eight more lines make 47, above the maximum of 45.
  tooMany << QString() << paragraph << QString() << paragraph << QString() << paragraph << QString() << paragraph;
  QStringList shortText;
  // Twenty six-character paragraphs with 39 CR LF pairs come to 198 characters, far under 1,214.
  for (int i = 0; i < 19; ++i) {
    shortText << "Short." << QString();
  }
  shortText << "Short.";
  QStringList longText = good;
  // Swapping one 100-character paragraph for 3,500 characters gives 5,400 paragraph characters,
  // already over 5,389.
  longText[0] = QString(3500, QLatin1Char('y'));

  const QString faulty[] = {
      join(good, "\n"),
      join(good, "\r"),
      join(twoBlank, "\r\n"),
      join(leadingBlank, "\r\n"),
      join(splitParagraph, "\r\n"),
      join(tooFew, "\r\n"),
      join(tooMany, "\r\n"),
      join(shortText, "\r\n"),
      join(longText, "\r\n"),
      QChar(0xFEFF) + join(good, "\r\n"),
  };
  for (const QString& text : faulty) {
    EXPECT_FALSE(LicenceFormFaults(text).isEmpty()) << text.left(120).toStdString();
  }
}

// Truncation is pinned by fractional cases. At 120 dpi, 14 scales by 1.25 to 17.5 and must give
// 17; at 72 dpi, 15 scales by 0.75 to 11.25 and gives 11.
TEST(ScaledFontHeight, TruncatesTowardZero) {
  struct Case {
    int dpi;
    int base;
    int height;
  };
  const Case cases[] = {
      {96, 24, 24}, {144, 24, 36}, {120, 14, 17}, {120, 13, 16}, {168, 14, 24}, {192, 17, 34}, {72, 15, 11},
  };
  for (const Case& c : cases) {
    // The factor is dpi / 96.0, so 96 dpi leaves the base unchanged.
    EXPECT_EQ(ScaledFontHeight(c.base, c.dpi / 96.0), c.height) << c.dpi << " dpi, base " << c.base;
  }
}

}  // namespace
}  // namespace ridor
