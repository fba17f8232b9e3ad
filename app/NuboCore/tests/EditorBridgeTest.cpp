// test-label: qt
#include <NuboCore/BridgeLookups.h>
#include <NuboCore/EditorBridge.h>
#include <NuboCore/SocketDiagnostics.h>

#include <ConnectionFlood.h>
#include <EditorPeer.h>
#include <RawClient.h>
#include <RunTask.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace nubo;
using namespace std::chrono_literals;
using fake::EditorPeer;
using fake::RawClient;
using Json = nlohmann::json;

// The bridge and the test windows are built with the same token, so a handshake here fails only
// through what a test sends or leaves out.
const std::string kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Runs each test against a live bridge that listens on a port picked by the system. The bridge
// works on its own thread, while its callbacks arrive on the test's thread as the event loop runs.
// They are written to events as text, so a test can compare content and order in one step, but
// only after settle or another wait has let them in.
class EditorBridgeTest : public ::testing::Test
{
protected:
    // SetUp has already called this once. A test that calls it again gets a new bridge and port,
    // and the earlier bridge is destroyed by the assignment. Windows must therefore be connected
    // after the second call.
    void startBridge(std::chrono::milliseconds deadline = 600ms, const EditorBridge::PeerOwner &owner = {})
    {
        bridge = std::make_unique<EditorBridge>(kToken, 0, deadline);
        // An empty owner leaves the bridge's own lookup in place. This and the callbacks are set
        // before start, so they are there for the first connection.
        if (owner)
            bridge->peerOwner = owner;
        bridge->onPeerCountChanged
            = [this](int count) { events.push_back("count " + std::to_string(count)); };
        // With no name the text ends in a space, as in "workspace no ", and the expected strings
        // in the tests keep that space.
        bridge->onWorkspaceChanged = [this](bool granted, const QString &name) {
            events.push_back(std::string("workspace ") + (granted ? "yes " : "no ") + name.toStdString());
        };
        // waitFor runs the event loop until the coroutine has finished, so the test can stay an
        // ordinary function.
        auto result = QCoro::waitFor(bridge->start());
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        port = result.port;
        ASSERT_NE(port, 0);
    }
    void SetUp() override { startBridge(); }

    // Returns a window that has finished the handshake. The check is an EXPECT because ASSERT
    // needs a function that returns void; after a failure the caller still gets a peer, but one
    // that is not ready.
    std::unique_ptr<EditorPeer> readyPeer(const std::string &workspace = "demo")
    {
        auto peer = std::make_unique<EditorPeer>(kToken);
        EXPECT_TRUE(peer->connectAndAuthenticate(port, workspace));
        return peer;
    }
    // Lets queued work on the bridge thread and the callbacks on this one run.
    void settle(std::chrono::milliseconds time = 100ms) { QTest::qWait(static_cast<int>(time.count())); }

    std::unique_ptr<EditorBridge> bridge;
    quint16 port = 0;
    std::vector<std::string> events;
};

// The id comes back in the result, so giving each lookup its own id shows which request an answer
// belongs to.
wire::ToolRequest lookup(const std::string &id, std::optional<std::string> path = "src/a.py")
{
    return { id, "read_file", std::move(path), std::nullopt, std::nullopt };
}

// Only the kind and the file matter to these tests; the other values are fixed fillers.
wire::EditorAction action(const std::string &kind, const std::string &file)
{
    return { kind, file, { 3, 4 }, "here", std::nullopt, std::nullopt };
}

// --- listener and upgrade --------------------------------------------------------------------

TEST_F(EditorBridgeTest, BusyPortIsAStartError)
{
    // Port 0 lets the system choose a free port, which the holder then keeps while the second
    // bridge asks for exactly that number. The failure is returned in the result, not thrown.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    EditorBridge second(kToken, holder.serverPort());
    auto result = QCoro::waitFor(second.start());
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.addressInUse);
}

TEST_F(EditorBridgeTest, UpgradeWithOriginIsRefusedWithoutItAccepted)
{
    // Browsers send Origin with a WebSocket upgrade. The presence of the header decides, not its
    // value: a page address, "null" and an empty value are refused alike, and the name may be in
    // lower case.
    for (const char *header : { "Origin: http://page.example\r\n", "origin: null\r\n", "Origin:\r\n" }) {
        RawClient client;
        ASSERT_TRUE(client.connectTo(port));
        client.send(RawClient::upgradeRequest(header));
        EXPECT_EQ(client.statusLine(), "HTTP/1.1 403 Forbidden") << header;
        EXPECT_TRUE(client.waitForClosed()) << header;
    }
    RawClient plain;
    ASSERT_TRUE(plain.connectTo(port));
    // Offers a subprotocol without an Origin. The upgrade must succeed, and the answer must not
    // name a protocol the bridge did not agree to.
    plain.send(RawClient::upgradeRequest("Sec-WebSocket-Protocol: chat\r\n"));
    const QByteArray answer = plain.waitForData(12);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.toStdString();
    // Asks for one byte more than has arrived, so headers that come in a later piece get up to 200
    // ms to be included in the check below.
    plain.waitForData(static_cast<std::size_t>(answer.size()) + 1, 200ms);
    EXPECT_FALSE(QString::fromLatin1(plain.waitForData(1, 0ms))
                     .contains("Sec-WebSocket-Protocol", Qt::CaseInsensitive));
    settle();
    // A finished upgrade is not yet a window: without the hello and auth steps neither the count
    // nor the workspace is reported.
    EXPECT_TRUE(events.empty());
}

