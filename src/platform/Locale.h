#pragma once

#include <QString>

#include <cstdint>

namespace ridor {

// The locale settings that choose the user interface language, as the
// process environment holds them. An unset variable and an empty one are the
// same: empty.
struct LocaleSettings {
  QString language;    // LANGUAGE: a colon-separated list, first choice first
  QString lcAll;       // LC_ALL
  QString lcMessages;  // LC_MESSAGES
  QString lang;        // LANG
};

// The settings of this process. Read on the first thread at start-up.
LocaleSettings ReadLocaleSettings();

// The Windows language identifier (LANGID) that stands for the settings: the
// first of LANGUAGE's first entry, LC_ALL, LC_MESSAGES and LANG that is set
// names the locale. A locale without a territory takes the language's usual
// one (de -> de_DE, pt -> pt_BR, zh -> zh_CN). "C", "POSIX", nothing set, or
// a locale no identifier exists for give English (United States), 1033.
std::uint16_t UILanguageFromLocale(const LocaleSettings& settings);

// The user interface language identifier of this process, read once as the
// first step of start-up: UILanguageFromLocale(ReadLocaleSettings()) here.
std::uint16_t GetUILanguage();

}  // namespace ridor
