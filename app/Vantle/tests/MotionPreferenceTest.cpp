// test-label: qt
#include "views/orb/MotionPreference.h"
#include "views/orb/OrbItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;

namespace {

// Runs MotionPreference on a real session bus against a portal played by the test itself. The two
// sides use separate bus connections, so answers and changes arrive through the event loop, and
// the tests wait for a signal or call settle() before they read. The setting has the opposite
// sense of the preference: enable-animations false means reduceMotion true. The
// VANTLE_REDUCE_MOTION variable can overrule the portal, so the fixture clears it around each
// test.
const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.Settings"_s;
const QString kNamespace = u"org.gnome.desktop.interface"_s;
const QString kKey = u"enable-animations"_s;

// Puts the value inside the given number of variants: wrapped(false, 2) is a variant holding a
// variant holding false, and 0 returns the value as it is.
QVariant wrapped(const QVariant &value, int times)
{
    QVariant result = value;
    for (int i = 0; i < times; ++i)
        result = QVariant::fromValue(QDBusVariant(result));
    return result;
}

// A settings portal on its own bus connection, under a name of this test's own. It answers Read
// with a scripted value or an error, or takes calls and never answers, as a hung portal does.
class FakePortal : public QDBusVirtualObject
{
public:
    // Never still takes the call and counts it, but sends nothing back.
    enum class Answer { Value, Error, Never };

    // The bus member is initialized before the body runs, and nextName() raises the counter, so
    // the body sees the new number: the first portal gets connection fake-portal-1 and a service
    // name ending in n1.
    FakePortal(Answer answer, QVariant value = {})
        : m_answer(answer)
        , m_value(std::move(value))
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nextName()))
    {
        // Process id and counter keep names apart between test programs and between portals. The
        // letters are needed because a part of a bus name may not begin with a digit.
        m_service = u"org.vantle.test.Portal.p%1.n%2"_s.arg(QCoreApplication::applicationPid()).arg(s_count);
        // The object is registered before the name, so a caller that finds the name also finds
        // something answering. SubPath lets the object at the root answer for the portal's longer
        // path.
        ok = m_bus.isConnected() && m_bus.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath)
            && m_bus.registerService(m_service);
    }

    ~FakePortal() override
    {
        // Gives up the name first, so that no new call is directed to an object being taken down.
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    QString service() const { return m_service; }

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt that the message is dealt with; after false, Qt answers the caller
    // with an error itself.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == u"Ping"_s) {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != u"Read"_s || message.path() != kPath || message.interface() != kInterface)
            return false;
        // Counted before answering, so reads also covers calls that get an error or no answer.
        ++reads;
        const QVariantList args = message.arguments();
        // value() gives an empty variant for a missing argument, so a call with too few fails the
        // check instead of crashing.
        EXPECT_EQ(args.value(0).toString(), kNamespace);
        EXPECT_EQ(args.value(1).toString(), kKey);
        // For Never neither branch runs, and the true below keeps Qt from sending an error, so the
        // caller is left waiting.
        if (m_answer == Answer::Value)
            connection.send(message.createReply(QVariantList { m_value }));
        else if (m_answer == Answer::Error)
            connection.send(message.createErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"no"_s));
        return true;
    }

    void emitChange(const QString &key, const QVariant &value) { emitChangeFrom(m_bus, key, value); }

    // Takes the connection as a parameter so that a stranger can send exactly the same signal as
    // the portal.
    static void emitChangeFrom(QDBusConnection bus, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, u"SettingChanged"_s);
        signal << kNamespace << key << wrapped(value, 1);
        bus.send(signal);
    }

    // Once this returns, everything the portal sent before has been handled here.
    void settle()
    {
        const QDBusMessage ping = QDBusMessage::createMethodCall(m_service, kPath, kInterface, u"Ping"_s);
        // The portal lives in this same thread, so a plain blocking call would keep it from
        // answering. This mode runs the event loop while it waits.
        QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui);
        // A little more time for the preference to handle what has arrived.
        QTest::qWait(20);
    }

    bool ok = false;
    int reads = 0;

private:
    static QString nextName() { return u"fake-portal-%1"_s.arg(++s_count); }

    static inline int s_count = 0;
    Answer m_answer;
    QVariant m_value;
    QDBusConnection m_bus;
    QString m_service;
};

class MotionPreferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A value inherited from the shell would otherwise decide in place of the portal.
        qunsetenv("VANTLE_REDUCE_MOTION");
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (scripts/test starts one)";
    }
    void TearDown() override { qunsetenv("VANTLE_REDUCE_MOTION"); }
};

} // namespace

