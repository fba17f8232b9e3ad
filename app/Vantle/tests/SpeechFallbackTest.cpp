// test-label: audio
#include "speech/Speaker.h"
#include "speech/SpeechFallbackError.h"
#include "speech/SpeechListener.h"
#include "text/L10n.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>

#include <RunTask.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Turns a refused start into a value that can be compared; nullopt means the start went through.
// Any other exception type passes on and fails the test.
std::optional<SpeechFallbackError::Kind> startError(SpeechListener &listener, const QString &tag)
{
    try {
        runTask(listener.start(tag));
    } catch (const SpeechFallbackError &e) {
        return e.kind();
    }
    return std::nullopt;
}

// Speaks `text` with espeak-ng into the test sound server's output, which the default input hears.
bool sayIntoMicrophone(const QString &text, const QString &dir)
{
    const QString wav = dir + "/say.wav";
    // execute returns a negative number when the program cannot be started, so a missing espeak-ng
    // gives false just as a failing one does.
    if (QProcess::execute("espeak-ng", { "-v", "en-us", "-s", "140", "-w", wav, text }) != 0)
        return false;
    // Blocks until paplay exits and runs no event loop meanwhile, so anything queued for this
    // thread waits for the caller's next qWait.
    return QProcess::execute("paplay", { "--device=nubo_sink", wav }) == 0;
}

// Gives each test its own folder and a grammar of four phrases. With so few to choose from, the
// tests can compare the recognised text exactly.
class SpeechListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::L10n::setCurrent(vantle::AppLanguage::english);
        ASSERT_TRUE(dir.isValid());
        QFile grammar(dir.path() + "/test.gram");
        ASSERT_TRUE(grammar.open(QIODevice::WriteOnly));
        grammar.write("#JSGF V1.0;\ngrammar test;\npublic <phrase> = open the file | close the window | "
                      "good morning | what is a loop;\n");
        // Closing writes out the buffered text, which must be on disk before a recognizer opens
        // the grammar by name.
        grammar.close();
        options.model = SphinxRecognizer::englishModel();
        // Only the grammar is replaced, so its words must be ones that the English model's
        // dictionary can pronounce.
        options.model.grammar = grammar.fileName();
    }

    // Removed with its files when the fixture goes, which is after the listeners local to a test
    // body are destroyed.
    QTemporaryDir dir;
    SpeechListener::Options options;
};

TEST_F(SpeechListenerTest, RecognisesSpeechFromTheMicrophone)
{
    SpeechListener listener(options);
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    EXPECT_TRUE(listener.isListening());
    // Lets the capture get going before the first word is played.
    QTest::qWait(300);
    ASSERT_TRUE(sayIntoMicrophone("open the file", dir.path()));
    // The end of the sound may still be on its way to the input; stopping at once could cut off
    // the last word.
    QTest::qWait(300);
    const QString heard = runTask(listener.stop());
    EXPECT_EQ(heard, "open the file");
    EXPECT_FALSE(listener.isListening());

    // A new listening starts from nothing; saying nothing gives nothing.
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    // The partial text must be empty as soon as the start returns, without the old "open the
    // file".
    EXPECT_EQ(listener.partial(), "");
    QTest::qWait(200);
    EXPECT_EQ(runTask(listener.stop()), "");
}

TEST_F(SpeechListenerTest, ARestartDropsTheOldRecognition)
{
    SpeechListener listener(options);
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    QTest::qWait(300);
    ASSERT_TRUE(sayIntoMicrophone("good morning", dir.path()));
    // Restarted before the old words were recognised to the end: none of them may show up later.
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    EXPECT_EQ(listener.partial(), "");
    // Leaves time for late results of the dropped recognition, which would then show up in the
    // stop below.
    QTest::qWait(800);
    EXPECT_EQ(runTask(listener.stop()), "");
}

TEST_F(SpeechListenerTest, AStopKeepsItsOwnWordsWhenANewListeningStartsDuringIt)
{
    SpeechListener listener(options);
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    QTest::qWait(300);
    ASSERT_TRUE(sayIntoMicrophone("open the file", dir.path()));
    QTest::qWait(300);
    // A QCoro task begins running when it is called, so the stop is under way from here although
    // its result is only collected further down.
    QCoro::Task<QString> stopping = listener.stop();
    QTest::qWait(100);
    // The learner talks again while the first words are still being finished.
    ASSERT_EQ(startError(listener, "en-US"), std::nullopt);
    EXPECT_EQ(listener.partial(), "");
    // The result belongs to the listening that was stopped, not to the one now running. The task
    // is moved because it cannot be copied.
    EXPECT_EQ(runTask(std::move(stopping)), "open the file");
    EXPECT_TRUE(listener.isListening());
    QTest::qWait(200);
    // The second listening heard nothing, so any text here would have leaked from the first.
    EXPECT_EQ(runTask(listener.stop()), "");
}