TEST_F(EditorBridgeTest, StalledAndOversizedUpgradesAreClosed)
{
    RawClient stalled;
    ASSERT_TRUE(stalled.connectTo(port));
    // The blank line that ends the headers is left out, so the request stays unfinished until the
    // fixture's 600 ms deadline closes it.
    stalled.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(stalled.waitForClosed(2s));

    RawClient large;
    ASSERT_TRUE(large.connectTo(port));
    // This request has no closing blank line either. The 431 status below shows that its size
    // ended it and not the deadline.
    large.send("GET / HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'p'));
    EXPECT_TRUE(large.waitForClosed(2s));
    EXPECT_TRUE(large.waitForData(1, 0ms).startsWith("HTTP/1.1 431"));
}

// A program that opens connections and never speaks holds at most 32 of them; the window that
// finished its handshake is not among those counted, and a new one still gets in.
TEST_F(EditorBridgeTest, OnlyTheNewest32UnfinishedConnectionsStayOpen)
{
    // With a deadline of 20 s, the closes seen within the next few seconds can come only from the
    // limit on unfinished connections.
    startBridge(20s);
    auto ready = readyPeer();
    constexpr int kOpened = 40;
    constexpr int kKept = 32;
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < kOpened; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        // One after another, so the bridge takes them in this order.
        ASSERT_TRUE(silent.back()->connectTo(port));
    }
    // 40 opened less 32 kept leaves 8, so connections 0 to 7 are closed and 8 to 39 stay.
    for (int i = 0; i < kOpened - kKept; ++i)
        EXPECT_TRUE(silent[i]->waitForClosed(2s)) << "connection " << i;
    // Gives a wrong extra close time to arrive before the remaining connections are checked.
    settle(300ms);
    for (int i = kOpened - kKept; i < kOpened; ++i)
        EXPECT_FALSE(silent[i]->isClosed()) << "connection " << i;
    EXPECT_TRUE(ready->isOpen());

    // While it shakes hands this window is itself unfinished, the 33rd, so silent connection 8 is
    // dropped for it. The finished window is older than all of them and still stays.
    auto late = readyPeer();
    EXPECT_TRUE(late->isOpen());
    EXPECT_TRUE(silent[kOpened - kKept]->waitForClosed(2s)) << "the oldest made room";
    EXPECT_TRUE(ready->isOpen());
}

// Another user's connections are closed as they come, long before the handshake deadline: a flood
// of fewer than the 32 unfinished connections the bridge keeps of our own user's never holds the
// app's descriptors, and our own window still gets in during it. As root the flood runs as another
// user; as any user the owner lookup names the flood's address another user's.
TEST_F(EditorBridgeTest, AnotherUsersConnectionsAreClosedAtOnce)
{
    using testsupport::ConnectionFlood;
    constexpr int kFlood = 20;
    // Names a different user for the second loopback address only. Other connections go to the
    // real lookup, so the test's own window is still recognised as ours.
    const EditorBridge::PeerOwner foreignSecondLoopback
        = [](quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort) -> std::optional<uid_t> {
        if (address == ConnectionFlood::kSecondLoopback)
            return ::geteuid() + 1;
        return SocketDiagnostics::tcp4Owner(address, port, peerAddress, peerPort);
    };
    const struct
    {
        const char *name;
        std::optional<ConnectionFlood::User> as;
        quint32 from;
        // Empty in the first row, which makes startBridge keep the bridge's own lookup and so
        // tests the kernel's real answer.
        EditorBridge::PeerOwner lookup;
    } rows[] = {
        { "another user as the kernel knows it", ConnectionFlood::kNobody, INADDR_LOOPBACK, {} },
        { "another user as the owner lookup tells it", std::nullopt, ConnectionFlood::kSecondLoopback,
            foreignSecondLoopback },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Only root can switch to another user. The row is passed over with a note, and the loop
        // goes on so that the second row still runs.
        if (row.as && ::geteuid() != 0) {
            std::printf("[ skipped  ] %s: connecting as another user needs root\n", row.name);
            continue;
        }
        // Neither the 20 s deadline nor the limit of 32 can explain a close here: the wait below
        // ends after 5 s and the flood has 20 connections.
        startBridge(20s, row.lookup);
        ConnectionFlood flood;
        ASSERT_TRUE(flood.start(port, kFlood, row.as, row.from));
        EXPECT_TRUE(QTest::qWaitFor([&] { return flood.everyConnectionEnded(); }, 5000))
            << "a connection of the other user's was kept";
        auto peer = readyPeer();
        EXPECT_TRUE(peer->isOpen());
        EXPECT_EQ(flood.stop(), 0);
    }
}

// Kept outside the test because the counting function has no captures, and atomic because the
// bridge does not work on the test's thread.
std::atomic<int> g_tableReads { 0 };

// Counts the read and then does the real one, so the bridge gets the same data as without the
// counter.
QByteArray countedTableRead(const QString &path)
{
    ++g_tableReads;
    return SocketDiagnostics::readProcTable(path);
}

// `count` connections to `port` from this process, each reset (not closed) as soon as it is made:
// a peer that is gone before its owner is asked. The number that could be made.
int connectAndReset(quint16 port, int count)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // The connect succeeds once the kernel has completed it, even if the bridge has not
        // accepted it yet. That is how the peer can be gone before the bridge looks at it.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            // Linger switched on with a time of zero makes close send a reset at once instead of
            // the usual orderly shutdown.
            const linger reset { 1, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ++made;
        }
        ::close(fd);
    }
    // Failed attempts are left out of the number, so the caller can tell whether the whole flood
    // really took place.
    return made;
}

