// test-label: qt
// The conversation area of the real panel over the booted state: the pending-edit bar's buttons
// reach a connected editor window through the state's own bridge, and the composer's Return
// reaches the fake backend program; the transcript keeps its newest line in view as the notice and
// the bar come and go; a long paste is the same bounded text in the field, the question and the line.
#include "ConsultRig.h"
#include "LiveVoiceRig.h"
#include "TranscriptReading.h"
#include "ViewHarness.h"
#include "text/Strings.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;
using consultrig::Consult;
using consultrig::Json;
using nubo::fake::EditorPeer;
using staterig::eventually;
using staterig::spin;

namespace {

using namespace std::chrono_literals;

// Answers the given request types after `delay`; every other request goes unanswered.
EditorPeer::Script answering(std::map<std::string, Json> answers, std::chrono::milliseconds delay = 0ms)
{
    // The answers are moved into the returned script, so it keeps working after the test's own map
    // and this call are gone.
    return [answers = std::move(answers), delay](const Json &request) {
        const std::string type = request.value("type", "");
        auto it = answers.find(type);
        // A type without an entry gives an empty Answer, which is how a request goes unanswered.
        // answering({}) therefore makes an editor that stays silent on all requests.
        if (it == answers.end())
            return EditorPeer::Answer {};
        // The reply repeats the request's own id, so it belongs to that one request even when
        // several are open.
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        // The entry is merged last: for apply_edit with {"applied": true} the reply holds type,
        // request_id and applied. An entry that named type or request_id itself would replace the
        // value set above.
        reply.update(it->second);
        return EditorPeer::Answer { reply, delay, std::nullopt };
    };
}

// Pastes of a megabyte or so and what a question may hold of each: 4,000 Unicode scalars, whole
// graphemes only.
struct Paste
{
    // Labels the failure trace and the printed timing.
    const char *name;
    QString pasted;
    // What the field, the draft, the sent text and the transcript line must all equal after the
    // paste.
    QString bounded;
};

// The three inputs separate the ways of counting text. The first is 1,048,576 characters; the
// second is 262,144 emoji, which is 524,288 UTF-16 units; the third is 1,050,000 scalars in
// 350,000 graphemes.
std::vector<Paste> longPastes()
{
    // One scalar but two QChars, so the 4,000 kept emoji have a QString size of 8,000. A bound
    // that counted QChars would stop at 2,000 emoji and fail here.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    // A cut at exactly 4,000 scalars would leave a bare "e" after the 1,333 whole graphemes,
    // stripped of its two marks.
    const QString accented = u"e\u0301\u0323"_s; // one grapheme of three scalars
    return {
        { "ASCII", QString(1 << 20, u'x'), QString(4000, u'x') },
        { "outside the Basic Multilingual Plane", emoji.repeated(1 << 18), emoji.repeated(4000) },
        // 1,333 whole graphemes are 3,999 scalars: the next one would pass the bound.
        { "combining sequences", accented.repeated(350'000), accented.repeated(1333) },
    };
}

// Pastes `text` into the panel's question field as the learner does and waits for the field to
// show the state's draft.
bool pasteInto(ViewHarness &harness, vantle::AppState &state, const QString &text)
{
    QQuickItem *field = harness.find(u"questionField"_s);
    // The field and the draft are both emptied first, because the tests paste several times into
    // one panel. Text left from the previous paste would otherwise join the new one or satisfy the
    // wait below.
    QMetaObject::invokeMethod(field, "clear");
    state.setDraft(QString());
    QGuiApplication::clipboard()->setText(text);
    // The click gives the field the focus, which Ctrl+V needs to reach it.
    harness.click(field);
    QTest::keyClick(harness.window(), Qt::Key_V, Qt::ControlModifier);
    // Equality alone is not enough: right after the clearing both sides are empty and equal, so
    // the wait also asks for some text.
    const bool shown = harness.settleUntil([&] {
        const QString shown = field->property("text").toString();
        return !shown.isEmpty() && shown == state.draft();
    });
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function with a bool result.
    // The message gives the held length and not the text, which could run to a megabyte.
    EXPECT_TRUE(shown) << "field enabled " << field->isEnabled() << ", focused " << field->hasActiveFocus()
                       << ", visible " << field->isVisible() << ", holds "
                       << field->property("length").toInt();
    return shown;
}

// Only the path varies between tests. The replacement text is always "x = 1\n", which the View
// diff test looks for in the message the editor receives.
vantle::PendingEdit editOf(std::string path)
{
    return vantle::PendingEdit { nubo::wire::EditorAction { "propose_edit", std::move(path), {}, "m", "x = 1\n", {} } };
}

const vantle::Strings &english()
{
    return vantle::Strings::forLanguage(vantle::AppLanguage::english);
}

// The booted state with an editor window, shown through the panel root.
class PanelConversation : public ::testing::Test
{
protected:
    // `boot` false: a state that never started, so it has no bridge.
    bool open(bool withPeer = true, bool boot = true)
    {
        // withPeer matters only when booting. Tests that call received() or settlesAt() need the
        // peer, because both read c_.peer.
        if (boot && !c_.boot(Json::object(), withPeer))
            return false;
        // The state is built from the rig's options but never booted, and its bridge() stays null.
        if (!boot)
            c_.state = std::make_unique<vantle::AppState>(c_.options());
        c_.state->setSetupComplete(true);
        harness_ = std::make_unique<ViewHarness>();
        // The views get a plain pointer to the state; c_ keeps the ownership, so the panel must be
        // gone before the state is.
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(c_.state.get()) },
            { u"width"_s, 360 }, { u"height"_s, 640 } };
        if (!harness_->load(u"PanelRoot"_s, initial, { 360, 640 }))
            return false;
        harness_->settle();
        return true;
    }

    // Shows `edit` on the bar and waits for the views' queued refresh and a drawn frame, so the
    // bar sits in its place in the column as a learner sees it.
    bool showEdit(vantle::PendingEdit edit)
    {
        c_.state->setPendingEdit(std::move(edit));
        // False means the bar did not get into place in time, so callers assert on the result
        // before they click.
        return waitFor([&] {
            harness_->settle();
            harness_->grab();
            QQuickItem *bar = harness_->find(u"pendingEditBar"_s);
            QQuickItem *transcript = harness_->find(u"transcript"_s);
            // Being visible is not enough, as the bar may not have its final position yet. Its top
            // must be at or below the transcript's bottom: with a transcript ending at y = 400, a
            // bar at 380 keeps the wait going and one at 400 ends it.
            return bar && bar->isVisible() && bar->height() > 0
                && bar->mapToScene(QPointF(0, 0)).y() >= transcript->mapToScene(QPointF(0, transcript->height())).y();
        });
    }

    // The count covers all that the peer has received so far, so a test that repeats a step notes
    // the count before it and compares with that.
    std::size_t received(const std::string &type) const { return c_.peer->receivedOfType(type).size(); }

    // Whether `type` arrived `count` times and stays at that for a while.
    bool settlesAt(const std::string &type, std::size_t count)
    {
        // The wait uses >= so that too many messages end it at once. With a count of 1 and two
        // arrivals, it passes here and the final comparison, 2 == 1, fails the test.
        if (!eventually([&] { return received(type) >= count; }, 3s))
            return false;
        // Gives an unwanted duplicate time to arrive before the exact count is taken.
        spin(150ms);
        return received(type) == count;
    }

    // Declared before harness_ and so destroyed after it: the views go first, then the state they
    // point to.
    Consult c_;
    std::unique_ptr<ViewHarness> harness_;
};

} // namespace

