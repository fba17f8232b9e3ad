#include "views/conversation/ComposerVM.h"

#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/rules/StatusRules.h"
#include "views/rules/TalkButtonRule.h"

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

void ComposerVM::setDraft(const QString &text)
{
    if (AppStateFacade *state = live())
        state->setDraft(text);
}

void ComposerVM::send()
{
    if (AppStateFacade *state = live())
        state->sendDraft();
}

} // namespace vantle
