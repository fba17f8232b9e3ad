/*
 * Maps each interface language to its tag, its own name, its country letters and its flag. One
 * switch serves both directions of the tag: parsing runs it for each language and compares the
 * result, so the two directions cannot drift apart. The flag is computed from the country letters
 * in the same way, so changing the letters changes the flag. The functions keep no state, and a
 * value outside the enum is treated as English.
 */
#include "text/AppLanguage.h"

#include <array>

namespace vantle {

QString languageTag(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english:
        return QStringLiteral("en-US");
    case AppLanguage::spanish:
        return QStringLiteral("es-ES");
    case AppLanguage::portuguese:
        return QStringLiteral("pt-BR");
    }
    // Reached only by a value cast from outside the enum. With no default label above, compilers
    // can warn when a new language has no case.
    return QStringLiteral("en-US");
}

std::optional<AppLanguage> appLanguageFromTag(QStringView tag)
{
    // "es" or an empty tag equals none of the tags, so the loop runs out and gives nullopt. A
    // language left out of allAppLanguages could be written as a tag but not read back.
    for (AppLanguage language : allAppLanguages) {
        if (tag == languageTag(language))
            return language;
    }
    return std::nullopt;
}

} // namespace vantle

namespace vantle {

QString nativeLanguageName(AppLanguage language)
{
    switch (language) {
    case AppLanguage::spanish:
        return QStringLiteral("Espa\u00F1ol");
    case AppLanguage::portuguese:
        return QStringLiteral("Portugu\u00EAs");
    // English leaves the switch and shares the return below with values outside the enum.
    case AppLanguage::english:
        break;
    }
    return QStringLiteral("English");
}

QString languageCountryCode(AppLanguage language)
{
    switch (language) {
    case AppLanguage::spanish:
        return QStringLiteral("ES");
    case AppLanguage::portuguese:
        return QStringLiteral("BR");
    case AppLanguage::english:
        break;
    }
    return QStringLiteral("US");
}

QString languageFlag(AppLanguage language)
{
    // Each letter of the country code maps to its regional indicator symbol (U+1F1E6 is A).
    QString flag;
    // "BR" gives 0x1F1E6 + 1 = U+1F1E7 and 0x1F1E6 + 17 = U+1F1F7, which fonts draw together as
    // one flag. The arithmetic holds only for capitals A to Z. Each symbol takes two UTF-16 units,
    // so the result has size 4. The explicit length 1 is needed because the array has no
    // terminating zero.
    for (QChar letter : languageCountryCode(language))
        flag += QString::fromUcs4(std::array<char32_t, 1> { char32_t(0x1F1E6 + (letter.unicode() - 'A')) }.data(), 1);
    return flag;
}

} // namespace vantle