TEST_F(PanelConversation, TwoQuickApplyClicksSendTheEditOnceAndNoNotice)
{
    ASSERT_TRUE(open());
    // The editor takes a while to answer, so the second click lands while the first waits.
    c_.peer->setScript(answering({ { "apply_edit", Json { { "applied", true } } } }, 200ms));
    ASSERT_TRUE(showEdit(editOf("a.py")));
    QQuickItem *apply = harness_->find(u"applyButton"_s);
    // The point is computed once, before either click. Nothing settles the views between the
    // clicks, so the bar gets no refresh there.
    const QPointF at = harness_->sceneCentre(apply);
    QTest::mouseClick(harness_->window(), Qt::LeftButton, {}, at.toPoint());
    QTest::mouseClick(harness_->window(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_TRUE(settlesAt("apply_edit", 1));
    // With the 150 ms inside settlesAt this is 450 ms after the request arrived, well past the
    // editor's 200 ms delay, so the checks below see the state after the answer.
    spin(300ms);
    EXPECT_EQ(c_.state->phaseKind(), vantle::PhaseKind::Idle) << "the second click lands on nothing that acts";
    harness_->settle();
    EXPECT_EQ(received("apply_edit"), 1u);
    // An applied edit sends no clear_actions; only the failed applies in the next test do.
    EXPECT_EQ(received("clear_actions"), 0u);
    EXPECT_FALSE(c_.state->hasNotice()) << c_.state->noticeText().toStdString();
    EXPECT_FALSE(c_.state->hasPendingEdit());
    EXPECT_FALSE(harness_->find(u"pendingEditBar"_s)->isVisible()) << "the bar goes with the edit";
}

TEST_F(PanelConversation, AnEditTheEditorDoesNotApplyEndsInTheNoticeAndClearsTheEditor)
{
    struct Row
    {
        const char *name;
        std::string path;
        EditorPeer::Script script;
        bool reachesEditor; // whether the editor is asked at all
    };
    const Row rows[] = {
        { "refused", "a.py", answering({ { "apply_edit", Json { { "applied", false }, { "reason", "file changed" } } } }),
            true },
        { "never answered", "a.py", answering({}), true },
        // The bridge refuses paths outside the project itself, before asking the editor.
        { "an absolute path", "/etc/hostname", answering({ { "apply_edit", Json { { "applied", true } } } }), false },
        { "a path leaving the project", "src/../../x.py", answering({ { "apply_edit", Json { { "applied", true } } } }),
            false },
    };
    ASSERT_TRUE(open());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows all end in the same notice text, so one left from the previous row would end
        // the wait below before this row's apply had finished.
        c_.state->setNotice(std::nullopt);
        // The rows share one panel and one peer, so the counts run on. After all four rows there
        // are four clear_actions but only two apply_edit.
        const std::size_t clearsBefore = received("clear_actions");
        const std::size_t appliesBefore = received("apply_edit");
        c_.peer->setScript(row.script);
        ASSERT_TRUE(showEdit(editOf(row.path)));
        EXPECT_EQ(harness_->find(u"barPath"_s)->property("text").toString(), QString::fromStdString(row.path))
            << "shown as given";
        harness_->click(harness_->find(u"applyButton"_s));
        // In the unanswered row the notice comes only once the wait for the editor has run out, so
        // this limit has to be longer than that.
        ASSERT_TRUE(waitFor([&] { return c_.state->noticeText() == english().editNotApplied; }, 3000));
        EXPECT_TRUE(settlesAt("clear_actions", clearsBefore + 1));
        // The two path rows have a script that would answer "applied": true. An unchanged count
        // and the notice together show that the refusal came before the editor was asked.
        EXPECT_EQ(received("apply_edit"), appliesBefore + (row.reachesEditor ? 1 : 0));
        harness_->settle();
        EXPECT_EQ(harness_->find(u"noticeText"_s)->property("text").toString(), english().editNotApplied);
        EXPECT_FALSE(harness_->find(u"pendingEditBar"_s)->isVisible());
    }
}

TEST_F(PanelConversation, ViewDiffThenIgnoreShowTheDiffThenClearTheEditor)
{
    ASSERT_TRUE(open());
    ASSERT_TRUE(showEdit(editOf("src/a.py")));
    harness_->click(harness_->find(u"viewDiffButton"_s));
    // An ASSERT, because front() below needs at least one message.
    ASSERT_TRUE(settlesAt("show_diff", 1));
    const Json diff = c_.peer->receivedOfType("show_diff").front();
    EXPECT_EQ(diff["action"].value("file_path", ""), "src/a.py") << diff.dump();
    EXPECT_EQ(diff["action"].value("new_text", ""), "x = 1\n") << diff.dump();
    EXPECT_TRUE(c_.state->hasPendingEdit()) << "viewing keeps the edit";
    EXPECT_EQ(received("clear_actions"), 0u);

    harness_->click(harness_->find(u"ignoreButton"_s));
    EXPECT_TRUE(settlesAt("clear_actions", 1));
    EXPECT_FALSE(c_.state->hasPendingEdit());
    EXPECT_EQ(received("apply_edit"), 0u);
    EXPECT_FALSE(c_.state->hasNotice());
    harness_->settle();
    EXPECT_FALSE(harness_->find(u"pendingEditBar"_s)->isVisible());
}

TEST_F(PanelConversation, ViewDiffOfAPathOutsideTheProjectSendsNothing)
{
    ASSERT_TRUE(open());
    for (const char *path : { "/etc/hostname", "../x.py", "src/../../x.py" }) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(showEdit(editOf(path)));
        harness_->click(harness_->find(u"viewDiffButton"_s));
        // Nothing is expected to arrive, so there is no event to wait for; a fixed pause gives a
        // wrong message its chance to show up.
        spin(150ms);
        EXPECT_EQ(received("show_diff"), 0u);
        EXPECT_TRUE(c_.state->hasPendingEdit());
    }
}

