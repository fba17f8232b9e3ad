/*
 * Works out whether motion should be reduced, from an environment variable or else from the
 * desktop portal on the session bus. The portal is asked once without blocking, and its change
 * signals are followed from then on. Both answers go through the same unwrapping and comparison,
 * so listeners hear only of real changes.
 */
#include "views/orb/MotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::Literals::StringLiterals;

namespace vantle {
namespace {

const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.Settings"_s;
const QString kNamespace = u"org.gnome.desktop.interface"_s;
const QString kKey = u"enable-animations"_s;
constexpr const char *kOverride = "VANTLE_REDUCE_MOTION";
// Real portals wrap the value twice; more than this is not a setting.
constexpr int kMaxVariantDepth = 8;

} // namespace

MotionPreference::MotionPreference(QObject *parent)
    : MotionPreference(QString::fromLatin1(kPortalService), parent)
{ }

MotionPreference::MotionPreference(const QString &portalService, QObject *parent)
    : QObject(parent)
{
    const QString forced = qEnvironmentVariable(kOverride);
    // Only these two values force the choice, and then the portal is not asked; anything else
    // counts as unset.
    if (forced == u"1"_s || forced == u"0"_s) {
        m_reduceMotion = forced == u"1"_s;
        return;
    }
    askPortal(portalService);
}

std::optional<bool> MotionPreference::reduceMotionFrom(const QVariant &enableAnimations)
{
    QVariant value = enableAnimations;
    // A bool wrapped twice takes two rounds. One still wrapped after the last round fails the type
    // check below.
    for (int depth = 0; depth < kMaxVariantDepth && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    // The setting says that animations are on, the result that motion is reduced, so true becomes
    // false.
    return !value.toBool();
}

void MotionPreference::askPortal(const QString &service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Naming the service makes Qt deliver only signals sent by the name's current owner.
    bus.connect(service, kPath, kInterface, u"SettingChanged"_s, this, SLOT(onSettingChanged(QDBusMessage)));
    // Sent after subscribing, so a change made in between is not missed.
    QDBusMessage read = QDBusMessage::createMethodCall(service, kPath, kInterface, u"Read"_s);
    read << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(reply.arguments().constFirst());
    });
}

void MotionPreference::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    // Changes of other settings arrive here too and are passed over.
    if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
        apply(args[2]);
}

void MotionPreference::apply(const QVariant &enableAnimations)
{
    const std::optional<bool> reduce = reduceMotionFrom(enableAnimations);
    // An unreadable value leaves the preference as it was.
    if (!reduce || *reduce == m_reduceMotion)
        return;
    m_reduceMotion = *reduce;
    emit reduceMotionChanged();
}

} // namespace vantle
