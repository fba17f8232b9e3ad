/*
 * Checks the functions that turn an editor window count, project access, screen sharing and a
 * language into what the readouts and compact dots show, and the one that turns a phase into the
 * compact help. The wide tests walk combinations of these inputs and work out the expected signal,
 * colour and text from the same conditions. They take most wording from the Strings table, so a
 * wrong sentence there would match itself; other checks therefore spell sentences out. The
 * functions are called directly with plain values, without a state object or an event loop.
 */
#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/rules/CompactRules.h"
#include "views/rules/ReadoutRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;

namespace {

// Names one combination in a failure message. The flags print as digits, so one window with
// sharing but no access begins "windows 1 access 0 sharing 1", followed by the language tag.
std::string where(int windows, bool access, bool sharing, AppLanguage language)
{
    return "windows " + std::to_string(windows) + " access " + std::to_string(access) + " sharing "
        + std::to_string(sharing) + " " + languageTag(language).toStdString();
}

} // namespace

TEST(ReadoutRules, EveryCountAccessAndSharingInEveryLanguage)
{
    // Each language gets twelve combinations, among them access without an editor window, which
    // must still read as On for the project.
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        // Two is there besides one to show that the rule is "more than zero" and not "exactly
        // one".
        for (int windows : { 0, 1, 2 }) {
            for (bool access : { false, true }) {
                for (bool sharing : { false, true }) {
                    SCOPED_TRACE(where(windows, access, sharing, language));
                    const Readouts row = readouts(windows, access, sharing, language);
                    const bool editor = windows > 0;

                    // The editor's title is the same word in every language, which is why it is a
                    // literal here while the other two titles come from the table.
                    EXPECT_EQ(row.editor.title, u"EDITOR"_s);
                    EXPECT_EQ(row.editor.signal, editor ? Signal::On : Signal::Attention);
                    EXPECT_EQ(row.editor.help, editor ? text.editorOnHelp : text.editorOffHelp);
                    EXPECT_EQ(row.editor.accessibleName,
                        u"EDITOR: "_s + (editor ? text.signalOn : text.signalAttention));

                    // Access is looked at first and the editor second. No windows with access
                    // gives On, one window without access gives Attention, and no window without
                    // access gives Off. Swapping the two tests would turn a granted project into
                    // Attention whenever an editor is open.
                    const Signal project = access ? Signal::On : editor ? Signal::Attention : Signal::Off;
                    EXPECT_EQ(row.project.title, text.readoutProject);
                    EXPECT_EQ(row.project.signal, project);
                    // The help has two versions although the signal has three: Attention and Off
                    // share projectOffHelp.
                    EXPECT_EQ(row.project.help, access ? text.projectOnHelp : text.projectOffHelp);
                    // The same three-way choice again in words, since the spoken name has to tell
                    // Attention from Off where the help does not.
                    const QString projectWord = access ? text.signalOn
                        : editor                       ? text.signalAttention
                                                       : text.signalOff;
                    EXPECT_EQ(row.project.accessibleName, text.readoutProject + u": "_s + projectWord);

                    EXPECT_EQ(row.screen.title, text.readoutScreen);
                    // Screen sharing has no Attention: not sharing is a plain Off, whatever the
                    // other inputs are.
                    EXPECT_EQ(row.screen.signal, sharing ? Signal::On : Signal::Off);
                    EXPECT_EQ(row.screen.help, sharing ? text.screenOnHelp : text.screenOffHelp);
                    EXPECT_EQ(row.screen.accessibleName,
                        text.readoutScreen + u": "_s + (sharing ? text.signalOn : text.signalOff));
                }
            }
        }
    }
}

TEST(ReadoutRules, TheWordsAsTheLearnerHearsThem)
{
    // Literal sentences pin the table itself, which the loop above only compares with its own
    // entries.
    const Readouts english = readouts(0, false, false, AppLanguage::english);
    EXPECT_EQ(english.editor.accessibleName, u"EDITOR: needs attention"_s);
    EXPECT_EQ(english.editor.help, u"Your editor is not connected. Click to install the extension."_s);
    EXPECT_EQ(english.project.help, u"The nubo only sees the open file. Click to let it read the project."_s);
    // With one window and no access the Spanish readouts cover a different mix of signals from the
    // English ones.
    const Readouts spanish = readouts(1, false, false, AppLanguage::spanish);
    EXPECT_EQ(spanish.project.title, u"PROYECTO"_s);
    EXPECT_EQ(spanish.screen.accessibleName, u"PANTALLA: desactivado"_s);
    EXPECT_EQ(readouts(0, true, true, AppLanguage::portuguese).screen.accessibleName, u"TELA: ligado"_s);
    // A count below zero is no editor, as any reader of the count takes it.
    EXPECT_EQ(readouts(-1, false, false, AppLanguage::english), english);
}

