#include "text/AppLanguage.h"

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
    return QStringLiteral("en-US");
}

std::optional<AppLanguage> appLanguageFromTag(QStringView tag)
{
    for (AppLanguage language : allAppLanguages) {
        if (tag == languageTag(language))
            return language;
    }
    return std::nullopt;
}

} // namespace vantle
