#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantle {

// The three interface and conversation languages. The tag doubles as the spoken language of a
// tutoring session, the language sent to the editor extension and the locale of on-device speech.
enum class AppLanguage { english, spanish, portuguese };

inline constexpr std::array<AppLanguage, 3> allAppLanguages { AppLanguage::english, AppLanguage::spanish,
    AppLanguage::portuguese };

// "en-US", "es-ES" or "pt-BR".
QString languageTag(AppLanguage language);

// Only the exact tags (case-sensitive) name a language; anything else gives none and the caller
// keeps its default.
std::optional<AppLanguage> appLanguageFromTag(QStringView tag);

// The language's own name, the same in every interface language: "English", "Español", "Português".
QString nativeLanguageName(AppLanguage language);

// The flag of the language's country as regional indicator symbols (United States, Spain, Brazil),
// and the two letters to show where no font draws the flag ("US", "ES", "BR").
QString languageFlag(AppLanguage language);
QString languageCountryCode(AppLanguage language);

} // namespace vantle