// Our own user's connections that are gone by the time their owner is asked are closed on the
// kernel's word; the whole socket table is not read for each, and a window still gets in.
TEST_F(EditorBridgeTest, AFloodOfResetConnectionsLeavesTheSocketTableUnreadAndAWindowGetsIn)
{
    // The counter is global and keeps its value between tests or repeated runs, so it is cleared
    // before the counting function is installed.
    g_tableReads = 0;
    // The direct query stays the real one and only the table read is wrapped. The call returns the
    // earlier pair, which is needed for putting it back.
    const SocketDiagnostics::OwnerWays before
        = SocketDiagnostics::setOwnerWays({ &SocketDiagnostics::query, &countedTableRead });
    // A scope guard: shared_ptr calls its deleter even for a null pointer, which unique_ptr would
    // not do. The earlier lookups are thus put back on every way out of the test.
    const std::shared_ptr<void> restore(nullptr, [&](void *) { SocketDiagnostics::setOwnerWays(before); });
    // From several threads at once: one connection after another is slow on a loaded machine.
    constexpr int kThreads = 8;
    // Shared by 8 threads, this makes 250 connections each. The total must divide evenly, or the
    // check of made against kFlood would fail.
    constexpr int kFlood = 2000;
    std::atomic<int> made { 0 };
    std::vector<std::thread> flood;
    for (int i = 0; i < kThreads; ++i)
        flood.emplace_back([&] { made += connectAndReset(port, kFlood / kThreads); });

    // The window connects and answers while the threads are still running. Up to the joins only
    // EXPECT is used here, because leaving the function with a thread not joined would end the
    // whole process.
    auto peer = readyPeer();
    peer->setScript(EditorPeer::replyWith({ { "reason", "no_file" } }));
    const EditorReply reply = runTask(bridge->requestEditorContext(5s));
    EXPECT_EQ(reply.outcome, EditorReply::Outcome::Answered);
    EXPECT_EQ(peer->receivedOfType("get_editor_context").size(), 1u);
    for (std::thread &thread : flood)
        thread.join();
    // Read only after all threads are joined, so the sum is final. A smaller number would mean
    // that the flood was weaker than the test claims.
    EXPECT_EQ(made, kFlood);
    settle(300ms);
    EXPECT_TRUE(peer->isOpen());
    std::cout << "socket table reads during the flood: " << g_tableReads << std::endl;
    // A few reads are allowed, but one for each connection would give about 2000.
    EXPECT_LE(g_tableReads, 5) << "of " << kFlood << " connections";
}

// --- handshake -------------------------------------------------------------------------------

TEST_F(EditorBridgeTest, HandshakeCompletesAndWelcomeProvesTheApp)
{
    // The order is hello from the window, welcome with the bridge's nonce and proof, auth with the
    // window's proof, then ready. Both sides show that they know the token without sending it.
    EditorPeer peer(kToken);
    ASSERT_TRUE(peer.connectAndAuthenticate(port, "my project"));
    EXPECT_TRUE(peer.welcomeProofValid());
    auto welcome = peer.receivedOfType("welcome").at(0);
    const std::string nonce = welcome["nonce"];
    EXPECT_EQ(nonce.size(), 64u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
    settle();
    // The name given while connecting does not count as a workspace report, so access is "no" and
    // the name is empty.
    EXPECT_EQ(events, (std::vector<std::string> { "count 1", "workspace no " }));
}

TEST_F(EditorBridgeTest, BadHellosCloseTheConnection)
{
    // A nonce of 32 characters is long enough, so apart from the two nonce rows, the nonce is not
    // what gets a row refused.
    const std::string ok(32, 'n');
    struct Row
    {
        const char *name;
        Json hello;
    } rows[] = {
        { "protocol 2", { { "type", "hello" }, { "protocol", 2 }, { "nonce", ok } } },
        { "protocol \"1\"", { { "type", "hello" }, { "protocol", "1" }, { "nonce", ok } } },
        { "protocol true", { { "type", "hello" }, { "protocol", true }, { "nonce", ok } } },
        { "no protocol", { { "type", "hello" }, { "nonce", ok } } },
        { "no type", { { "protocol", 1 }, { "nonce", ok } } },
        { "nonce 31", { { "type", "hello" }, { "protocol", 1 }, { "nonce", std::string(31, 'n') } } },
        { "nonce 129", { { "type", "hello" }, { "protocol", 1 }, { "nonce", std::string(129, 'n') } } },
        { "focus first", { { "type", "focus" }, { "focused", true } } },
    };
    // All connections are opened and greeted before the first wait, so the rows run side by side
    // and not one after another.
    std::vector<std::unique_ptr<EditorPeer>> peers;
    for (const auto &row : rows) {
        peers.push_back(std::make_unique<EditorPeer>(kToken));
        ASSERT_TRUE(peers.back()->open(port)) << row.name;
        peers.back()->sendJson(row.hello);
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // The wait of 500 ms is shorter than the 600 ms deadline, so that a close is put down to
        // the bad hello and not to the timer.
        EXPECT_TRUE(peers[i]->waitForClosed(500ms)) << rows[i].name;
        EXPECT_TRUE(peers[i]->receivedOfType("welcome").empty()) << rows[i].name;
    }
}

TEST_F(EditorBridgeTest, MultiByteNonceOf32CharactersPasses)
{
    EditorPeer peer(kToken);
    ASSERT_TRUE(peer.open(port));
    // Adds up to 32 characters as a reader sees them, 64 scalars and 96 bytes.
    std::string nonce;
    for (int i = 0; i < 32; ++i)
        nonce += "e\xCC\x81"; // two scalars, one character
    peer.sendHello(nonce);
    ASSERT_TRUE(peer.waitFor("welcome"));
    EXPECT_TRUE(peer.welcomeProofValid());
}

TEST_F(EditorBridgeTest, WrongProofsCloseTheConnection)
{
    // The five variants are one changed digit, upper-case letters, an empty proof, a number in
    // place of text, and a second hello where auth belongs.
    for (int variant = 0; variant < 5; ++variant) {
        EditorPeer peer(kToken);
        ASSERT_TRUE(peer.open(port));
        peer.sendHello(std::string(40, 'h'));
        ASSERT_TRUE(peer.waitFor("welcome"));
        std::string proof = peer.expectedAuthProof();
        // Picks a digit that surely differs: an 'a' becomes 'b' and anything else becomes 'a'.
        if (variant == 0)
            proof[0] = proof[0] == 'a' ? 'b' : 'a';
        // toupper is defined only for values of unsigned char and EOF, hence the cast before the
        // call.
        if (variant == 1)
            for (char &c : proof)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (variant == 2)
            proof.clear();
        if (variant == 3)
            peer.sendJson({ { "type", "auth" }, { "proof", 42 } });
        else if (variant == 4)
            peer.sendHello(std::string(40, 'h')); // a second hello instead of auth
        else
            peer.sendAuth(proof);
        EXPECT_TRUE(peer.waitForClosed(500ms)) << variant;
        EXPECT_TRUE(peer.receivedOfType("ready").empty()) << variant;
    }
    settle();
    // A window that fails its proof is not counted, so neither its arrival nor its departure is
    // reported.
    EXPECT_TRUE(events.empty());
}

TEST_F(EditorBridgeTest, AfterReadyHandshakeMessagesAndJunkAreIgnored)
{
    auto peer = readyPeer();
    peer->sendHello(std::string(40, 'x'));
    peer->sendAuth("whatever");
    peer->sendText("[1,2]");
    peer->sendText("{not json");
    peer->sendText("");
    // The text is valid JSON but comes in a binary frame, so it belongs to the junk.
    peer->sendBinary(QByteArray("{\"type\":\"focus\",\"focused\":true}"));
    // The one useful message in the series. The access it grants is checked at the end, which
    // shows that the connection is still being read after the junk before it.
    peer->sendJson({ { "type", "workspace" }, { "granted", true }, { "name", "alpha" } });
    peer->sendJson({ { "type", "editor_context" }, { "request_id", "UNKNOWN" } });
    peer->sendJson({ { "type", "edit_result" }, { "request_id", 17 } });
    settle(200ms);
    EXPECT_TRUE(peer->isOpen());
    // The hello sent after ready was not answered with another welcome.
    EXPECT_TRUE(peer->receivedOfType("welcome").size() == 1);
    EXPECT_TRUE(QCoro::waitFor(bridge->workspaceAccessGranted()));
}

TEST_F(EditorBridgeTest, OversizedMessageClosesTheConnection)
{
    auto peer = readyPeer();
    std::string text = R"({"type":"x","p":")";
    // Fills the message to one byte over 1 MiB. The opening part has 17 bytes and the closing
    // quote and brace 2, so the padding is 1048577 - 17 - 2 = 1048558 bytes.
    text += std::string(1048577 - text.size() - 2, 'a') + "\"}";
    ASSERT_EQ(text.size(), 1048577u);
    const QString big = QString::fromStdString(text);
    peer->sendText(big);
    EXPECT_TRUE(peer->waitForClosed(2s));
    settle();
    // When the last window goes, the count is reported first and the workspace second, so the
    // workspace line is the last entry.
    EXPECT_EQ(events.back(), "workspace no ");
    EXPECT_EQ(events.at(events.size() - 2), "count 0");
}

