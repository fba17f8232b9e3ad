// test-label: qt
// Long outside text through the state and the real panel: the real backend program with a fake
// provider answers at its length bound, in prose and in one unbroken run, and a live transcript
// line of a megabyte comes through the voice. Each is on screen within 0.5 s, whole, and no
// moment of it holds the main thread for 100 ms; an answer over the bound is an unusable answer.
#include "ConsultRig.h"
#include "StallWatch.h"
#include "TranscriptReading.h"
#include "ViewHarness.h"

#include "text/Strings.h"
#include "voice/RealtimeVoice.h"

#include <fake_provider.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;
using consultrig::Json;
namespace provider = nubo::testing;

#ifdef NUBO_REAL_BACKEND
namespace {

using namespace std::chrono_literals;

// The backend's bound on a reply at its default output budget, in UTF-8 bytes.
constexpr std::size_t kReplyBound = 64 * 1024;

std::string proseOf(std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "The loop never ends because i is never raised; add i += 1 at its end. ";
    text.resize(bytes - 1);
    return text + ".";
}

class LongLines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env_.set("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake_.baseUrl() + "/"));
        c_.rig.program = QStringLiteral(NUBO_REAL_BACKEND);
        ASSERT_TRUE(c_.boot(Json::object(), false));
        c_.state->setSetupComplete(true);
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(c_.state.get()) },
            { u"width"_s, 360 }, { u"height"_s, 640 } };
        ASSERT_NE(harness_.load(u"PanelRoot"_s, initial, { 360, 640 }), nullptr);
        harness_.settle();
    }
    void TearDown() override
    {
        if (c_.state)
            c_.state->shutdown();
    }

    QQuickItem *list() { return harness_.find(u"transcriptList"_s); }

    // Whether the list's last row stands at the list's bottom, as the glide leaves it.
    bool endShown() { return lastRowAtBottom(list()); }

    struct Measured
    {
        qint64 shownMs = -1; // from the line's arrival in the state
        qint64 longestStallMs = -1;
        QString lastLine;
    };
    // Runs `deliver`, which brings one line to the state, and watches the panel show it, then reads
    // the whole transcript back from the list.
    Measured watch(const std::function<void()> &deliver)
    {
        Measured out;
        QElapsedTimer clock;
        std::optional<qint64> arrived;
        const auto connection = QObject::connect(c_.state->lines(), &QAbstractItemModel::rowsInserted,
            [&] { arrived = clock.elapsed(); });
        StallWatch stalls;
        stalls.start();
        clock.start();
        deliver();
        QObject::disconnect(connection);
        if (!waitFor([&] { return arrived && endShown(); }, 5000))
            return out;
        out.shownMs = clock.elapsed() - *arrived;
        QTest::qWait(500);
        const QStringList shown = shownLines(list(), [] { QCoreApplication::processEvents(); });
        out.longestStallMs = stalls.longestMs();
        out.lastLine = shown.isEmpty() ? QString() : shown.last();
        return out;
    }

    staterig::ScopedEnv env_;
    provider::FakeProvider fake_;
    consultrig::Consult c_;
    ViewHarness harness_;
};

} // namespace

TEST_F(LongLines, AnswersAtTheBoundAndAMegabyteLiveLineShowWholeWithoutStalls)
{
    const struct
    {
        const char *what;
        std::string text;
        bool live;
    } rows[] = {
        { "prose at the bound", proseOf(kReplyBound), false },
        { "an unbroken run at the bound", std::string(kReplyBound, 'x'), false },
        { "a live line of 1 MB", std::string(std::size_t(1) << 20, 'y'), true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString text = QString::fromStdString(row.text);
        if (!row.live) {
            fake_.enqueue(provider::Route::Responses,
                { 200, provider::replies::completed(provider::replies::replyObject(row.text)) });
        }
        const Measured seen = watch([&] {
            if (row.live)
                c_.state->voiceForTesting()->onUserTranscript(text);
            else
                runTask(c_.state->sendTyped(u"why does it never stop?"_s));
        });
        std::printf("%s: shown %lld ms after it arrived, longest main-thread stall %lld ms\n", row.what,
            static_cast<long long>(seen.shownMs), static_cast<long long>(seen.longestStallMs));
        ASSERT_GE(seen.shownMs, 0) << "never shown at the list's end";
        EXPECT_LT(seen.shownMs, 500);
        EXPECT_LT(seen.longestStallMs, 100);
        EXPECT_TRUE(seen.lastLine == text) << "shown " << seen.lastLine.size() << " of " << text.size();
    }
}

TEST_F(LongLines, AnAnswerOverTheBoundIsAnUnusableAnswer)
{
    fake_.enqueue(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject(std::string(kReplyBound + 1, 'x'))) });
    runTask(c_.state->sendTyped(u"why does it never stop?"_s));
    EXPECT_EQ(c_.state->phaseMessage(), vantle::Strings::forLanguage(vantle::AppLanguage::english).errTutorInvalid);
    EXPECT_EQ(c_.state->lines()->rowCount(), 1) << "the question alone";
}
#endif
