// test-label: qt
// test-main: own
// The `vantle` program under a flood of idle connections on its editor bridge, from another user
// and from the learner's own: an editor window still gets in while another user floods, the
// program's descriptors come back after each flood, and it ends with status zero.
#include "PrivateDisplay.h"
#include "ProgramRig.h"

#include <ConnectionFlood.h>
#include <EditorPeer.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

using namespace staterig;
using nubo::fake::EditorPeer;
using testsupport::ConnectionFlood;
using testsupport::mostDescriptorsDuring;
using testsupport::openDescriptors;

namespace {

constexpr quint16 kBridgePort = 7338;
constexpr int kFloodConnections = 1500;
constexpr int kBackAfterFlood = 20;
// The unfinished handshakes the bridge keeps and the connections it takes in one go.
constexpr int kHeldDuringFlood = 100;

TEST(ShellProgramBridgeFlood, FloodsOnTheBridgeLeaveTheProgramWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "flooding as another user needs root";
    programrig::Home home;
    home.storeKey();
    programrig::Program program;
    program.start(home);
    const pid_t pid = pid_t(program.pid());
    ASSERT_TRUE(eventually([&] { return programrig::listening(home); }, 15s));
    ASSERT_TRUE(eventually([&] { return home.backendAnsweredHealth(); }, 15s));
    const std::string token = fileContents(home.support + "/device-token").trimmed().toStdString();
    spin(500ms);
    const int before = openDescriptors(pid);

    const struct
    {
        const char *name;
        std::optional<ConnectionFlood::User> flooder;
        bool editorDuringFlood;
    } rows[] = {
        { "another user", ConnectionFlood::kNobody, true },
        { "our own user", std::nullopt, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionFlood flood;
        ASSERT_TRUE(flood.start(kBridgePort, kFloodConnections, row.flooder));
        int most = mostDescriptorsDuring(2s, pid);
        if (row.editorDuringFlood) {
            EditorPeer editor(token);
            EXPECT_TRUE(editor.connectAndAuthenticate(kBridgePort, "demo", 30s));
        }
        most = std::max(most, mostDescriptorsDuring(500ms, pid));
        EXPECT_EQ(program.process.state(), QProcess::Running);
        EXPECT_LT(most, before + kHeldDuringFlood);
        EXPECT_EQ(flood.stop(), 0);
        QElapsedTimer after;
        after.start();
        EXPECT_TRUE(eventually([&] { return openDescriptors(pid) <= before + kBackAfterFlood; }, 15s));
        std::printf("[ %s ] program descriptors before %d, at most %d during, %d after %lld ms\n", row.name,
            before, most, openDescriptors(pid), static_cast<long long>(after.elapsed()));
    }
    EditorPeer after(token);
    EXPECT_TRUE(after.connectAndAuthenticate(kBridgePort));

    program.send(SIGTERM);
    ASSERT_TRUE(program.finished(15s));
    EXPECT_TRUE(program.endedNormallyWith(0)) << program.output().toStdString();
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