TEST_F(MotionPreferenceTest, ThePortalsAnswerIsUnwrappedToABool)
{
    // Just a real false turns reduction on. The text "false" and the number 0 are not taken as a
    // bool, and leave it off like an error does.
    const struct
    {
        const char *what;
        FakePortal::Answer answer;
        QVariant value;
        bool reduce;
    } rows[] = {
        { "animations off, wrapped twice", FakePortal::Answer::Value, wrapped(false, 2), true },
        { "animations off, wrapped once", FakePortal::Answer::Value, wrapped(false, 1), true },
        { "animations on", FakePortal::Answer::Value, wrapped(true, 2), false },
        { "a string", FakePortal::Answer::Value, wrapped(u"false"_s, 2), false },
        { "a number", FakePortal::Answer::Value, wrapped(0, 2), false },
        { "an error", FakePortal::Answer::Error, {}, false },
    };
    for (const auto &row : rows) {
        FakePortal portal(row.answer, row.value);
        ASSERT_TRUE(portal.ok);
        MotionPreference preference(portal.service(), nullptr);
        // The event loop has not run since the portal was asked, so no answer can have been
        // handled yet.
        EXPECT_FALSE(preference.reduceMotion()) << row.what << ": off until the portal answers";
        QSignalSpy changed(&preference, &MotionPreference::reduceMotionChanged);
        // Waits just where a change is due; in the other rows no signal comes and the wait would
        // use up its 5 seconds.
        if (row.reduce) {
            EXPECT_TRUE(changed.wait(5000)) << row.what;
        }
        portal.settle();
        EXPECT_EQ(portal.reads, 1) << row.what;
        EXPECT_EQ(preference.reduceMotion(), row.reduce) << row.what;
    }
}

TEST_F(MotionPreferenceTest, FollowsSettingChangedFromThePortalOnly)
{
    FakePortal portal(FakePortal::Answer::Value, wrapped(false, 2));
    ASSERT_TRUE(portal.ok);
    MotionPreference preference(portal.service(), nullptr);

    QQuickWindow window;
    auto *orb = new OrbItem(window.contentItem());
    orb->setSize(QSizeF(136, 136));
    // The orb is the context object, so the connection ends with it and the lambda cannot run on a
    // deleted orb.
    QObject::connect(&preference, &MotionPreference::reduceMotionChanged, orb,
        [&] { orb->setReduceMotion(preference.reduceMotion()); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(orb->animated());

    QSignalSpy changed(&preference, &MotionPreference::reduceMotionChanged);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(preference.reduceMotion());
    EXPECT_FALSE(orb->animated()); // the idle orb stops

    portal.emitChange(kKey, true);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(preference.reduceMotion());
    EXPECT_TRUE(orb->animated()); // and ticks again

    // Another key, and the same signal from a program that does not own the portal's name.
    portal.emitChange(u"gtk-theme"_s, false);
    // A separate connection has its own unique bus name, so its signal differs from the portal's
    // in the sender alone.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"impostor"_s);
    FakePortal::emitChangeFrom(impostor, kKey, false);
    portal.settle();
    // Messages from one sender keep their order, so once the impostor's reply is back, its earlier
    // signal has been delivered too.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        impostor.baseService(), u"/"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s));
    QTest::qWait(50);
    EXPECT_FALSE(preference.reduceMotion());
    QDBusConnection::disconnectFromBus(u"impostor"_s);

    // Shows that the preference still listens after the signals it ignored.
    portal.emitChange(kKey, false);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(preference.reduceMotion());
}

TEST_F(MotionPreferenceTest, APortalThatNeverAnswersOrIsMissingDelaysNothing)
{
    FakePortal silent(FakePortal::Answer::Never);
    ASSERT_TRUE(silent.ok);
    // One service that takes the call and stays silent, and one name that nobody owns.
    for (const QString &service : { silent.service(), u"org.vantle.test.NoPortal"_s }) {
        QElapsedTimer made;
        made.start();
        MotionPreference preference(service, nullptr);
        // Waiting for the reply inside the constructor would hold up the start; it has to return
        // at once with reduction off.
        EXPECT_LT(made.elapsed(), 1000) << service.toStdString();
        EXPECT_FALSE(preference.reduceMotion());
        QTest::qWait(200);
        EXPECT_FALSE(preference.reduceMotion());
    }
    // The read comes from the first round alone, as the second asks for a different name.
    EXPECT_EQ(silent.reads, 1);
}

TEST_F(MotionPreferenceTest, TheEnvironmentDecidesWithoutAskingThePortal)
{
    // The portal says animations off in all rows, which by itself means reduce. So "0" gives false
    // against the portal, while "yes" gives true because the portal was read.
    const struct
    {
        const char *value;
        bool reduce;
        int reads;
    } rows[] = {
        { "1", true, 0 }, { "0", false, 0 }, { "yes", true, 1 }, // not a setting: the portal decides
    };
    for (const auto &row : rows) {
        FakePortal portal(FakePortal::Answer::Value, wrapped(false, 2));
        ASSERT_TRUE(portal.ok);
        qputenv("VANTLE_REDUCE_MOTION", row.value);
        MotionPreference preference(portal.service(), nullptr);
        if (row.reads > 0) {
            QSignalSpy changed(&preference, &MotionPreference::reduceMotionChanged);
            EXPECT_TRUE(changed.wait(5000)) << row.value;
        }
        portal.settle();
        EXPECT_EQ(preference.reduceMotion(), row.reduce) << row.value;
        EXPECT_EQ(portal.reads, row.reads) << row.value;
        // A portal that says otherwise later changes nothing under the override.
        portal.emitChange(kKey, row.reduce);
        portal.settle();
        // The change sent above carries reduce as the animations value, which asks for the
        // opposite. With "1" it says animations on, and the preference stays true; with "yes" the
        // portal decides, and true becomes false.
        EXPECT_EQ(preference.reduceMotion(), row.reads > 0 ? !row.reduce : row.reduce) << row.value;
    }
}