TEST_F(PanelConversation, AnEditDroppedAfterTheBarWasDrawnIsNotShownButIgnoreStillClearsTheEditor)
{
    ASSERT_TRUE(open());
    // Dropped and clicked in the same turn: the bar is still drawn when the click lands.
    ASSERT_TRUE(showEdit(editOf("a.py")));
    // The state drops the edit at once, while the bar follows on a queued refresh. Settling the
    // views between here and the click would hide the bar and lose the case under test.
    c_.state->setPendingEdit(std::nullopt);
    ASSERT_TRUE(harness_->find(u"pendingEditBar"_s)->isVisible());
    QTest::mouseClick(harness_->window(), Qt::LeftButton, {},
        harness_->sceneCentre(harness_->find(u"viewDiffButton"_s)).toPoint());
    spin(150ms);
    EXPECT_EQ(received("show_diff"), 0u);

    // The bar is brought back for the second half, since the pause above let the queued refresh
    // run.
    ASSERT_TRUE(showEdit(editOf("a.py")));
    c_.state->setPendingEdit(std::nullopt);
    ASSERT_TRUE(harness_->find(u"pendingEditBar"_s)->isVisible());
    QTest::mouseClick(harness_->window(), Qt::LeftButton, {},
        harness_->sceneCentre(harness_->find(u"ignoreButton"_s)).toPoint());
    // View diff needs an edit that is still held, but Ignore does not: it sends its clear_actions
    // with none pending.
    EXPECT_TRUE(settlesAt("clear_actions", 1));
    EXPECT_EQ(received("show_diff"), 0u);
    EXPECT_EQ(received("apply_edit"), 0u);
}

