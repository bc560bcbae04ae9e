/*
 * Serves the program's texts from embedded files: on first use, each file is decoded from UTF-8
 * and sorted into string tables or licence texts by the language number in its name, then only
 * read for the rest of the run. The chosen interface language sits in an atomic, so lookups from
 * any thread read the current table and fall back to English when a text is missing.
 */
#include "shell/StringTable.h"

#include "shell/EmbeddedTexts.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>

namespace ridor {

namespace {

// Holds a table language, not a raw identifier; SetInterfaceLanguage maps the identifier first.
std::atomic<std::uint16_t> g_language{kLangEnglish};

// Every table and licence text, decoded once, then only read (QString's
// shared data may be copied from any thread).
struct Texts {
  std::map<std::uint16_t, std::map<int, QString>> tables;
  std::map<std::uint16_t, QString> licenses;
};

// "strings_<id>.txt" or "licenses/license_<id>.txt" -> id; 0 otherwise.
std::uint16_t LanguageOfFile(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".txt";
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) {
    return 0;
  }
  bool ok = false;
  const QString digits = QString::fromLatin1(name.data() + prefix.size(),
                                             static_cast<qsizetype>(name.size() - prefix.size() - kSuffix.size()));
  // Digits that fail to parse or exceed 0xFFFF give 0, which no table uses, so such a file is
  // skipped: "strings_7.txt" gives 7, "strings_x.txt" gives 0.
  const uint value = digits.toUInt(&ok);
  return ok && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

// A string table file: one text a line, "<id><TAB><text>"; empty lines and
// lines starting with '#' are comments.
std::map<int, QString> ParseTable(const QString& content) {
  std::map<int, QString> table;
  for (QString line : content.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) {
      line.chop(1);
    }
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
      continue;
    }
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    bool ok = false;
    // A tab at position 0, or no tab at all, leaves ok false and drops the line; a repeated id
    // keeps its last text.
    const int id = tab > 0 ? line.left(tab).toInt(&ok) : 0;
    if (ok) {
      table[id] = line.mid(tab + 1);
    }
  }
  return table;
}

const Texts& AllTexts() {
  // A function-local static is initialised once, thread-safely, on the first call from any thread.
  static const Texts texts = [] {
    Texts result;
    for (const EmbeddedText& file : EmbeddedTexts()) {
      const std::string_view name(file.name);
      const QString content =
          QString::fromUtf8(reinterpret_cast<const char*>(file.bytes), static_cast<qsizetype>(file.size));
      if (const std::uint16_t language = LanguageOfFile(name, "strings_"); language != 0) {
        result.tables[language] = ParseTable(content);
      } else if (const std::uint16_t licensed = LanguageOfFile(name, "licenses/license_"); licensed != 0) {
        result.licenses[licensed] = content;
      }
    }
    return result;
  }();
  return texts;
}

}  // namespace

std::uint16_t InterfaceLanguageOf(std::uint16_t uiLanguage) {
  if (uiLanguage == 1028 || uiLanguage == 1046 || uiLanguage == 2052) {
    return uiLanguage;
  }
  // Masking keeps the primary language: 1031 gives 7, German; 3082 gives 10, Spanish.
  const auto primary = static_cast<std::uint16_t>(uiLanguage & 0x3FF);
  const bool stored = std::find(kTableLanguages.begin(), kTableLanguages.end(), primary) != kTableLanguages.end();
  return stored ? primary : kLangEnglish;
}

void SetInterfaceLanguage(std::uint16_t uiLanguage) { g_language = InterfaceLanguageOf(uiLanguage); }

std::uint16_t InterfaceLanguage() { return g_language; }

bool IsLangDE() { return g_language == kLangGerman; }

QString TableText(std::uint16_t tableLanguage, int id) {
  const Texts& texts = AllTexts();
  const auto table = texts.tables.find(tableLanguage);
  if (table == texts.tables.end()) {
    return {};
  }
  const auto text = table->second.find(id);
  return text == table->second.end() ? QString() : text->second;
}

QString LoadText(int id) {
  // An id that the chosen table lacks, or holds as empty text, comes from English instead; the
  // result is empty only when English lacks it too.
  const QString text = TableText(g_language, id);
  return text.isEmpty() ? TableText(kLangEnglish, id) : text;
}

QString LicenseTextOf(std::uint16_t tableLanguage) {
  const Texts& texts = AllTexts();
  const auto text = texts.licenses.find(tableLanguage);
  return text == texts.licenses.end() ? QString() : text->second;
}

QString LoadLicenseText() {
  const QString text = LicenseTextOf(g_language);
  return text.isEmpty() ? LicenseTextOf(kLangEnglish) : text;
}

int ScaledFontHeight(int baseHeight, double dpiZoomInRatio) { return static_cast<int>(baseHeight * dpiZoomInRatio); }

}  // namespace ridor