TEST(ReadoutRules, DotAndTitleColoursOfEachSignal)
{
    // Stands for a part that is not painted. In each row exactly one of ring and fill is clear: On
    // and Attention are solid discs, and Off is a hollow ring.
    const QColor clear(Qt::transparent);
    const struct
    {
        Signal signal;
        QColor ring, fill, title;
    } rows[] = {
        { Signal::On, clear, Theme::accent, Theme::textSecondary },
        { Signal::Attention, clear, Theme::warn, Theme::textSecondary },
        { Signal::Off, Theme::textMuted, clear, Theme::textMuted },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(int(row.signal));
        // Ring and fill are compared as packed 8-bit values, so two colours that store the same
        // result differently count as equal. The title below is compared as a QColor.
        EXPECT_EQ(signalRingColour(row.signal).rgba(), row.ring.rgba());
        EXPECT_EQ(signalFillColour(row.signal).rgba(), row.fill.rgba());
        EXPECT_EQ(signalTitleColour(row.signal), row.title);
    }
}

TEST(CompactHelp, EveryPhaseInEveryLanguage)
{
    // A failed phase carries its own message, which must come back unchanged in each language,
    // markup characters included. An empty message gives an empty help and not some general
    // sentence.
    const struct
    {
        Phase phase;
        QString english, spanish, portuguese;
    } rows[] = {
        { Phase::of(PhaseKind::Starting), u"Starting…"_s, u"Iniciando…"_s, u"Iniciando…"_s },
        { Phase::of(PhaseKind::NeedsAPIKey), u"The OpenAI key is missing. Open the full panel."_s,
            u"Falta la clave de OpenAI. Abre el panel completo."_s,
            u"Falta a chave da OpenAI. Abra o painel completo."_s },
        { Phase::of(PhaseKind::Thinking), u"looking at your code…"_s, u"mirando tu código…"_s,
            u"olhando seu código…"_s },
        { Phase::of(PhaseKind::Speaking), u"speaking"_s, u"hablando"_s, u"falando"_s },
        { Phase::failed(u"Could not start the nubo's <b>backend</b>."_s),
            u"Could not start the nubo's <b>backend</b>."_s, u"Could not start the nubo's <b>backend</b>."_s,
            u"Could not start the nubo's <b>backend</b>."_s },
        { Phase::failed({}), {}, {}, {} },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(int(row.phase.kind));
        EXPECT_EQ(compactHelp(row.phase, AppLanguage::english), row.english);
        EXPECT_EQ(compactHelp(row.phase, AppLanguage::spanish), row.spanish);
        EXPECT_EQ(compactHelp(row.phase, AppLanguage::portuguese), row.portuguese);
    }
    // These three phases are checked against the table in each language, which shows that
    // Listening and Live share one entry while Idle has its own.
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        EXPECT_EQ(compactHelp(Phase::of(PhaseKind::Idle), language), text.miniIdle);
        // Dictation and a live conversation are both ended by a click.
        EXPECT_EQ(compactHelp(Phase::of(PhaseKind::Listening), language), text.miniLive);
        EXPECT_EQ(compactHelp(Phase::of(PhaseKind::Live), language), text.miniLive);
    }
    // Spells out the English entry, shortcut included, because the loop would accept any wording.
    EXPECT_EQ(compactHelp(Phase::of(PhaseKind::Live), AppLanguage::english),
        u"In conversation. Click or press Ctrl+Alt+Space to end it."_s);
}

TEST(CompactDots, EveryCountAccessAndSharingInEveryLanguage)
{
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        // The same rule as for the readouts, more than zero, tried with a larger count as well.
        for (int windows : { 0, 1, 2, 5 }) {
            for (bool access : { false, true }) {
                for (bool sharing : { false, true }) {
                    SCOPED_TRACE(where(windows, access, sharing, language));
                    const CompactDots dots = compactDots(windows, access, sharing, language);
                    const bool editor = windows > 0;
                    // The editor dot is a disc in both states.
                    EXPECT_TRUE(dots.editor.filled());
                    EXPECT_EQ(dots.editor.colour(), editor ? Theme::accent : Theme::warn);
                    // Without an editor the compact text differs from the readout's: it sends the
                    // learner to the full panel, where the readout's says to click.
                    EXPECT_EQ(dots.editor.help, editor ? text.editorOnHelp : text.miniEditorOff);

                    // Filled means any signal but Off. With neither access nor an editor the
                    // project dot is a muted ring; an editor alone makes it a warn disc, and
                    // access makes it an accent disc.
                    EXPECT_EQ(dots.project.filled(), access || editor);
                    EXPECT_EQ(dots.project.colour(),
                        access ? Theme::accent : editor ? Theme::warn : Theme::textMuted);
                    EXPECT_EQ(dots.project.help, access ? text.projectOnHelp : text.miniProjectOff);

                    EXPECT_EQ(dots.screen.filled(), sharing);
                    EXPECT_EQ(dots.screen.colour(), sharing ? Theme::accent : Theme::textMuted);
                    // The screen help is the readouts' own text, unlike the other two dots, whose
                    // off texts are the compact ones.
                    EXPECT_EQ(dots.screen.help, sharing ? text.screenOnHelp : text.screenOffHelp);
                }
            }
        }
    }
    // Pins the two compact off texts as sentences, one in English and one in Spanish.
    EXPECT_EQ(compactDots(0, false, false, AppLanguage::english).editor.help,
        u"Your editor is not connected. Open the full panel to install the extension."_s);
    EXPECT_EQ(compactDots(0, false, false, AppLanguage::spanish).project.help,
        u"El nubo solo ve el archivo abierto. Abre el panel completo para permitir más."_s);
}