TEST_F(PanelConversation, WithoutABridgeTheBarDoesWhatItCanAndShowsNoNotice)
{
    ASSERT_TRUE(open(false, false));
    // A precondition: with a bridge present the clicks below would take the other path.
    ASSERT_EQ(c_.state->bridge(), nullptr);
    ASSERT_TRUE(showEdit(editOf("a.py")));
    harness_->click(harness_->find(u"viewDiffButton"_s));
    harness_->settle();
    EXPECT_TRUE(c_.state->hasPendingEdit()) << "View diff does nothing";
    harness_->click(harness_->find(u"applyButton"_s));
    ASSERT_TRUE(waitFor([&] {
        harness_->settle();
        return !c_.state->hasPendingEdit();
    }));
    EXPECT_FALSE(c_.state->hasNotice()) << "the edit is dropped silently";

    // Apply has dropped the first edit, so Ignore needs a new one to act on.
    ASSERT_TRUE(showEdit(editOf("a.py")));
    harness_->click(harness_->find(u"ignoreButton"_s));
    EXPECT_TRUE(waitFor([&] {
        harness_->settle();
        return !harness_->find(u"pendingEditBar"_s)->isVisible();
    }));
    EXPECT_FALSE(c_.state->hasPendingEdit());
    EXPECT_FALSE(c_.state->hasNotice());
}