TEST_F(EditorBridgeTest, MessageOfExactlyTheLimitIsAccepted)
{
    auto peer = readyPeer();
    std::string text = R"({"type":"workspace","granted":true,"name":"n","pad":")";
    // One byte less than in the test above. Everything is ASCII, so characters and bytes are the
    // same number.
    text += std::string(1048576 - text.size() - 2, 'a') + "\"}";
    ASSERT_EQ(text.size(), 1048576u);
    peer->sendText(QString::fromStdString(text));
    // Polls until the granted flag is set. This proves that the message was read and acted on,
    // which an open connection alone would not.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QCoro::waitFor(bridge->workspaceAccessGranted()); }, 2000));
    EXPECT_TRUE(peer->isOpen());
}

// The real deadline: hello and silence is closed at 5 s; auth at 4 s stays.
TEST(EditorBridgeDeadline, RealFiveSecondDeadline)
{
    // No deadline is passed, so the bridge's default applies. This test does without the fixture
    // because that one sets 600 ms.
    EditorBridge bridge(kToken, 0);
    auto result = QCoro::waitFor(bridge.start());
    ASSERT_TRUE(result.ok());
    EditorPeer silent(kToken), slow(kToken);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(silent.open(result.port));
    ASSERT_TRUE(slow.open(result.port));
    silent.sendHello(std::string(40, 's'));
    slow.sendHello(std::string(40, 'l'));
    ASSERT_TRUE(slow.waitFor("welcome"));
    // Subtracts the time already used, so auth goes out about 4 s after the clock started however
    // long the two handshakes took.
    QTest::qWait(4000 - static_cast<int>(clock.elapsed()));
    EXPECT_TRUE(silent.isOpen());
    slow.sendAuth(slow.expectedAuthProof());
    ASSERT_TRUE(slow.waitFor("ready"));
    EXPECT_TRUE(silent.waitForClosed(2000ms));
    // The limits leave 100 ms for a timer that fires slightly early and a second for a slow
    // machine.
    EXPECT_GE(clock.elapsed(), 4900);
    EXPECT_LT(clock.elapsed(), 6000);
    // Moves past the point where the slow window's own 5 s would have run out, to show that
    // reaching ready ends its deadline.
    QTest::qWait(500);
    EXPECT_TRUE(slow.isOpen());
}

