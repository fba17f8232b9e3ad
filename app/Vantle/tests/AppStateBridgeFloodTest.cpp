// test-label: qt
// Another local program floods the editor bridge with connections that never speak, as another
// user and as the learner's own: the app keeps answering, an editor window of ours still gets in
// while another user floods, and the descriptors the flood took come back.
#include "ConsultRig.h"

#include <ConnectionFlood.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

using vantle::PhaseKind;
using namespace consultrig;

namespace {

using Answer = nubo::fake::EditorPeer::Answer;
using testsupport::ConnectionFlood;
using testsupport::mostDescriptorsDuring;
using testsupport::openDescriptors;

constexpr int kFloodConnections = 1500;
// What the app may hold above its level before: the unfinished handshakes it keeps and the
// connections taken in one go before they are looked at.
constexpr int kHeldDuringFlood = 100;
constexpr int kBackAfterFlood = 20;
constexpr auto kFloodSettles = 2s;
// The soft descriptor limit of a desktop session, which the flood alone would exceed.
constexpr rlim_t kDesktopLimit = 1024;

// Puts the process's soft descriptor limit at `soft` for the scope (never above the hard one).
class ScopedDescriptorLimit
{
public:
    explicit ScopedDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(soft, m_saved.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved {};
};

// Answers the context request with a file; every other request stays unanswered.
Answer contextAnswer(const Json &request)
{
    if (request.value("type", "") != "get_editor_context")
        return {};
    Json reply = { { "type", "editor_context" }, { "request_id", request["request_id"] },
        { "context",
            { { "file_path", "src/a.py" }, { "language_id", "python" }, { "content", "x = 1\n" } } } };
    return Answer { reply, 0ms, std::nullopt };
}

struct Row
{
    const char *name;
    std::optional<ConnectionFlood::User> flooder;
    bool editorDuringFlood; // another user's flood must leave room for our editor
};

TEST(AppStateBridgeFlood, TheAppAnswersThroughAFloodAndGetsItsDescriptorsBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "flooding as another user needs root";
    const Row rows[] = {
        { "another user", ConnectionFlood::kNobody, true },
        { "our own user", std::nullopt, false },
    };
    // The flooding child raises its own limit; the app keeps the one it would have on a desktop.
    const ScopedDescriptorLimit desktop(kDesktopLimit);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Consult c;
        ASSERT_TRUE(c.boot(Json::object(), false));
        spin(200ms);
        const int before = openDescriptors();

        ConnectionFlood flood;
        ASSERT_TRUE(flood.start(c.portUsed, kFloodConnections, row.flooder));
        int most = std::max(before, mostDescriptorsDuring(kFloodSettles));

        if (row.editorDuringFlood) {
            c.peer = std::make_unique<nubo::fake::EditorPeer>(c.token().toStdString());
            c.peer->setScript(contextAnswer);
            EXPECT_TRUE(c.peer->connectAndAuthenticate(c.portUsed, "demo", 30s));
            EXPECT_TRUE(eventually([&] { return c.state->editorWindows() == 1; }, 30s));
        }
        QElapsedTimer asked;
        asked.start();
        runTask(c.state->sendTyped(QStringLiteral("why?")));
        const qint64 answerMs = asked.elapsed();
        EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking) << c.state->phaseMessage().toStdString();
        ASSERT_EQ(c.seams->spoken.size(), 1u);
        EXPECT_EQ(c.seams->spoken[0].text, QStringLiteral("Here is a hint."));
        if (row.editorDuringFlood) {
            EXPECT_EQ(c.peer->receivedOfType("get_editor_context").size(), 1u);
            const auto turns = c.requests("turns");
            ASSERT_EQ(turns.size(), 1u);
            EXPECT_EQ(bodyOf(turns[0])["editor_context"]["content"], "x = 1\n");
        }
        most = std::max(most, mostDescriptorsDuring(500ms));
        EXPECT_EQ(flood.stop(), 0);
        EXPECT_LT(most, before + kHeldDuringFlood);

        QElapsedTimer after;
        after.start();
        EXPECT_TRUE(eventually([&] { return openDescriptors() <= before + kBackAfterFlood; }, 15s));
        const qint64 backMs = after.elapsed();
        const int settled = openDescriptors();
        std::printf(
            "[ %s ] descriptors before %d, at most %d during, %d after %lld ms; answered in %lld ms\n",
            row.name, before, most, settled, static_cast<long long>(backMs),
            static_cast<long long>(answerMs));

        // The bridge still takes a window once the flood is over.
        if (!row.editorDuringFlood) {
            EXPECT_TRUE(c.connectPeer());
        }
        c.state->shutdown();
    }
}

} // namespace
