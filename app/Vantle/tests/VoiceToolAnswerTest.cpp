/*
 * Checks both directions of the voice tools' text interface: a tool name and its JSON arguments
 * are read into a Tool and a question, and outcomes are written back as compact JSON strings. Most
 * answers are compared as whole strings, so the key order, the escaping and the absence of
 * optional keys are part of what is fixed here. The functions take plain values and return plain
 * values; the one shared state is the current interface language, which a guard sets and restores.
 */
#include "state/VoiceToolAnswer.h"

#include "text/L10n.h"
#include "text/Strings.h"

#include <NuboCore/BackendError.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using nubo::BackendError;
using vantle::AppLanguage;
using vantle::Strings;
namespace answer = vantle::VoiceToolAnswer;
using answer::Tool;

namespace {

// Built by the JSON writer, so quotes, newlines and control characters in the question arrive
// properly escaped.
QString argumentsWith(const QString &question)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject { { u"question"_s, question } }).toJson());
}

// The unit may be several UTF-16 code units long, so the result's size is times multiplied by the
// unit's size, not times itself.
QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Sets the current language for one scope. The destructor puts the old one back even when a failed
// ASSERT leaves the test early, so later tests in the process are not affected.
class LanguageGuard
{
public:
    // The old language is read in the initialiser list, before the body overwrites it.
    explicit LanguageGuard(AppLanguage language)
        : m_before(vantle::L10n::currentLanguage())
    {
        vantle::L10n::setCurrent(language);
    }
    ~LanguageGuard() { vantle::L10n::setCurrent(m_before); }

private:
    AppLanguage m_before;
};

} // namespace

// No trimming and no case folding: a name that is off by one space or one capital is Unknown, as
// is a null string.
TEST(VoiceToolAnswer, NamesMatchExactly)
{
    const struct
    {
        QString name;
        Tool tool;
    } rows[] = {
        { u"consult_tutor"_s, Tool::ConsultTutor },
        { u"apply_pending_edit"_s, Tool::ApplyPendingEdit },
        { u"discard_pending_edit"_s, Tool::DiscardPendingEdit },
        { u"Consult_tutor"_s, Tool::Unknown },
        { u"consult_tutor "_s, Tool::Unknown },
        { u" apply_pending_edit"_s, Tool::Unknown },
        { u"DISCARD_PENDING_EDIT"_s, Tool::Unknown },
        { QString(), Tool::Unknown },
    };
    for (const auto &row : rows)
        EXPECT_EQ(answer::toolNamed(row.name), row.tool) << row.name.toStdString();
}

// Everything that gives no usable question ends in nullopt: text that is not exactly one JSON
// document, a top level that is not an object, a question that is absent, nested or not a string,
// and one that is blank. Blank includes Unicode spaces such as U+3000 and U+00A0, not just ASCII
// ones.
TEST(VoiceToolAnswer, ArgumentsThatYieldNoQuestion)
{
    const QString rows[] = {
        u"not json"_s,
        QString(),
        u"[]"_s,
        uR"(["why?"])"_s,
        uR"("q")"_s,
        u"{}"_s,
        uR"({"question":5})"_s,
        uR"({"question":null})"_s,
        uR"({"question":["why?"]})"_s,
        uR"({"question":{"text":"why?"}})"_s,
        uR"({"Question":"why?"})"_s,
        uR"({"args":{"question":"why?"}})"_s,
        uR"({"question":"why?"} trailing)"_s,
        uR"({"question":"why?")"_s,
        uR"({"question":" \n\u3000"})"_s,
        uR"({"question":"\t\r\n\u00a0\u2028\u2003"})"_s,
        uR"({"question":""})"_s,
    };
    for (const QString &arguments : rows)
        EXPECT_EQ(answer::questionFrom(arguments), std::nullopt) << arguments.toStdString();
}

