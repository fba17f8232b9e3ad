/*
 * Trims, classifies and wipes typed key text with stateless functions. A caller passes the result
 * of trimForSave() to classify() and that outcome to problem() for the message to show.
 */
#include "views/KeyInput.h"

#include <NuboCore/KeyStore.h>

#include <QChar>

namespace vantle {
namespace {

bool isBlankOnALine(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString KeyInput::trimForEnable(QStringView typed)
{
    // The range [begin, end) shrinks from both sides and is empty for all-blank input. A tab,
    // "ab", a space and a line break keep everything after the tab, because the line break stops
    // the scan from the end.
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && isBlankOnALine(typed[begin]))
        ++begin;
    while (end > begin && isBlankOnALine(typed[end - 1]))
        --end;
    return typed.sliced(begin, end - begin).toString();
}

QString KeyInput::trimForSave(QStringView typed)
{
    // QChar::isSpace is exactly that set.
    return typed.trimmed().toString();
}

KeyInput::Outcome KeyInput::classify(QStringView trimmedKey)
{
    // The OpenAI test comes first and wins; the Anthropic test just picks the more telling refusal
    // for a key that failed it.
    if (nubo::APIKeys::looksLikeOpenAIKey(trimmedKey))
        return Outcome::Ok;
    return nubo::APIKeys::isAnthropicKey(trimmedKey) ? Outcome::Anthropic : Outcome::WrongShape;
}

QString KeyInput::problem(Outcome outcome, const Strings &strings)
{
    switch (outcome) {
    case Outcome::Ok:
        return {};
    case Outcome::Anthropic:
        return strings.setupKeyIsAnthropic;
    case Outcome::WrongShape:
        return strings.setupKeyLooksWrong;
    }
    // Reached for a value outside the enumerators, which gets the general message rather than the
    // empty text that means Ok.
    return strings.setupKeyLooksWrong;
}

QString KeyInput::placeholder()
{
    return nubo::APIKeys::openAIPrefix() + QChar(0x2026);
}

void KeyInput::wipe(QString &text)
{
    if (!text.isEmpty())
        text.fill(QChar(0));
    text.clear();
}

} // namespace vantle
