#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <QDBusMessage>
#include <QVariant>

namespace vantle {

// The desktop's Reduce Motion switch, as the QML singleton `MotionPreference`.
//
// VANTLE_REDUCE_MOTION=1 or 0 decides when set. Otherwise the settings portal is asked, without
// waiting, for org.gnome.desktop.interface enable-animations (false means reduce motion) and
// followed through its SettingChanged signal. Until it answers, and when there is no portal, it
// never answers or answers something other than a bool, motion is not reduced.
class MotionPreference : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    static constexpr const char *kPortalService = "org.freedesktop.portal.Desktop";

    explicit MotionPreference(QObject *parent = nullptr);
    // Asks the portal that owns `portalService` on the session bus.
    MotionPreference(const QString &portalService, QObject *parent);

    bool reduceMotion() const { return m_reduceMotion; }

    // A portal value: any nesting of D-Bus variants around a bool gives reduce motion (= no
    // animations); anything else gives nothing.
    static std::optional<bool> reduceMotionFrom(const QVariant &enableAnimations);

signals:
    void reduceMotionChanged();

private slots:
    void onSettingChanged(const QDBusMessage &message);

private:
    void askPortal(const QString &service);
    void apply(const QVariant &enableAnimations);

    bool m_reduceMotion = false;
};

} // namespace vantle
