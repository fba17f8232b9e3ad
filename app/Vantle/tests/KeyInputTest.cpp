// test-label: unit
#include "views/KeyInput.h"

#include <gtest/gtest.h>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;
using Outcome = KeyInput::Outcome;

namespace {

const QString kKey = u"sk-abcdefghijklmnopqrstuvwxyz012345"_s;

bool isZs(char16_t c)
{
    return QChar(c).category() == QChar::Separator_Space;
}

} // namespace

TEST(KeyInput, EachTrimStripsExactlyItsSetAtBothEnds)
{
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const char16_t unit = char16_t(c);
        const QString padded = QString(QChar(unit)) + u"k k"_s + QChar(unit);
        const bool forSave = isZs(unit) || unit == 0x2028 || unit == 0x2029 || (unit >= 0x09 && unit <= 0x0D)
            || unit == 0x85;
        const bool forEnable = isZs(unit) || unit == 0x09;
        SCOPED_TRACE(QString::number(uint(c), 16).toStdString());
        EXPECT_EQ(KeyInput::trimForSave(padded) == u"k k"_s, forSave);
        EXPECT_EQ(KeyInput::trimForEnable(padded) == u"k k"_s, forEnable);
    }
}

TEST(KeyInput, WhatSaveMayDoWithEachTypedText)
{
    struct Row
    {
        const char *what;
        QString typed;
        bool canSave;
        Outcome outcome;
    };
    const QString nbsp(QChar(0x00A0));
    const Row rows[] = {
        { "empty", QString(), false, Outcome::WrongShape },
        { "spaces and a tab", u" \t "_s, false, Outcome::WrongShape },
        { "no-break space only", nbsp + nbsp, false, Outcome::WrongShape },
        { "a line break", u"\n"_s, true, Outcome::WrongShape },
        { "CR LF and a space", u"\r\n "_s, true, Outcome::WrongShape },
        { "line separator only", QString(QChar(0x2028)), true, Outcome::WrongShape },
        { "next line around a key", QChar(0x85) + kKey + QChar(0x85), true, Outcome::Ok },
        { "blanks of every kind around a key", u" \t\n"_s + nbsp + kKey + u"\r\n\u2029 "_s, true,
            Outcome::Ok },
        { "inner space", u"sk-abcdefghij klmnopqrst"_s, true, Outcome::WrongShape },
        { "inner line break", u"sk-abcdefghij\nklmnopqrst"_s, true, Outcome::WrongShape },
        { "19 characters", u"sk-"_s + QString(16, u'a'), true, Outcome::WrongShape },
        { "20 characters", u"sk-"_s + QString(17, u'a'), true, Outcome::Ok },
        { "20 characters after trimming", u"  sk-"_s + QString(17, u'a') + u"\n"_s, true, Outcome::Ok },
        { "upper-case OpenAI prefix", u"SK-abcdefghijklmnopqrst"_s, true, Outcome::WrongShape },
        { "upper-case Anthropic prefix", u"SK-ANT-abcdefghijklmnopqrst"_s, true, Outcome::WrongShape },
        { "Anthropic prefix", u"sk-ant-api03-abcdefghijklmnopqrst"_s, true, Outcome::Anthropic },
        { "Anthropic prefix after spaces", u"  \tsk-ant-api03-abcdefghijklmnopqrst"_s, true,
            Outcome::Anthropic },
        { "Anthropic prefix alone", u"sk-ant-"_s, true, Outcome::Anthropic },
        { "a non-ASCII letter", u"sk-abcdefghijklmnopqrs\u00e9"_s, true, Outcome::WrongShape },
        { "a dot", u"sk-abcdefghij.klmnopqrst"_s, true, Outcome::WrongShape },
        { "a slash", u"sk-abcdefghij/klmnopqrst"_s, true, Outcome::WrongShape },
        { "prefix only", u"sk-"_s, true, Outcome::WrongShape },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(!KeyInput::trimForEnable(row.typed).isEmpty(), row.canSave);
        const QString key = KeyInput::trimForSave(row.typed);
        EXPECT_EQ(KeyInput::classify(key), row.outcome);
        if (row.outcome == Outcome::Ok) {
            EXPECT_TRUE(key.startsWith(u"sk-"_s) && !key.front().isSpace() && !key.back().isSpace());
        }
    }
}

TEST(KeyInput, ProblemTextsAndThePlaceholder)
{
    for (AppLanguage language : allAppLanguages) {
        const Strings &strings = Strings::forLanguage(language);
        EXPECT_TRUE(KeyInput::problem(Outcome::Ok, strings).isEmpty());
        EXPECT_EQ(KeyInput::problem(Outcome::Anthropic, strings), strings.setupKeyIsAnthropic);
        EXPECT_EQ(KeyInput::problem(Outcome::WrongShape, strings), strings.setupKeyLooksWrong);
    }
    EXPECT_EQ(KeyInput::placeholder(), u"sk-\u2026"_s);
}
