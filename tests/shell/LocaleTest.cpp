/*
 * Checks how locale settings become a Windows language identifier and then a string table. The
 * first test feeds LocaleSettings values straight to UILanguageFromLocale and passes each result
 * on to InterfaceLanguageOf. The second test sets the real process environment through
 * ScopedVariable and checks that ReadLocaleSettings and GetUILanguage see it. Every scoped object
 * puts its variable back when it is destroyed.
 */
#include "platform/Locale.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ridor {
namespace {

// Each case pins both steps, the identifier a locale yields and the table that identifier selects,
// so a failure shows whether the mapping or the matching went wrong.
TEST(UILanguageFromLocale, MapsLocalesToWindowsIdentifiersAndTables) {
  struct Case {
    LocaleSettings settings;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    std::uint16_t langId;
    std::uint16_t table;
  };
  const Case cases[] = {
      {{"", "", "", "de_DE.UTF-8"}, 1031, 7},
      {{"", "", "", "de_AT.UTF-8"}, 3079, 7},
      {{"", "", "", "de_CH.UTF-8"}, 2055, 7},
      {{"", "", "", "de_DE@euro"}, 1031, 7},
      {{"", "", "", "de"}, 1031, 7},  // a bare language takes its usual territory
      {{"", "", "", "en_US.UTF-8"}, 1033, 9},
      {{"", "", "", "en_GB.UTF-8"}, 2057, 9},
      {{"", "", "", "zh_TW.UTF-8"}, 1028, 1028},
      {{"", "", "", "zh_CN.GB18030"}, 2052, 2052},
      {{"", "", "", "zh_HK.UTF-8"}, 3076, 9},
      {{"", "", "", "zh_SG.UTF-8"}, 4100, 9},
      {{"", "", "", "zh"}, 2052, 2052},
      {{"zh_Hant", "", "", ""}, 1028, 1028},
      {{"", "", "", "pt_BR.UTF-8"}, 1046, 1046},
      {{"", "", "", "pt_PT"}, 2070, 9},
      {{"", "", "", "pt"}, 1046, 1046},
      {{"", "", "", "nl_NL.UTF-8"}, 1043, 9},
      {{"", "", "", "cs_CZ.UTF-8"}, 1029, 5},
      {{"", "", "", "es_ES.UTF-8"}, 3082, 10},
      {{"", "", "", "es_MX.UTF-8"}, 2058, 10},
      {{"", "", "", "fr_CA.UTF-8"}, 3084, 12},
      {{"", "", "", "it_IT.UTF-8"}, 1040, 16},
      {{"", "", "", "ja_JP.UTF-8"}, 1041, 17},
      {{"", "", "", "ko_KR.EUC-KR"}, 1042, 18},
      {{"", "", "", "pl_PL.UTF-8"}, 1045, 21},
      {{"", "", "", "ru_RU.KOI8-R"}, 1049, 25},
      {{"", "", "", "de-AT"}, 3079, 7},  // the hyphenated form some desktops write
      // Nothing usable: English (United States).
      {{"", "", "", "C"}, 1033, 9},
      {{"", "", "", "POSIX"}, 1033, 9},
      {{"", "", "", "C.UTF-8"}, 1033, 9},
      {{"", "", "", ""}, 1033, 9},
      {{"", "", "", "xx_YY.UTF-8"}, 1033, 9},
      {{"", "", "", "../../etc/de_DE"}, 1033, 9},
      {{"", "", "", "de;DE"}, 1033, 9},
      // Precedence: LANGUAGE's first entry, LC_ALL, LC_MESSAGES, LANG.
      {{"fr:en", "", "", "de_DE.UTF-8"}, 1036, 12},
      {{"pt_BR:pt", "ru_RU.UTF-8", "", ""}, 1046, 1046},
      {{"nl:de", "", "", "de_DE.UTF-8"}, 1043, 9},  // only the first choice counts
      {{"", "ko_KR.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8"}, 1042, 18},
      {{"", "", "ru_RU.UTF-8", "en_US.UTF-8"}, 1049, 25},
      {{":fr", "", "", "it_IT.UTF-8"}, 1040, 16},  // an empty first entry sets nothing
      {{"", "C", "", "de_DE.UTF-8"}, 1033, 9},     // LC_ALL=C overrides LANG
  };
  for (const Case& c : cases) {
    // Joins the four inputs with bars so a failure names the settings in force, for example
    // "fr:en|||de_DE.UTF-8".
    const std::string trace =
        (c.settings.language + "|" + c.settings.lcAll + "|" + c.settings.lcMessages + "|" + c.settings.lang)
            .toStdString();
    const std::uint16_t langId = UILanguageFromLocale(c.settings);
    EXPECT_EQ(langId, c.langId) << trace;
    EXPECT_EQ(InterfaceLanguageOf(langId), c.table) << trace;
  }
}

// Sets or unsets one environment variable for the life of the object.
class ScopedVariable {
 public:
  // Saves any old value before changing it so the destructor can put back exactly what was there;
  // a null value unsets the variable instead of setting it.
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
      m_old = old;
    }
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  // Restores the saved value, or unsets the variable if it was unset at construction. Objects are
  // destroyed in reverse order, so two scopes stacked on one name unwind to the original.
  ~ScopedVariable() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  // Copies are deleted because two objects would each restore the same variable on destruction.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Points at the caller's string, which must outlive the object; string literals are used here.
  const char* m_name;
  // Empty when the variable was unset at construction.
  std::optional<std::string> m_old;
};

// With LANGUAGE and LC_ALL unset, LC_MESSAGES decides and gives de_AT's 3079 even though LANG
// names Japanese.
TEST(GetUILanguage, ReadsTheProcessEnvironment) {
  const ScopedVariable language("LANGUAGE", nullptr);
  const ScopedVariable all("LC_ALL", nullptr);
  const ScopedVariable messages("LC_MESSAGES", "de_AT.UTF-8");
  const ScopedVariable lang("LANG", "ja_JP.UTF-8");
  const LocaleSettings settings = ReadLocaleSettings();
  EXPECT_TRUE(settings.language.isEmpty());
  EXPECT_TRUE(settings.lcAll.isEmpty());
  EXPECT_EQ(settings.lcMessages, "de_AT.UTF-8");
  EXPECT_EQ(settings.lang, "ja_JP.UTF-8");
  EXPECT_EQ(GetUILanguage(), 3079);

  // Unsetting the remaining two leaves nothing set, so GetUILanguage falls back to 1033, as the
  // empty case in the table does.
  const ScopedVariable unsetMessages("LC_MESSAGES", nullptr);
  const ScopedVariable unsetLang("LANG", nullptr);
  EXPECT_EQ(GetUILanguage(), 1033) << "nothing set";
}

}  // namespace
}  // namespace ridor