// The limit is 4000 grapheme clusters, what a reader sees as characters, while QString's size and
// left() count UTF-16 code units. The expected values are therefore cut at different sizes for
// different texts.
TEST(VoiceToolAnswer, QuestionIsTrimmedAndCutByGraphemes)
{
    const QString ascii5000 = repeated(u"a"_s, 5000);
    // Each letter with its accent is two code units but one cluster, so 8000 units are within the
    // limit and stay whole.
    const QString combined4000 = repeated(u"e\u0301"_s, 4000);
    // One emoji is a surrogate pair, so 4000 of them are the 8000 units kept by left(8000).
    const QString emoji4001 = repeated(u"\U0001F600"_s, 4001);
    // Three surrogate pairs and two joiners make 8 code units, so 4000 families are 32000 units; a
    // cut by code points would split one.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s; // one cluster
    // The space is character 4000, the last one kept. White space is trimmed before the cut and
    // not after it, so the result ends in that space.
    const QString spaceAtCut = repeated(u"a"_s, 3999) + u" bcd"_s;
    // 262144 times 4 characters is 1048576, a question far over the limit.
    const QString megabyte = repeated(u"why "_s, 262144);
    const struct
    {
        const char *name;
        QString question;
        QString expected;
    } rows[] = {
        { "trimmed", u" \n\u3000 why is total None? \u2003\r\n"_s, u"why is total None?"_s },
        { "inner white space kept", u"line 1\n\nline 2"_s, u"line 1\n\nline 2"_s },
        { "5000 ASCII", ascii5000, ascii5000.left(4000) },
        { "4000 combined characters whole", combined4000, combined4000 },
        { "4001 combined characters", combined4000 + u"e\u0301"_s, combined4000 },
        { "4001 surrogate pairs", emoji4001, emoji4001.left(8000) },
        { "joined emoji count once", repeated(family, 4001), repeated(family, 4000) },
        { "the cut is not trimmed", spaceAtCut, spaceAtCut.left(4000) },
        { "trimmed before the cut", u"  "_s + ascii5000, ascii5000.left(4000) },
        { "1 MB", megabyte, megabyte.left(4000) },
    };
    for (const auto &row : rows) {
        const auto question = answer::questionFrom(argumentsWith(row.question));
        ASSERT_TRUE(question.has_value()) << row.name;
        EXPECT_EQ(question->size(), row.expected.size()) << row.name;
        // Compared inside EXPECT_TRUE so that a failure does not print both texts, which can be
        // thousands of characters long.
        EXPECT_TRUE(*question == row.expected) << row.name;
    }
}

TEST(VoiceToolAnswer, OtherKeysOfTheArgumentsAreIgnored)
{
    EXPECT_EQ(answer::questionFrom(uR"({"context":[1,2],"question":"why?","urgent":true})"_s), u"why?"_s);
}

// QJsonObject keeps its keys sorted, which gives the alphabetical order expected here. These four
// keys are present even when false or empty; the others appear only when there is something to
// report.
TEST(VoiceToolAnswer, PlainConsultAnswerHasExactlyFourKeys)
{
    answer::ConsultFacts facts;
    facts.say = u"Look at line 3."_s;
    facts.notes = u"total is never returned"_s;
    facts.projectAccess = true;
    EXPECT_EQ(answer::consultAnswer(facts),
        uR"({"editor_connected":false,"notes":"total is never returned","project_access":true,"say":"Look at line 3."})"_s);
}

TEST(VoiceToolAnswer, FullConsultAnswer)
{
    answer::ConsultFacts facts;
    facts.say = u"See the \"total\" line, señor."_s;
    // A null QString is written as an empty JSON string, not as null.
    facts.notes = QString();
    facts.editorConnected = true;
    facts.opened = { u"src/a.py"_s, u"src/b.py"_s };
    facts.openFailed = { u"routes.py"_s };
    facts.drewOnScreen = true;
    facts.pendingEdit = answer::ConsultFacts::PendingEdit { u"src/cart.py"_s, u"Returns the total."_s };
    EXPECT_EQ(answer::consultAnswer(facts),
        uR"({"drew_on_screen":true,"editor_connected":true,"notes":"","open_failed":["routes.py"],)"_s
        uR"("opened":["src/a.py","src/b.py"],"pending_edit":{"file":"src/cart.py","summary":"Returns the total."},)"_s
        uR"("project_access":false,"say":"See the \"total\" line, señor."})"_s);
}

