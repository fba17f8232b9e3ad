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

} // namespace vantle
