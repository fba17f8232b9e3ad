#include "views/conversation/ComposerVM.h"

#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/rules/StatusRules.h"
#include "views/rules/TalkButtonRule.h"

#include <NuboCore/RequestBounds.h>

namespace vantle {

ComposerVM::ComposerVM(QObject *parent)
    : ViewModel(parent)
{ }

bool ComposerVM::refresh(AppStateFacade &state)
{
    const Phase phase = state.phase();
    const AppLanguage language = state.language();
    const bool canTalk = state.canTalk();
    const TalkButton button = talkButton(phase, canTalk, state.orbMode(), language);
    const bool ending = statusFor(phase, language).inConversation;
    Look next {
        .talkEnabled = button.enabled,
        .talkHelp = button.help,
        .talkLabel = button.label,
        .talkGlyph = ending ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill"),
        .talkTint = ending ? Theme::stop : Theme::accent,
        .fieldEnabled = canTalk,
        .placeholder = Strings::forLanguage(language).composerPlaceholder,
        .draft = state.draft(),
    };
    if (next == m_look)
        return false;
    m_look = std::move(next);
    return true;
}

void ComposerVM::talk()
{
    if (AppStateFacade *state = live())
        state->toggleListening();
}

QString ComposerVM::boundedDraft(const QString &text)
{
    // A scalar takes at least one UTF-16 unit, so a text this short is within the bound.
    if (text.size() <= static_cast<qsizetype>(nubo::RequestBounds::kMaxUtteranceScalars))
        return text;
    return QString::fromStdString(nubo::RequestBounds::boundUtterance(text.toStdString()));
}

void ComposerVM::setDraft(const QString &text)
{
    AppStateFacade *state = live();
    if (!state)
        return;
    const QString bounded = boundedDraft(text);
    state->setDraft(bounded);
    // The field holds the longer text it was given; when the state's draft stays as it was, only
    // a fresh notice puts the cut one back in the field. Sent after the field's edit is handled.
    if (bounded != text)
        QMetaObject::invokeMethod(
            this, [this] { emit changed(); }, Qt::QueuedConnection);
}

void ComposerVM::send()
{
    if (AppStateFacade *state = live())
        state->sendDraft();
}

} // namespace vantle
