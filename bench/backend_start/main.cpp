// Prints, for this machine and this run:
//  - start-to-healthy of the fake and (when built) the real nubo-backend through BackendProcess,
//    each as a ratio to spawning and reaping /bin/true;
//  - one completed tutor turn through BackendClient against the real backend with the fake
//    provider, as a ratio to the same request sent with libcurl.
#include "TaskWait.h"

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#ifdef NUBO_HAVE_FAKE_PROVIDER
#include "fake_provider.h"
#endif

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// this process's environment.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
// The backend is started with this token and each client must present the same one, both
// BackendClient and the hand-written Authorization header in benchTurn.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Takes a copy, so sorting leaves the caller's samples in measured order. An even count yields the
// upper middle value, not a mean: 60 samples give sorted index 30. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()> &work)
{
    const auto begin = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The wait belongs to the measurement: it makes the time cover the child's whole life, and it
// reaps the child so that repeated rounds leave no zombies. A failed spawn returns at once with
// nothing to wait for.
void spawnTrue()
{
    pid_t pid = 0;
    char program[] = "/bin/true";
    char *argv[] = { program, nullptr };
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// The ratio is value over baseline, so 45 ms against a baseline of 0.9 ms prints as 50.00. The
// baseline must not be zero.
void report(const char *name, double value, double baseline)
{
    std::printf("%-44s %9.3f ms   ratio %7.2f\n", name, value, value / baseline);
}

struct StartTimes
{
    double launched = 0; // start() has returned: the launcher's own share
    double healthy = 0; // the first 200 of the health route, polled as fast as the client answers
};

// Both times count from one starting point, so healthy includes launched: 3 ms and 40 ms mean that
// 37 ms passed after start() returned. The BackendProcess is built before the clock starts and is
// not counted.
StartTimes startToHealthy(const QString &program, const QString &support)
{
    nubo::BackendProcess process(program, support);
    StartTimes times;
    const auto begin = Clock::now();
    testsupport::await(process.start(kToken, QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz")));
    times.launched = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    nubo::BackendClient client(process.port(), kToken);
    // There is no pause between polls, so the result is not rounded up to a polling step. The
    // isRunning test ends the loop if the backend exits before it answers.
    while (process.isRunning() && !testsupport::await(client.isHealthy())) { }
    times.healthy = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    // Stopping comes after both times are taken, and is awaited so that the next round does not
    // start beside a backend that is still shutting down.
    testsupport::await(process.stop());
    return times;
}

void reportStarts(const char *name, const QString &program, const QString &support, double baseline)
{
    // The two medians are taken separately and may come from different rounds, so their difference
    // is not the time of one particular start.
    std::vector<double> launched, healthy;
    for (int i = 0; i < 15; ++i) {
        const StartTimes times = startToHealthy(program, support);
        launched.push_back(times.launched);
        healthy.push_back(times.healthy);
    }
    std::printf("%s\n", name);
    report("  start() returned (launcher's share)", median(launched), baseline);
    report("  start to healthy", median(healthy), baseline);
}

#ifdef NUBO_HAVE_FAKE_PROVIDER
// libcurl takes a return other than the full byte count as a write error and aborts the transfer.
// Without a callback it would write each reply to stdout, among the results.
std::size_t discard(char *, std::size_t size, std::size_t count, void *)
{
    return size * count;
}

void benchTurn(const QString &support)
{
    using namespace nubo::testing;
    FakeProvider provider;
    // A default reply, not a queued one, because warm-up and measurement together ask for 130
    // turns: 5 + 60 by each client.
    provider.setDefault(Route::Responses, { 200, replies::completed(replies::replyObject("A hint.")) });
    // These variables must be set before the backend starts, as a change made here later would not
    // reach a running child.
    qputenv("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(provider.baseUrl()));
    qputenv("NUBO_API_RATE_PER_MINUTE", "600000");
    nubo::BackendProcess process(QStringLiteral(NUBO_REAL_BACKEND), support);
    testsupport::await(process.start(kToken, QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz")));
    nubo::BackendClient client(process.port(), kToken);
    client.expectListenerOwnedBy(process.pid());
    while (process.isRunning() && !testsupport::await(client.isHealthy())) { }
    const std::string session
        = testsupport::await(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")).id;

    const std::string url
        = "http://127.0.0.1:" + std::to_string(process.port()) + "/api/v1/sessions/" + session + "/turns";
    const std::string body
        = R"({"utterance":"why is this slow?","workspace_access":false,"editor_connected":false})";
    const std::string authorization = "Authorization: Bearer " + kToken.toStdString();
    // One handle serves all the turns, so libcurl can keep its connection open and later samples
    // need not pay for a new TCP connect.
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, authorization.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps pointers to the header list and to the POST body without copying them. Both
    // must outlive the last curl_easy_perform on this handle.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // Bypasses proxies named in the environment, which would otherwise add their own time or fail
    // to reach loopback.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");

    const auto viaClient = [&] {
        const nubo::wire::Turn turn = testsupport::await(
            client.createTurn(session, "why is this slow?", std::nullopt, std::nullopt, false, false));
        if (turn.status != "completed")
            std::fprintf(stderr, "unexpected turn status %s\n", turn.status.c_str());
    };
    const auto viaCurl = [&] {
        if (curl_easy_perform(curl) != CURLE_OK)
            std::fprintf(stderr, "curl failed\n");
    };
    for (int i = 0; i < 5; ++i) {
        viaClient();
        viaCurl();
    }
    std::vector<double> clientTimes, curlTimes;
    // The two clients alternate, so a slow spell of the machine falls on both medians and not on
    // one. Both add their turns to the same session.
    for (int i = 0; i < 60; ++i) {
        clientTimes.push_back(millisecondsOf(viaClient));
        curlTimes.push_back(millisecondsOf(viaCurl));
    }
    // The transport alone: the health route, which does no work, by each client.
    const std::string healthUrl = "http://127.0.0.1:" + std::to_string(process.port()) + "/api/v1/health";
    // A fresh handle, since the first one still carries the POST body and headers. It has no
    // warm-up, so its first sample includes the connect, which the median of 60 absorbs.
    CURL *health = curl_easy_init();
    curl_easy_setopt(health, CURLOPT_URL, healthUrl.c_str());
    curl_easy_setopt(health, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(health, CURLOPT_NOPROXY, "*");
    std::vector<double> clientHealth, curlHealth;
    for (int i = 0; i < 60; ++i) {
        clientHealth.push_back(millisecondsOf([&] { testsupport::await(client.isHealthy()); }));
        curlHealth.push_back(millisecondsOf([&] { curl_easy_perform(health); }));
    }
    curl_easy_cleanup(health);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    testsupport::await(process.stop());
    const double curlMs = median(curlTimes);
    std::printf("%-44s %9.3f ms\n", "one turn with libcurl (baseline)", curlMs);
    report("one turn through BackendClient", median(clientTimes), curlMs);
    std::printf("%-44s %9.3f ms\n", "health with libcurl (baseline)", median(curlHealth));
    report("health through BackendClient", median(clientHealth), median(curlHealth));
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir dir;
    // All the starts share this directory, so later rounds find whatever the first one left there.
    const QString support = dir.path() + QStringLiteral("/Vantle");

    std::vector<double> spawns;
    for (int i = 0; i < 50; ++i)
        spawns.push_back(millisecondsOf(spawnTrue));
    const double baseline = median(spawns);
    std::printf("%-44s %9.3f ms\n", "spawn and reap /bin/true (baseline)", baseline);

    reportStarts("fake backend", QStringLiteral(NUBO_FAKE_BACKEND), support, baseline);
#ifdef NUBO_REAL_BACKEND
    reportStarts("nubo-backend", QStringLiteral(NUBO_REAL_BACKEND), support, baseline);
#endif
#ifdef NUBO_HAVE_FAKE_PROVIDER
    benchTurn(support);
#endif
    curl_global_cleanup();
    return 0;
}
