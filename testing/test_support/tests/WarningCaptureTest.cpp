// A capture keeps the warnings it is made for, from every thread, and hands everything else on to
// the handler it replaced.
#include <WarningCapture.h>

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Three categories let a message belong to the outer capture, to the nested one or to neither, so
// each route through the handlers can be told apart.
Q_LOGGING_CATEGORY(lcKept, "test.kept")
Q_LOGGING_CATEGORY(lcInner, "test.inner")
Q_LOGGING_CATEGORY(lcOther, "test.other")

namespace {

using testsupport::WarningCapture;

QStringList &seenOutside()
{
    static QStringList seen;
    return seen;
}

void outside(QtMsgType, const QMessageLogContext &, const QString &message)
{
    seenOutside() << message;
}

// The handler a test installs to fail on any warning, standing outside the captures.
class OutsideHandler
{
public:
    // The list is static and outlives a test, so it is emptied here, or lines from an earlier test
    // would count in the next.
    OutsideHandler()
        : m_previous(qInstallMessageHandler(outside))
    {
        seenOutside().clear();
    }
    ~OutsideHandler() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

TEST(WarningCapture, KeepsWhatItIsForAndHandsTheRestOn)
{
    // This must be installed before the captures: they then hand on to it, and the scopes restore
    // the handlers in reverse order.
    const OutsideHandler handler;
    {
        const WarningCapture kept("test.kept");
        {
            const WarningCapture inner("test.inner");
            qCWarning(lcKept) << "kept";
            qCWarning(lcInner) << "inner";
            qCWarning(lcOther) << "other";
            qWarning() << "plain";
            // Same category as the outer capture but not a warning, so it has to come out in the
            // outside list.
            qCCritical(lcKept) << "critical";
            EXPECT_EQ(inner.logged(), QStringList { "inner" });
        }
        qCWarning(lcInner) << "inner, after its capture";
        EXPECT_EQ(kept.logged(), QStringList { "kept" });
    }
    qCWarning(lcKept) << "kept, after every capture";
    EXPECT_EQ(seenOutside(),
        (QStringList {
            "other", "plain", "critical", "inner, after its capture", "kept, after every capture" }));
}

TEST(WarningCapture, KeepsEveryWarningOfManyThreads)
{
    constexpr int kThreads = 6;
    constexpr int kEach = 4000;
    const WarningCapture warnings("test.kept");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i)
                qCWarning(lcKept) << "from a thread";
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // Reading after the joins means that all 6 * 4000 = 24000 warnings have been logged, so one
    // lost entry fails the test.
    EXPECT_EQ(warnings.logged().size(), kThreads * kEach);
}

} // namespace