TEST_F(SpeechListenerTest, AModelThatDoesNotLoadIsReportedUnavailable)
{
    QFile dictionary(dir.path() + "/garbage.dict");
    ASSERT_TRUE(dictionary.open(QIODevice::WriteOnly));
    // Gives words of the grammar unusable pronunciations, along with control bytes and bytes that
    // are not UTF-8.
    dictionary.write("open ZZ QQ\nthe \x01\x02\nfile\n\xff\xfe garbage\n");
    dictionary.close();
    SpeechListener::Options broken = options;
    broken.model.dictionary = dictionary.fileName();
    SpeechListener listener(broken);
    // The model loads on the recognizer's thread: a start may not know yet, its stop does.
    if (startError(listener, "en-US") == std::nullopt) {
        QTest::qWait(300);
        // Stays empty if the stop throws nothing, which then fails the comparison below.
        std::optional<SpeechFallbackError::Kind> stopError;
        try {
            runTask(listener.stop());
        } catch (const SpeechFallbackError &e) {
            stopError = e.kind();
        }
        EXPECT_EQ(stopError, SpeechFallbackError::Kind::Unavailable);
    }
    // Whichever call met the failure first, the next start must report it itself and leave nothing
    // listening.
    EXPECT_EQ(startError(listener, "en-US"), SpeechFallbackError::Kind::Unavailable);
    EXPECT_FALSE(listener.isListening());
}

TEST_F(SpeechListenerTest, RefusalsComeInOrder)
{
    SpeechListener::Options missing = options;
    missing.model.acousticModel = dir.path() + "/no-such-model";
    // Model and microphone both fail here, so NotBundled shows that the missing model is reported
    // first.
    missing.microphone = [] { return false; };
    SpeechListener notInstalled(missing);
    EXPECT_EQ(startError(notInstalled, "en-US"), SpeechFallbackError::Kind::NotBundled);

    SpeechListener::Options refused = options;
    refused.microphone = [] { return false; };
    SpeechListener denied(refused);
    // "es-ES" is itself refused as Unavailable below, so Denied shows that the microphone comes
    // before the language.
    EXPECT_EQ(startError(denied, "es-ES"), SpeechFallbackError::Kind::Denied);
    EXPECT_FALSE(denied.isListening());

    SpeechListener listener(options);
    // The tag must match exactly: "en-us" is refused although "en-US" starts.
    for (const char *tag : { "es-ES", "pt-BR", "en-us", "" })
        EXPECT_EQ(startError(listener, tag), SpeechFallbackError::Kind::Unavailable) << tag;
    EXPECT_FALSE(listener.isListening());

    EXPECT_EQ(SpeechFallbackError(SpeechFallbackError::Kind::Denied).localizedDescription(),
        vantle::L10n::current().fallbackDenied);
}

class SpeakerTest : public ::testing::TestWithParam<QString>
{
};

TEST_P(SpeakerTest, OnlyTheLatestUtteranceFinishesOnce)
{
    if (!QTextToSpeech::availableEngines().contains(GetParam()))
        GTEST_SKIP() << "no " << GetParam().toStdString() << " engine";
    Speaker speaker(nullptr, GetParam());
    // The engine opens asynchronously, and isUsable is asked only once that has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speaker.isOpening(); }, 10000));
    if (!speaker.isUsable())
        GTEST_SKIP() << GetParam().toStdString() << " cannot speak here";
    int first = 0, second = 0;
    speaker.speak(
        "This first sentence is long enough to be cut off in the middle.", "en-US", [&] { ++first; });
    QTest::qWait(300);
    // Replaces the first utterance while it is probably still being spoken; the first one's
    // callback must then never run.
    speaker.speak("Short.", "en-US", [&] { ++second; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 15000));
    // Gives a late first callback or a repeated second one the chance to show before the counts
    // are compared.
    QTest::qWait(300);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    int empty = 0;
    // With nothing to say the callback still runs, once, so a caller that waits for the end of
    // speech can go on.
    speaker.speak("", "pt-BR", [&] { ++empty; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty > 0; }, 2000));
    EXPECT_EQ(empty, 1);

    int stopped = 0;
    speaker.speak("Stopped before its end, so its callback never runs.", "es-ES", [&] { ++stopped; });
    QTest::qWait(200);
    speaker.stop();
    // Long enough for a callback set off by the stop to arrive and be counted.
    QTest::qWait(500);
    EXPECT_EQ(stopped, 0);
    EXPECT_FALSE(speaker.isSpeaking());
}

// flite reports playback errors under load here, which end an utterance early by design; the
// engine the app picks first is the one tested.
INSTANTIATE_TEST_SUITE_P(Engines, SpeakerTest, ::testing::Values(QString("speechd")),
    [](const auto &info) { return info.param.toStdString(); });

} // namespace