// Each optional key depends on its own fact alone: a failed open does not bring an empty opened
// list with it.
TEST(VoiceToolAnswer, OptionalConsultKeysAppearAlone)
{
    answer::ConsultFacts onlyFailed;
    onlyFailed.openFailed = { u"routes.py"_s };
    const QJsonObject failed = QJsonDocument::fromJson(answer::consultAnswer(onlyFailed).toUtf8()).object();
    EXPECT_TRUE(failed.contains(u"open_failed"_s));
    EXPECT_FALSE(failed.contains(u"opened"_s));
    EXPECT_FALSE(failed.contains(u"drew_on_screen"_s));
    EXPECT_FALSE(failed.contains(u"pending_edit"_s));

    answer::ConsultFacts onlyEdit;
    // The summary key stays, with an empty string, when the edit has no summary.
    onlyEdit.pendingEdit = answer::ConsultFacts::PendingEdit { u"a.py"_s, QString() };
    const QJsonObject edit = QJsonDocument::fromJson(answer::consultAnswer(onlyEdit).toUtf8()).object();
    EXPECT_EQ(edit.value(u"pending_edit"_s).toObject(),
        (QJsonObject { { u"file"_s, u"a.py"_s }, { u"summary"_s, QString() } }));
    EXPECT_FALSE(edit.contains(u"open_failed"_s));
}

// The current language is Spanish here, yet the answer must be English, so the text cannot come
// from the current string table.
TEST(VoiceToolAnswer, ConsultFailureIsDescribedInEnglishWhateverTheLanguage)
{
    const LanguageGuard spanish(AppLanguage::spanish);
    const QString prefix = u"The tutor could not answer: "_s;
    const struct
    {
        // An exception_ptr lets backend errors and other exceptions share one table. The rate
        // limit gets a fixed sentence instead of its own message, the expired turn keeps its
        // message, an unreachable backend uses the English table, and other exceptions give their
        // what() text.
        std::exception_ptr error;
        QString detail;
    } rows[] = {
        { std::make_exception_ptr(BackendError::api(429, "tutor_rate_limited", "slow down")),
            u"The nubo is busy right now. Try again in a moment."_s },
        { std::make_exception_ptr(BackendError::api(409, "turn_expired", "the turn expired")),
            u"the turn expired"_s },
        { std::make_exception_ptr(BackendError::unreachable()), Strings::english().errUnreachable },
        { std::make_exception_ptr(std::runtime_error("disk on fire")), u"disk on fire"_s },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(answer::consultFailedAnswer(row.error),
            QString::fromUtf8(QJsonDocument(QJsonObject { { u"error"_s, prefix + row.detail } })
                                  .toJson(QJsonDocument::Compact)));
    }
}

// The reason follows the optional and not the outcome: an applied edit can carry one too, and
// without one the key is left out rather than written as null.
TEST(VoiceToolAnswer, ApplyAnswerCarriesAReasonOnlyWhenGiven)
{
    EXPECT_EQ(answer::applyAnswer(true, std::nullopt), uR"({"applied":true})"_s);
    EXPECT_EQ(answer::applyAnswer(false, u"There is no pending edit."_s),
        uR"({"applied":false,"reason":"There is no pending edit."})"_s);
    EXPECT_EQ(answer::applyAnswer(true, u"Applied with a conflict."_s),
        uR"({"applied":true,"reason":"Applied with a conflict."})"_s);
}

// These answers take no input, so the whole text is pinned, wording included.
TEST(VoiceToolAnswer, FixedAnswers)
{
    EXPECT_EQ(answer::discardAnswer(), uR"({"discarded":true})"_s);
    EXPECT_EQ(
        answer::questionMissingAnswer(), uR"({"error":"consult_tutor needs the learner's question."})"_s);
    EXPECT_EQ(answer::unknownToolAnswer(), uR"({"error":"Unknown tool."})"_s);
    EXPECT_EQ(answer::shuttingDownAnswer(), uR"({"error":"the app is shutting down"})"_s);
}