// With every bridge message turned on, a handshake, a refused proof and a lookup leave no line
// that carries the token, a nonce, a proof or a message body.
TEST_F(EditorBridgeTest, LogsCarryNoTokenNonceProofOrBody)
{
    // A message handler is a plain function pointer, so the lambda can capture nothing and reaches
    // these only because they are static. The mutex is needed because the bridge thread writes
    // messages too.
    static QMutex mutex;
    static std::vector<std::string> lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("vantle.editor-bridge*=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              QMutexLocker lock(&mutex);
              lines.push_back(message.toStdString());
          });

    const std::string nonce = "peer-nonce-" + std::string(40, 'k');
    EditorPeer peer(kToken);
    ASSERT_TRUE(peer.open(port));
    peer.sendHello(nonce);
    auto welcome = peer.waitFor("welcome");
    ASSERT_TRUE(welcome);
    // Kept in a variable so that the same text can be searched for in the log afterwards.
    const std::string authProof = peer.expectedAuthProof();
    peer.sendAuth(authProof);
    ASSERT_TRUE(peer.waitFor("ready"));
    peer.setScript(EditorPeer::replyWith({ { "content", "body-of-the-file" } }));
    EXPECT_EQ(QCoro::waitFor(bridge->runTool(lookup("t1"), 2s)).content, "body-of-the-file");

    EditorPeer wrong(kToken);
    ASSERT_TRUE(wrong.open(port));
    wrong.sendHello(nonce);
    ASSERT_TRUE(wrong.waitFor("welcome"));
    const std::string wrongProof(64, 'f');
    wrong.sendAuth(wrongProof);
    EXPECT_TRUE(wrong.waitForClosed());
    settle();

    // The earlier handler is put back before the lines are examined, so nothing more is collected
    // from then on; an empty rule text then drops the filter set above.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker lock(&mutex);
    // Without this check the search below would also pass if nothing had been logged at all.
    EXPECT_FALSE(lines.empty()); // the bridge did write connection events
    // Covers the values of both directions: the shared token, both nonces, the bridge's proof, the
    // right and the wrong proof of the windows, and the content of a reply.
    for (const std::string &secret :
        { kToken, nonce, (*welcome)["nonce"].get<std::string>(), (*welcome)["proof"].get<std::string>(),
            authProof, wrongProof, std::string("body-of-the-file") }) {
        for (const std::string &line : lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// --- peers and focus -------------------------------------------------------------------------

TEST_F(EditorBridgeTest, FocusOrderAndWorkspaceReports)
{
    auto first = readyPeer("one");
    // The newest window becomes the active one, so "two" is now in front and its values are the
    // ones reported.
    auto second = readyPeer("two");
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "count 1", "workspace no ", "count 2", "workspace no " }));
    events.clear();

    first->reportWorkspace(true, "alpha");
    settle();
    // The background window's report repeats the active window's values.
    EXPECT_EQ(events, (std::vector<std::string> { "workspace no " }));
    events.clear();

    // Gaining focus moves the first window to the front, and the bridge reports the access and
    // name it had stored for it.
    first->focus(true);
    settle();
    EXPECT_EQ(events, (std::vector<std::string> { "workspace yes alpha" }));
    events.clear();

    // Losing focus changes nothing: the first window stays the active one, so nothing is reported.
    second->focus(false);
    first->focus(false);
    settle();
    EXPECT_TRUE(events.empty());

    second->reportWorkspace(true, "beta");
    second->focus(true);
    settle();
    events.clear();
    // The request goes to the active window alone, which is the second since its focus message.
    bridge->setWorkspaceAccess(false);
    ASSERT_TRUE(second->waitFor("set_workspace_access"));
    EXPECT_TRUE(first->receivedOfType("set_workspace_access").empty());
    // The flag changes only when the window reports it.
    EXPECT_TRUE(QCoro::waitFor(bridge->workspaceAccessGranted()));

    // This window leaves before auth. It was not counted, so its going must not be reported as a
    // change.
    EditorPeer stranger(kToken);
    ASSERT_TRUE(stranger.open(port));
    stranger.sendHello(std::string(40, 'q'));
    ASSERT_TRUE(stranger.waitFor("welcome"));
    stranger.sendJson({ { "type", "bye" } });
    ASSERT_TRUE(stranger.waitForClosed());
    settle();
    EXPECT_TRUE(events.empty());

    // The next window in focus order takes over with the values it reported earlier. The count
    // drops to 1 and the first window's "alpha" is reported again.
    second.reset(); // the active window closes
    settle(200ms);
    EXPECT_EQ(events, (std::vector<std::string> { "count 1", "workspace yes alpha" }));
    events.clear();
    first.reset();
    settle(200ms);
    EXPECT_EQ(events, (std::vector<std::string> { "count 0", "workspace no " }));
}

TEST_F(EditorBridgeTest, LanguageIsStoredAndBroadcastInFocusOrder)
{
    // Set while no window is connected, so the tag has to be stored and handed to each window once
    // it is ready.
    bridge->setLanguage("es-ES");
    auto first = readyPeer();
    auto language = first->waitFor("language");
    ASSERT_TRUE(language);
    EXPECT_EQ((*language)["tag"], "es-ES");
    // welcome, ready, then the stored tag
    ASSERT_GE(first->received().size(), 3u);
    EXPECT_EQ(first->received()[1]["type"], "ready");
    EXPECT_EQ(first->received()[2]["type"], "language");

    auto second = readyPeer();
    // Takes the stored tag out of the way, so the wait in the loop below finds the new one.
    ASSERT_TRUE(second->waitFor("language"));
    bridge->setLanguage("pt-BR");
    bridge->clear();
    // Unlike the workspace request, a language change and a clear go to every ready window, not
    // just to the active one.
    for (auto *peer : { first.get(), second.get() }) {
        auto tag = peer->waitFor("language");
        ASSERT_TRUE(tag);
        EXPECT_EQ((*tag)["tag"], "pt-BR");
        EXPECT_TRUE(peer->waitFor("clear_actions"));
    }
}

// --- requests --------------------------------------------------------------------------------

