#pragma once
// Answers played on real devices, then the learner's speech: one played out is not cut, one
// interrupted mid-play is cut where it was. The voice under test talks to `server`.

#include "Tone.h"

#include <FakeRealtimeServer.h>

#include <QTest>

#include <gtest/gtest.h>

struct HeardAnswerRow
{
    double answerMs;
    int speechAfterStartMs;
    bool truncated;
};

inline void expectOnlyUnheardAnswersCut(
    FakeRealtimeServer &server, std::initializer_list<HeardAnswerRow> rows)
{
    int item = 0;
    for (const HeardAnswerRow &row : rows) {
        SCOPED_TRACE(
            ::testing::Message() << row.answerMs << " ms answer, speech after " << row.speechAfterStartMs);
        const QString id = QStringLiteral("item_%1").arg(++item);
        const qsizetype before = server.eventsOfType("conversation.item.truncate").size();
        server.sendEvent(FakeRealtimeServer::audioDelta(id, 0, tone(row.answerMs)));
        QTest::qWait(row.speechAfterStartMs); // the answer plays in real time
        server.sendEvent(FakeRealtimeServer::speechStarted());
        QTest::qWait(300);
        const auto truncations = server.eventsOfType("conversation.item.truncate");
        if (!row.truncated) {
            EXPECT_EQ(truncations.size(), before) << "cut an answer that had been played out";
            continue;
        }
        ASSERT_EQ(truncations.size(), before + 1);
        EXPECT_EQ(truncations.last()["item_id"], id);
        const int heard = truncations.last()["audio_end_ms"].toInt();
        EXPECT_GT(heard, 500);
        EXPECT_LE(heard, row.speechAfterStartMs + 50) << "more than was played";
    }
}
