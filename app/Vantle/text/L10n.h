#pragma once

#include "text/AppLanguage.h"
#include "text/Strings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vantle {

// The process-wide current text table. The application state switches it on the main thread; any
// thread may read it, and what it reads is one whole table (the tables never change or go away).
// In QML it is the singleton `L10n`, whose `current` notifies on a switch.
class L10n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(vantle::Strings current READ table NOTIFY currentChanged)

public:
    static const Strings &current() noexcept;
    static AppLanguage currentLanguage() noexcept;
    // Emits `currentChanged` only when the language actually changes.
    static void setCurrent(AppLanguage language);

    static L10n *instance();
    static L10n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Strings table() const;

signals:
    void currentChanged();

private:
    L10n() = default;
};

} // namespace vantle