TEST_F(EditorBridgeTest, WithoutAWindowRequestsEndAtOnce)
{
    // Each call has a timeout of 5 s, so finishing all of them within one second shows that none
    // waited for it.
    QElapsedTimer clock;
    clock.start();
    // With no window the reply is none(), which is a different value from the noAnswer() given
    // after silence.
    EXPECT_EQ(QCoro::waitFor(bridge->requestEditorContext(5s)), EditorReply::none());
    auto result = QCoro::waitFor(bridge->runTool(lookup("t1"), 5s));
    EXPECT_EQ(result, (wire::ToolResult { "t1", "The editor did not answer the lookup.", true }));
    EXPECT_EQ(QCoro::waitFor(bridge->applyEdit(action("propose_edit", "a.py"), 5s)),
        (EditResult { false, "The editor did not answer." }));
    EXPECT_EQ(QCoro::waitFor(bridge->openFile(action("open_file", "a.py"), 5s)), OpenResult {});
    EXPECT_FALSE(QCoro::waitFor(bridge->workspaceAccessGranted()));
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(EditorBridgeTest, ContextRequestCarriesAnUpperCaseUuidAndResumesOnTheCallersThread)
{
    auto peer = readyPeer();
    const Json context = { { "filePath", "src/a.py" }, { "languageId", "python" },
        { "content", "print(1)\n" }, { "selection", { { "start_line", 1 }, { "end_line", 1 } } } };
    peer->setScript(EditorPeer::replyWith({ { "context", context }, { "reason", "secrets_file" } }));
    QThread *resumedOn = nullptr;
    // The captures live in the lambda object and not in the coroutine, so the lambda is held in a
    // variable until the coroutine has finished.
    auto task = [&]() -> QCoro::Task<EditorReply> {
        auto reply = co_await bridge->requestEditorContext(2s);
        resumedOn = QThread::currentThread();
        co_return reply;
    };
    EditorReply reply = QCoro::waitFor(task());
    EXPECT_EQ(resumedOn, QThread::currentThread());
    ASSERT_TRUE(reply.context);
    EXPECT_EQ(reply.context->content, "print(1)\n");
    // The reason alone marks the reply as sensitive, even though it also carries a context.
    EXPECT_TRUE(reply.isSensitive());

    // The id is read from what the window received, so this checks the form actually sent:
    // upper-case digits and no braces.
    auto request = peer->receivedOfType("get_editor_context").at(0);
    const QString id = QString::fromStdString(request["request_id"].get<std::string>());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
}

// A caller on a thread of its own is resumed there, never on the bridge's thread.
TEST_F(EditorBridgeTest, CallerOnAnotherThreadIsResumedOnIt)
{
    auto peer = readyPeer();
    peer->setScript(EditorPeer::replyWith({ { "content", "from the editor" } }));
    QThread caller;
    caller.start();
    QObject context;
    // Work invoked on this object runs on the caller thread, which gives the coroutine a thread
    // with an event loop to come back to.
    context.moveToThread(&caller);
    std::atomic<QThread *> resumedOn = nullptr;
    std::atomic<bool> done = false;
    std::optional<wire::ToolResult> result;
    auto body = [&]() -> QCoro::Task<> {
        result = co_await bridge->runTool(lookup("t"), 2s);
        resumedOn = QThread::currentThread();
        done = true;
    };
    std::optional<QCoro::Task<>> task;
    // Starts the coroutine on the caller thread and returns once it has reached its first wait.
    // The blocking kind is possible only because the two threads differ; on a single one it would
    // lock up.
    QMetaObject::invokeMethod(
        &context, [&] { task.emplace(body()); }, Qt::BlockingQueuedConnection);
    // done is written last, so once it reads true the result and the thread pointer are complete
    // and can be read here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 3000));
    EXPECT_EQ(resumedOn.load(), &caller);
    EXPECT_EQ(result->content, "from the editor");
    // The task is destroyed on the thread it ran on, and that must happen before the thread's
    // event loop is stopped.
    QMetaObject::invokeMethod(
        &context, [&] { task.reset(); }, Qt::BlockingQueuedConnection);
    // A QThread must have ended before its object is destroyed, so the test waits for it.
    caller.quit();
    caller.wait();
}

TEST_F(EditorBridgeTest, RepliesOfEveryKind)
{
    auto peer = readyPeer();
    peer->setScript(EditorPeer::replyWith({ { "content", "file text" } }));
    EXPECT_EQ(
        QCoro::waitFor(bridge->runTool(lookup("t1"), 2s)), (wire::ToolResult { "t1", "file text", false }));
    auto sent = peer->receivedOfType("workspace_request").at(0);
    // The comparison is exact, so fields without a value must be left out of the message and not
    // sent as null.
    EXPECT_EQ(sent["tool"], (Json { { "id", "t1" }, { "name", "read_file" }, { "path", "src/a.py" } }));

    // A content that is not text turns into an error result and not into an empty success.
    peer->setScript(EditorPeer::replyWith({ { "content", 12 } }));
    EXPECT_TRUE(QCoro::waitFor(bridge->runTool(lookup("t2"), 2s)).isError);

    peer->setScript(EditorPeer::replyWith({ { "applied", true } }));
    EXPECT_EQ(QCoro::waitFor(bridge->applyEdit(action("propose_edit", "a.py"), 2s)),
        (EditResult { true, std::nullopt }));
    peer->setScript(EditorPeer::replyWith({ { "opened", true }, { "path", "a.py" } }));
    EXPECT_EQ(
        QCoro::waitFor(bridge->openFile(action("open_file", "a.py"), 2s)), (OpenResult { true, "a.py" }));

    // A reply of another type with the right id still ends the request.
    peer->setScript(EditorPeer::rawReply([](const Json &request) {
        // The type belongs to an edit, but the id is that of the context request. The id alone
        // decides which request is ended, and the reason is still read.
        return Json { { "type", "edit_result" }, { "request_id", request["request_id"] },
            { "reason", "busy" } };
    }));
    auto reply = QCoro::waitFor(bridge->requestEditorContext(2s));
    EXPECT_FALSE(reply.context);
    EXPECT_EQ(reply.reason, "busy");
    EXPECT_EQ(reply.outcome, EditorReply::Outcome::Answered);
}

// The consultation withholds the screenshot from a window that was asked and stayed silent, so the
// reply must tell that apart from no window and from an answer that carried no context.
TEST_F(EditorBridgeTest, ContextOutcomeTellsNoWindowSilenceAndAnswerApart)
{
    using Outcome = EditorReply::Outcome;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoro::waitFor(bridge->requestEditorContext(3s)).outcome, Outcome::NoWindow);
    EXPECT_LT(clock.elapsed(), 1000);

    auto peer = readyPeer();
    // Only the first two rows count as unanswered. A context that cannot be read still counts as
    // an answer, because the window did reply.
    struct Row
    {
        const char *name;
        EditorPeer::Script script;
        Outcome outcome;
    } rows[] = {
        { "silent", EditorPeer::silent(), Outcome::NoAnswer },
        { "too late", EditorPeer::replyWith({ { "reason", "no_file" } }, 600ms), Outcome::NoAnswer },
        { "no context", EditorPeer::replyWith({ { "reason", "no_file" } }), Outcome::Answered },
        { "unreadable context", EditorPeer::replyWith({ { "context", { { "content", 1 } } } }),
            Outcome::Answered },
        { "secrets", EditorPeer::replyWith({ { "reason", "secrets_file" } }), Outcome::Answered },
    };
    for (const auto &row : rows) {
        peer->setScript(row.script);
        clock.restart();
        const EditorReply reply = QCoro::waitFor(bridge->requestEditorContext(250ms));
        EXPECT_EQ(reply.outcome, row.outcome) << row.name;
        EXPECT_FALSE(reply.context) << row.name;
        if (row.outcome == Outcome::NoAnswer) {
            // The timeout is 250 ms; 10 ms are left for a timer that fires a little early.
            EXPECT_GE(clock.elapsed(), 240) << row.name;
            // The reason of the late row must not turn up here, since its reply comes 350 ms after
            // the request has ended.
            EXPECT_FALSE(reply.reason) << row.name;
        }
    }
    settle(500ms); // the late reply arrives and is ignored

    // A window that leaves while it is asked: the request ends at its timeout as unanswered.
    peer->setScript(EditorPeer::silent());
    std::optional<EditorReply> reply;
    auto body = [&]() -> QCoro::Task<> { reply = co_await bridge->requestEditorContext(400ms); };
    auto task = body();
    // Waits until the window has been asked. Closing it earlier could give the answer for no
    // window instead.
    ASSERT_TRUE(peer->waitFor("get_editor_context"));
    peer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 3000));
    EXPECT_EQ(*reply, EditorReply::noAnswer());
}

