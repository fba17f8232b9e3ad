/*
 * Holds the process-wide language in one atomic and looks up the matching table on each read, so
 * readers need no lock. A switch stores the new language first and signals afterwards, so a slot
 * that reads the table in response gets the new one. QML is given the same static object that
 * sends the signal.
 */
#include "text/L10n.h"

#include <QJSEngine>

#include <atomic>

namespace vantle {
namespace {

std::atomic<AppLanguage> currentLanguageValue { AppLanguage::english };

} // namespace

const Strings &L10n::current() noexcept
{
    return Strings::forLanguage(currentLanguageValue.load(std::memory_order_acquire));
}

AppLanguage L10n::currentLanguage() noexcept
{
    return currentLanguageValue.load(std::memory_order_acquire);
}

void L10n::setCurrent(AppLanguage language)
{
    // The exchange stores the new value and returns the old one in a single step, so setting
    // Spanish twice in a row signals once.
    if (currentLanguageValue.exchange(language, std::memory_order_acq_rel) != language)
        emit instance()->currentChanged();
}

L10n *L10n::instance()
{
    // Created on the first call, and as a QObject it belongs to the thread that made that call.
    static L10n object;
    return &object;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *object = instance();
    // The object is a static, not a heap allocation, so the QML engine must not delete it when it
    // shuts down.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

// Returns a copy because the property holds the table by value. The copied strings share their
// character data with the table.
Strings L10n::table() const
{
    return current();
}

} // namespace vantle