TEST_F(PanelConversation, TheStateGoingWhileAnApplyWaitsTouchesNothingAfterTheWait)
{
    ASSERT_TRUE(open());
    // With no answers the apply stays waiting, which leaves time to destroy the state under it.
    c_.peer->setScript(answering({}));
    ASSERT_TRUE(showEdit(editOf("a.py")));
    harness_->click(harness_->find(u"applyButton"_s));
    // The request must have gone out first; otherwise the state would be gone before any wait had
    // begun.
    ASSERT_TRUE(eventually([&] { return received("apply_edit") == 1; }, 3s));
    // The panel goes before the state, because its views hold a plain pointer to it.
    harness_.reset();
    c_.state.reset();
    // Past the editor's answer bound: the waiting task ends over a state that is gone.
    spin(500ms);
    // An unanswered apply over a living state ends by sending clear_actions, so a zero here shows
    // that the task stopped after its wait.
    EXPECT_EQ(received("clear_actions"), 0u);
}

TEST_F(PanelConversation, ReturnPressedTwiceSendsOneTurn)
{
    ASSERT_TRUE(open(false));
    const std::size_t before = c_.requests("turns").size();
    QQuickItem *field = harness_->find(u"questionField"_s);
    harness_->click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    harness_->type(u"why does this loop stop?"_s);
    EXPECT_EQ(c_.state->draft(), u"why does this loop stop?"_s) << "the typed draft reaches the state";
    QTest::keyClick(harness_->window(), Qt::Key_Return);
    QTest::keyClick(harness_->window(), Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return c_.requests("turns").size() > before; }, 5s));
    // The reply is spoken (the rig's speaker records it); the second Return has long been handled.
    ASSERT_TRUE(eventually([&] { return !c_.seams->spoken.empty(); }, 5s));
    // The wait above ends with the first turn, so a second one gets this extra time to show up
    // before the exact count.
    spin(300ms);
    const auto turns = c_.requests("turns");
    ASSERT_EQ(turns.size(), before + 1);
    EXPECT_EQ(consultrig::bodyOf(turns.back())["utterance"], "why does this loop stop?");
    harness_->settle();
    EXPECT_EQ(field->property("text").toString(), QString()) << "the sent draft is cleared";
}

TEST_F(PanelConversation, ABlankDraftSendsNothingAndStaysInTheField)
{
    ASSERT_TRUE(open(false));
    const std::size_t before = c_.requests("turns").size();
    QQuickItem *field = harness_->find(u"questionField"_s);
    harness_->click(field);
    harness_->type(u"   "_s);
    QTest::keyClick(harness_->window(), Qt::Key_Return);
    spin(300ms);
    harness_->settle();
    EXPECT_EQ(c_.requests("turns").size(), before);
    EXPECT_EQ(field->property("text").toString(), u"   "_s);
    EXPECT_EQ(c_.state->draft(), u"   "_s);
    // Nothing was sent, so the learner can go on typing in the same field.
    EXPECT_TRUE(field->isEnabled());
}

TEST_F(PanelConversation, TheNewestLineStaysInViewWhenANoticeOrTheBarTakesRoom)
{
    ASSERT_TRUE(open(false));
    for (int i = 0; i < 10; ++i)
        runTask(c_.state->sendTyped(u"why does line %1 stop?"_s.arg(i)));
    QQuickItem *list = harness_->find(u"transcriptList"_s);
    ASSERT_NE(list, nullptr);
    // Settles before measuring, as the row's position means nothing until the layout has caught
    // up.
    const auto newestAtTheBottom = [&] {
        harness_->settle();
        return lastRowAtBottom(list);
    };
    ASSERT_TRUE(waitFor(newestAtTheBottom));
    spin(300ms); // past the glide
    // The height with neither notice nor bar, used to tell when room has been taken and when it
    // has all been given back.
    const qreal fullHeight = list->height();

    c_.state->setNotice(english().editNotApplied);
    // Waits for the list to shrink first. Without that, the check below could pass on the old
    // layout, before the notice took any room.
    ASSERT_TRUE(waitFor([&] {
        harness_->settle();
        return list->height() < fullHeight;
    }));
    EXPECT_TRUE(newestAtTheBottom()) << "under the notice";
    ASSERT_TRUE(showEdit(editOf("a.py")));
    EXPECT_TRUE(newestAtTheBottom()) << "under the notice and the bar";
    c_.state->setNotice(std::nullopt);
    c_.state->setPendingEdit(std::nullopt);
    ASSERT_TRUE(waitFor([&] {
        harness_->settle();
        return list->height() == fullHeight;
    }));
    EXPECT_TRUE(newestAtTheBottom()) << "with the room back";
}