TEST_F(EditorBridgeTest, TurnLoopLookupsGoThroughTheBridgeWithTheirTimeout)
{
    auto peer = readyPeer();
    peer->setScript(EditorPeer::replyWith({ { "content", "listing" } }));
    // The timeout is given once, when the object is made, and then applies to each lookup. The
    // calls go through the base class, as they do for code that knows only LookupRunner.
    BridgeLookups lookups(*bridge, 300ms);
    LookupRunner &runner = lookups;
    EXPECT_EQ(QCoro::waitFor(runner.runLookup(lookup("l1"))), (wire::ToolResult { "l1", "listing", false }));
    peer->setScript(EditorPeer::silent());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QCoro::waitFor(runner.runLookup(lookup("l2"))).isError);
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(EditorBridgeTest, WeakLookupsWithoutABridgeAnswerAtOnce)
{
    const wire::ToolResult notConnected { "l1", "The editor is not connected.", true };
    // Made without a bridge from the start, which must give the same answer as a bridge that has
    // since been destroyed.
    WeakBridgeLookups never(nullptr, 5s);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoro::waitFor(never.runLookup(lookup("l1"))), notConnected);

    auto peer = readyPeer();
    peer->setScript(EditorPeer::replyWith({ { "content", "listing" } }));
    WeakBridgeLookups lookups(bridge.get(), 5s);
    EXPECT_EQ(QCoro::waitFor(lookups.runLookup(lookup("l2"))), (wire::ToolResult { "l2", "listing", false }));
    // The object does not keep the bridge alive: it notices that the bridge is gone and answers
    // without touching it.
    bridge.reset();
    EXPECT_EQ(QCoro::waitFor(lookups.runLookup(lookup("l1"))), notConnected);
    // All three lookups together stay under 2 s, although each would be allowed 5 s.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(EditorBridgeTest, WeakLookupsReplaceResultsTooLargeForTheBackend)
{
    auto peer = readyPeer();
    WeakBridgeLookups lookups(bridge.get(), 3s);
    // Tests the edge from both sides: 200000 characters pass unchanged, while 200001 are replaced
    // by a short error that keeps the lookup's id.
    peer->setScript(EditorPeer::replyWith({ { "content", std::string(200000, 'x') } }));
    EXPECT_EQ(QCoro::waitFor(lookups.runLookup(lookup("a"))).content.size(), 200000u);
    peer->setScript(EditorPeer::replyWith({ { "content", std::string(200001, 'x') } }));
    EXPECT_EQ(QCoro::waitFor(lookups.runLookup(lookup("b"))),
        (wire::ToolResult { "b", "The result was too large to return.", true }));
}

TEST_F(EditorBridgeTest, BridgeDestroyedWhileALookupWaitsGivesTheFallback)
{
    auto peer = readyPeer();
    peer->setScript(EditorPeer::silent());
    WeakBridgeLookups lookups(bridge.get(), 10s);
    std::optional<wire::ToolResult> result;
    auto body = [&]() -> QCoro::Task<> { result = co_await lookups.runLookup(lookup("w")); };
    auto task = body();
    // The bridge is destroyed only after the request has reached the window, so the lookup is
    // certainly waiting at that moment.
    ASSERT_TRUE(peer->waitFor("workspace_request"));
    QElapsedTimer clock;
    clock.start();
    bridge.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
    EXPECT_LT(clock.elapsed(), 2000);
    // The text is the one for an unanswered lookup and not "not connected", because the bridge was
    // still there when the lookup began.
    EXPECT_EQ(*result, (wire::ToolResult { "w", "The editor did not answer the lookup.", true }));
}

TEST_F(EditorBridgeTest, SilenceAndLateRepliesGiveTheFallback)
{
    auto peer = readyPeer();
    // The reply comes after 400 ms but the lookup waits only 150 ms, so it arrives during the
    // settle below, when its id is no longer waiting.
    peer->setScript(EditorPeer::replyWith({ { "content", "late" } }, 400ms));
    QElapsedTimer clock;
    clock.start();
    auto result = QCoro::waitFor(bridge->runTool(lookup("t1"), 150ms));
    EXPECT_TRUE(result.isError);
    EXPECT_GE(clock.elapsed(), 140);
    settle(400ms); // the late reply arrives and is ignored
    EXPECT_TRUE(peer->isOpen());
}

TEST_F(EditorBridgeTest, ConcurrentLookupsMeetTheirOwnReplies)
{
    auto peer = readyPeer();
    std::vector<Json> requests;
    // Collects the requests and gives an empty answer, so nothing is sent back until the test does
    // it by hand.
    peer->setScript([&](const Json &request) {
        requests.push_back(request);
        return EditorPeer::Answer {};
    });
    std::optional<wire::ToolResult> a, b;
    auto firstBody = [&]() -> QCoro::Task<> { a = co_await bridge->runTool(lookup("a"), 3s); };
    auto first = firstBody();
    // The first lookup is still waiting when the second one starts, so both are open at the same
    // time.
    auto secondBody = [&]() -> QCoro::Task<> { b = co_await bridge->runTool(lookup("b"), 3s); };
    auto second = secondBody();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 2000));
    auto answer = [&](const Json &request, const std::string &content) {
        peer->sendJson({ { "type", "workspace_response" }, { "request_id", request["request_id"] },
            { "content", content } });
    };
    // Finds each request by the lookup's id, so the test does not depend on the order in which
    // they arrived.
    const Json &forA = requests[0]["tool"]["id"] == "a" ? requests[0] : requests[1];
    const Json &forB = requests[0]["tool"]["id"] == "a" ? requests[1] : requests[0];
    // Answered in reverse order, so a bridge that matched replies by order instead of by id would
    // swap the two contents.
    answer(forB, "for b");
    answer(forA, "for a");
    answer(forA, "again"); // an old id: ignored
    ASSERT_TRUE(QTest::qWaitFor([&] { return a && b; }, 2000));
    EXPECT_EQ(a->content, "for a");
    EXPECT_EQ(b->content, "for b");
}

TEST_F(EditorBridgeTest, ReplyFromAnotherReadyWindowIsAccepted)
{
    auto first = readyPeer();
    auto second = readyPeer(); // active
    std::optional<Json> seen;
    // The active window gets the request but only notes it, leaving the answer to the other
    // window.
    second->setScript([&](const Json &request) {
        seen = request;
        return EditorPeer::Answer {};
    });
    std::optional<EditResult> result;
    auto taskBody
        = [&]() -> QCoro::Task<> { result = co_await bridge->applyEdit(action("propose_edit", "a.py"), 3s); };
    auto task = taskBody();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.has_value(); }, 2000));
    // The first window was not asked, yet it knows the id. A reply is matched by its id and not by
    // the connection it comes from.
    first->sendJson(
        { { "type", "edit_result" }, { "request_id", (*seen)["request_id"] }, { "applied", true } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_TRUE(result->applied);
}

TEST_F(EditorBridgeTest, StopEndsWaitingRequestsAtOnceAndFiresNoCallback)
{
    auto peer = readyPeer();
    peer->setScript(EditorPeer::silent());
    // Lets the reports from connecting arrive and then clears them, so anything found in events
    // later comes from the stop.
    settle();
    events.clear();
    std::optional<EditorReply> reply;
    std::optional<wire::ToolResult> tool;
    auto aBody = [&]() -> QCoro::Task<> { reply = co_await bridge->requestEditorContext(10s); };
    auto a = aBody();
    auto bBody = [&]() -> QCoro::Task<> { tool = co_await bridge->runTool(lookup("t"), 10s); };
    auto b = bBody();
    // The lookup was started second, so once it has reached the window both requests are under
    // way.
    ASSERT_TRUE(peer->waitFor("workspace_request"));
    QElapsedTimer clock;
    clock.start();
    bridge->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply && tool; }, 2000));
    // Both requests had 10 s to wait, so ending within one second shows that stop ended them.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(*reply, EditorReply::noAnswer());
    EXPECT_TRUE(tool->isError);
    EXPECT_TRUE(peer->waitForClosed());
    settle();
    // Stopping closes the window's connection, but that must not appear as a change of count or
    // workspace.
    EXPECT_TRUE(events.empty());
    // Requests after stop end at once too; a stopped bridge cannot say that no window is there.
    EXPECT_EQ(QCoro::waitFor(bridge->requestEditorContext(10s)), EditorReply::noAnswer());
}

// A window that closes just before stop is reported on the bridge thread; once stop has returned,
// that report is not delivered, so the owner may tear down what its callbacks touch.
TEST_F(EditorBridgeTest, NoCallbackIsDeliveredAfterStopReturns)
{
    auto peer = readyPeer();
    settle();
    events.clear();
    peer.reset();
    // Not the event loop: the bridge thread sees the close and posts its report meanwhile.
    QThread::msleep(300);
    bridge->stop();
    // Runs the event loop after stop has returned, which is when a report posted earlier would be
    // delivered if it were still valid.
    settle(200ms);
    // The text after the check is built only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(events.empty()) << events.front();
}

TEST_F(EditorBridgeTest, PathsOutsideTheProjectAreNeverSent)
{
    auto peer = readyPeer();
    // This window would agree to everything, so a refusal below can come only from the bridge.
    peer->setScript(EditorPeer::replyWith({ { "content", "x" }, { "applied", true }, { "opened", true } }));
    auto refused = QCoro::waitFor(bridge->runTool(lookup("t", "../secrets"), 2s));
    EXPECT_TRUE(refused.isError);
    EXPECT_NE(refused.content.find("refused"), std::string::npos);
    // The pattern is checked like a path: an absolute one is refused although the path field
    // itself is empty.
    wire::ToolRequest globbed { "g", "search", std::nullopt, "key", "/etc/*" };
    EXPECT_TRUE(QCoro::waitFor(bridge->runTool(globbed, 2s)).isError);
    EXPECT_FALSE(QCoro::waitFor(bridge->applyEdit(action("propose_edit", "/etc/passwd"), 2s)).applied);
    EXPECT_FALSE(QCoro::waitFor(bridge->openFile(action("open_file", "../../x"), 2s)).opened);
    // showDiff gives no result, so the refusal can be seen only by the message not reaching the
    // window.
    bridge->showDiff(action("propose_edit", "/abs.py"));
    // A bad path drops its own action and not the whole batch, so one of the two is sent.
    bridge->apply({ action("highlight_lines", "ok.py"), action("add_comment", "/abs.py") });
    // Sent last as a marker: once this one has arrived, a diff sent earlier would have been
    // received too, so the counts below can be trusted to be complete.
    bridge->showDiff(action("propose_edit", "fine.py"));
    ASSERT_TRUE(peer->waitFor("show_diff"));
    auto applied = peer->waitFor("apply_actions");
    ASSERT_TRUE(applied);
    EXPECT_EQ((*applied)["actions"].size(), 1u);
    EXPECT_EQ(peer->receivedOfType("show_diff").size(), 1u);
    EXPECT_EQ(peer->receivedOfType("show_diff")[0]["action"]["file_path"], "fine.py");
    EXPECT_TRUE(peer->receivedOfType("workspace_request").empty());
    EXPECT_TRUE(peer->receivedOfType("apply_edit").empty());
    EXPECT_TRUE(peer->receivedOfType("open_file").empty());
}

} // namespace