TEST_F(PanelConversation, ALongPasteIsTheSameBoundedTextInTheFieldTheQuestionAndTheTranscript)
{
    ASSERT_TRUE(open(false));
    // Needed for the day file, which is read further down.
    c_.state->setSaveTranscript(true);
    QQuickItem *field = harness_->find(u"questionField"_s);
    for (const Paste &paste : longPastes()) {
        SCOPED_TRACE(paste.name);
        QElapsedTimer pasting;
        pasting.start();
        ASSERT_TRUE(pasteInto(*harness_, *c_.state, paste.pasted));
        // The time is only printed; no limit is set on it.
        std::printf("paste of %s: the bounded draft shown after %lld ms\n", paste.name,
            static_cast<long long>(pasting.elapsed()));
        EXPECT_EQ(field->property("text").toString(), paste.bounded);
        EXPECT_EQ(c_.state->draft(), paste.bounded);

        const std::size_t before = c_.requests("turns").size();
        QTest::keyClick(harness_->window(), Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return c_.requests("turns").size() > before; }, 5s));
        EXPECT_EQ(consultrig::bodyOf(c_.requests("turns").back())["utterance"], paste.bounded.toStdString());
        const auto &lines = c_.state->lines()->lines();
        // Searches from the end for the newest line that is not from Nubo, since the reply may
        // already stand after the question.
        const auto asked
            = std::find_if(lines.rbegin(), lines.rend(), [](const auto &line) { return !line.fromNubo; });
        ASSERT_NE(asked, lines.rend());
        EXPECT_EQ(asked->text, paste.bounded);
        // The text is matched with the "): " before it and the blank line after it, so a longer or
        // shorter text in the file would not match.
        EXPECT_TRUE(
            staterig::fileContents(c_.dayFile()).contains((u"): "_s + paste.bounded + u"\n\n"_s).toUtf8()));
        // Lets this turn leave Thinking before the next paste is made and sent.
        ASSERT_TRUE(eventually([&] { return c_.state->phaseKind() != vantle::PhaseKind::Thinking; }, 5s));
    }
}

TEST(PanelLiveConversation, ALongPasteIsTheSameBoundedTextInTheFieldTheMessageAndTheTranscript)
{
    staterig::LiveRig live;
    ASSERT_TRUE(live.boot({}, {}));
    vantle::AppState &state = *live.state;
    state.setSetupComplete(true);
    // Declared after live, so the panel is destroyed before the state it shows.
    ViewHarness harness;
    const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(&state) }, { u"width"_s, 360 },
        { u"height"_s, 640 } };
    ASSERT_NE(harness.load(u"PanelRoot"_s, initial, { 360, 640 }), nullptr);
    runTask(state.toggleListeningForTesting());
    // The call has to be live for Return to send the text as a conversation item over the socket,
    // which is what the loop checks.
    ASSERT_EQ(state.phaseKind(), vantle::PhaseKind::Live);
    harness.settle();
    harness.grab();
    QQuickItem *field = harness.find(u"questionField"_s);
    for (const Paste &paste : longPastes()) {
        SCOPED_TRACE(paste.name);
        ASSERT_TRUE(pasteInto(harness, state, paste.pasted));
        EXPECT_EQ(field->property("text").toString(), paste.bounded);

        // Items from earlier pastes stay in the server's list, so a new one is recognised by the
        // count growing and then read with last().
        const qsizetype before = live.server.eventsOfType(u"conversation.item.create"_s).size();
        QTest::keyClick(harness.window(), Qt::Key_Return);
        ASSERT_TRUE(eventually(
            [&] { return live.server.eventsOfType(u"conversation.item.create"_s).size() > before; }));
        const QJsonObject item
            = live.server.eventsOfType(u"conversation.item.create"_s).last()[u"item"_s].toObject();
        EXPECT_EQ(item[u"content"_s].toArray().at(0)[u"text"_s].toString(), paste.bounded);
        EXPECT_EQ(state.lines()->lines().back().text, paste.bounded);
        // Sending typed text must not end the call, and the next paste relies on it still being
        // live.
        EXPECT_EQ(state.phaseKind(), vantle::PhaseKind::Live);
    }
}
