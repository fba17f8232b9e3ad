// test-label: qt
#include "views/SetupVM.h"

#include "FakeAppState.h"
#include "FakeMicAccess.h"
#include "text/L10n.h"
#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/FlagGlyphs.h"
#include "views/rules/WizardTexts.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;
using nubo::wire::LearnerLevel;

namespace {

// The model with the view-state writes that the key saving makes.
class TestSetupVM : public SetupVM
{
public:
    using SetupVM::setKeyProblem;
    using SetupVM::setSaving;
    using SetupVM::typedKey;
};

void runPosted()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A wizard opened over a fake state at `preview`, its arrival refresh already run.
class Wizard : public ::testing::Test
{
protected:
    void open(int preview = 0, AppLanguage language = AppLanguage::english)
    {
        state_.setPreviewSetupStep(preview);
        state_.setLanguage(language);
        vm_ = std::make_unique<TestSetupVM>();
        vm_->setMicAccess(&mic_);
        vm_->setState(&state_);
        runPosted();
        state_.calls.clear();
        mic_.reads = 0;
    }
    void openAt(SetupStep step) { open(static_cast<int>(step)); }

    FakeAppState state_;
    FakeMicAccess mic_;
    std::unique_ptr<TestSetupVM> vm_;
};

const char *nameOf(SetupStep step)
{
    static const char *names[] = { "language", "level", "apiKey", "microphone", "screen", "editor", "done" };
    return names[static_cast<int>(step)];
}

} // namespace

TEST_F(Wizard, OpensAtTheSampleSceneStepOnlyForOneToSix)
{
    const struct
    {
        int preview;
        SetupStep first;
    } rows[] = {
        { 0, SetupStep::Language },
        { 1, SetupStep::Level },
        { 2, SetupStep::ApiKey },
        { 3, SetupStep::Microphone },
        { 4, SetupStep::Screen },
        { 5, SetupStep::Editor },
        { 6, SetupStep::Done },
        { 7, SetupStep::Language },
        { 100, SetupStep::Language },
        { -1, SetupStep::Language },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.preview);
        open(row.preview);
        EXPECT_EQ(vm_->step(), row.first);
        EXPECT_EQ(vm_->showBack(), row.first != SetupStep::Language);
    }
    open(6);
    EXPECT_EQ(vm_->counter(), u"STEP 7 OF 7"_s);
    EXPECT_EQ(vm_->nextText(), u"Start"_s);
    open(2, AppLanguage::portuguese);
    EXPECT_EQ(vm_->counter(), u"PASSO 3 DE 7"_s);
}

TEST_F(Wizard, TheSampleStepIsReadOnceAtCreation)
{
    open(4);
    state_.setPreviewSetupStep(1);
    runPosted();
    EXPECT_EQ(vm_->step(), SetupStep::Screen);
}

TEST_F(Wizard, ReadsTheMicrophoneOnceAfterItIsMadeAndNotBefore)
{
    mic_.answer = MicStatus::Denied;
    state_.setPreviewSetupStep(0);
    TestSetupVM vm;
    vm.setMicAccess(&mic_);
    vm.setState(&state_);
    EXPECT_EQ(mic_.reads, 0);
    EXPECT_EQ(vm.mic(), MicStatus::Unknown);
    runPosted();
    EXPECT_EQ(mic_.reads, 1);
    EXPECT_EQ(vm.mic(), MicStatus::Denied);
    // Further state changes read nothing.
    state_.setEditorWindows(2);
    runPosted();
    EXPECT_EQ(mic_.reads, 1);
}

TEST_F(Wizard, TornDownWithItsRefreshQueuedItReadsNothing)
{
    auto vm = std::make_unique<TestSetupVM>();
    vm->setMicAccess(&mic_);
    vm->setState(&state_);
    vm.reset();
    runPosted();
    EXPECT_EQ(mic_.reads, 0);
}

TEST_F(Wizard, MovesStayOnTheLineClearTheKeyProblemAndReadTheMicrophoneOnArrival)
{
    const struct
    {
        SetupStep from;
        int offset;
        SetupStep to;
        int reads;
    } rows[] = {
        { SetupStep::Language, -1, SetupStep::Language, 0 },
        { SetupStep::Done, +1, SetupStep::Done, 0 },
        { SetupStep::ApiKey, +1, SetupStep::Microphone, 1 },
        { SetupStep::Screen, -1, SetupStep::Microphone, 1 },
        { SetupStep::Level, +1, SetupStep::ApiKey, 0 },
        { SetupStep::Microphone, -1, SetupStep::ApiKey, 0 },
        { SetupStep::Microphone, +1, SetupStep::Screen, 0 },
        { SetupStep::Editor, +1, SetupStep::Done, 0 },
        { SetupStep::Done, -1, SetupStep::Editor, 0 },
        { SetupStep::Level, -1, SetupStep::Language, 0 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.from)) + " by " + std::to_string(row.offset));
        mic_.answer = MicStatus::Unknown;
        openAt(row.from);
        vm_->setTypedKey(u"sk-typed"_s);
        vm_->setKeyProblem(u"That does not look like a key."_s);
        runPosted();
        mic_.answer = MicStatus::Granted;
        QSignalSpy changed(vm_.get(), &SetupVM::changed);
        vm_->move(row.offset);
        EXPECT_EQ(vm_->step(), row.to);
        EXPECT_EQ(mic_.reads, row.reads);
        const bool moved = row.to != row.from;
        EXPECT_EQ(vm_->keyProblem().isEmpty(), moved);
        EXPECT_EQ(vm_->typedKey(), u"sk-typed"_s); // kept across steps
        EXPECT_EQ(vm_->mic(), row.reads ? MicStatus::Granted : MicStatus::Unknown);
        runPosted();
        EXPECT_EQ(changed.count(), moved ? 1 : 0);
        EXPECT_TRUE(state_.calls.isEmpty());
    }
}

TEST_F(Wizard, ARefreshWritesTheStatusEveryTime)
{
    openAt(SetupStep::ApiKey);
    mic_.answer = MicStatus::Denied;
    vm_->move(+1);
    EXPECT_EQ(vm_->mic(), MicStatus::Denied);
    vm_->move(-1);
    mic_.answer = MicStatus::Unknown;
    vm_->move(+1);
    EXPECT_EQ(vm_->mic(), MicStatus::Unknown);
    EXPECT_EQ(mic_.reads, 2);
}

TEST_F(Wizard, SkipAndAdvanceByStep)
{
    struct Row
    {
        SetupStep step;
        MicStatus mic = MicStatus::Unknown;
        bool shareScreen = false;
        int editorWindows = 0;
        bool hasKey = false;
        QString key = {};
        bool saving = false;
        bool canSkip = false;
        bool canAdvance = true;
        const char *what = "";
    };
    const Row rows[] = {
        { .step = SetupStep::Language, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::Level, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::Done, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::ApiKey, .canAdvance = false, .what = "nothing stored or typed" },
        { .step = SetupStep::ApiKey, .key = u" \t\r\n"_s, .canAdvance = false, .what = "white space only" },
        { .step = SetupStep::ApiKey,
            .key = u"\u2028\u00A0\u3000\u0085"_s,
            .canAdvance = false,
            .what = "Unicode separators only" },
        { .step = SetupStep::ApiKey, .key = u"  x  "_s, .canAdvance = true, .what = "one character" },
        { .step = SetupStep::ApiKey, .hasKey = true, .canAdvance = true, .what = "a key stored" },
        { .step = SetupStep::ApiKey,
            .hasKey = true,
            .saving = true,
            .canAdvance = false,
            .what = "saving with a key stored" },
        { .step = SetupStep::ApiKey,
            .key = u"sk-abc"_s,
            .saving = true,
            .canAdvance = false,
            .what = "saving a typed key" },
        { .step = SetupStep::Microphone, .mic = MicStatus::Unknown, .canSkip = true, .canAdvance = false },
        { .step = SetupStep::Microphone, .mic = MicStatus::Denied, .canSkip = true, .canAdvance = false },
        { .step = SetupStep::Microphone, .mic = MicStatus::Granted, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::Screen, .shareScreen = false, .canSkip = true, .canAdvance = false },
        { .step = SetupStep::Screen, .shareScreen = true, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::Editor, .editorWindows = 0, .canSkip = true, .canAdvance = false },
        { .step = SetupStep::Editor, .editorWindows = 1, .canSkip = false, .canAdvance = true },
        { .step = SetupStep::Editor, .editorWindows = 3, .canSkip = false, .canAdvance = true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.step)) + ": " + row.what);
        state_.setShareScreen(row.shareScreen);
        state_.setEditorWindows(row.editorWindows);
        state_.setHasAPIKey(row.hasKey);
        mic_.answer = row.mic;
        openAt(row.step);
        vm_->setTypedKey(row.key);
        vm_->setSaving(row.saving);
        EXPECT_EQ(vm_->canSkip(), row.canSkip);
        EXPECT_EQ(vm_->canAdvance(), row.canAdvance);
    }
}

TEST_F(Wizard, TheRulesFollowTheStateWhileTheStepIsShown)
{
    openAt(SetupStep::Editor);
    EXPECT_TRUE(vm_->canSkip());
    QSignalSpy changed(vm_.get(), &SetupVM::changed);
    state_.setEditorWindows(1);
    runPosted();
    EXPECT_FALSE(vm_->canSkip());
    EXPECT_TRUE(vm_->canAdvance());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(Wizard, NextByStep)
{
    using Calls = QList<FakeAppState::Call>;
    const struct
    {
        SetupStep from;
        SetupStep to;
        Calls calls;
    } rows[] = {
        { SetupStep::Language, SetupStep::Level, {} },
        { SetupStep::Level, SetupStep::ApiKey, {} },
        { SetupStep::Microphone, SetupStep::Screen, {} },
        { SetupStep::Screen, SetupStep::Editor, {} },
        { SetupStep::Editor, SetupStep::Done, {} }, // does not finish
        { SetupStep::Done, SetupStep::Done, { { u"setSetupComplete"_s, { true } } } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(nameOf(row.from));
        openAt(row.from);
        state_.setSetupComplete(false);
        state_.calls.clear();
        vm_->next();
        EXPECT_EQ(vm_->step(), row.to);
        runPosted();
        EXPECT_EQ(vm_->step(), row.to);
        EXPECT_EQ(state_.calls, row.calls);
        EXPECT_EQ(state_.setupComplete(), row.from == SetupStep::Done);
        EXPECT_FALSE(state_.compact());
    }
}

TEST_F(Wizard, EveryTapOnARowSetsItAgainAndTheStepStays)
{
    open(0);
    vm_->chooseLanguage(1);
    vm_->chooseLanguage(1);
    vm_->chooseLevel(2);
    vm_->chooseLevel(2);
    vm_->chooseLanguage(3); // no such row
    vm_->chooseLevel(-1);
    const QList<FakeAppState::Call> expected = {
        { u"setLanguage"_s, { u"es-ES"_s } },
        { u"setLanguage"_s, { u"es-ES"_s } },
        { u"setLevel"_s, { int(LearnerLevel::Advanced) } },
        { u"setLevel"_s, { int(LearnerLevel::Advanced) } },
    };
    EXPECT_EQ(state_.calls, expected);
    runPosted();
    EXPECT_EQ(vm_->step(), SetupStep::Language);
    EXPECT_EQ(vm_->chosenLanguage(), 1);
    EXPECT_EQ(vm_->chosenLevel(), 2);
    EXPECT_EQ(vm_->title(), u"Te damos la bienvenida a Vantle"_s);
    EXPECT_EQ(vm_->languageNames(), (QStringList { u"English"_s, u"Español"_s, u"Português"_s }));
}

TEST_F(Wizard, ALanguageChangedElsewhereRelabelsEverythingAndKeepsTheStep)
{
    openAt(SetupStep::Screen);
    EXPECT_EQ(vm_->counter(), u"STEP 5 OF 7"_s);
    EXPECT_EQ(vm_->skipText(), u"Skip for now"_s);
    state_.setLanguage(AppLanguage::spanish);
    runPosted();
    EXPECT_EQ(vm_->step(), SetupStep::Screen);
    EXPECT_EQ(vm_->counter(), u"PASO 5 DE 7"_s);
    EXPECT_EQ(vm_->title(), u"Muéstrale tu pantalla al nubo (opcional)"_s);
    EXPECT_EQ(vm_->backText(), u"Atrás"_s);
    EXPECT_EQ(vm_->skipText(), u"Saltar por ahora"_s);
    EXPECT_EQ(vm_->nextText(), u"Siguiente"_s);
    EXPECT_EQ(vm_->levelNames().first(), u"Principiante"_s);
}

TEST_F(Wizard, TextsComeFromTheStatesLanguageNotTheAppWideTable)
{
    L10n::setCurrent(AppLanguage::spanish);
    open(0, AppLanguage::english);
    EXPECT_EQ(vm_->title(), u"Welcome to Vantle"_s);
    EXPECT_EQ(vm_->nextText(), u"Next"_s);
    L10n::setCurrent(AppLanguage::english);
    open(0, AppLanguage::portuguese);
    EXPECT_EQ(vm_->title(), u"Boas-vindas ao Vantle"_s);
    EXPECT_EQ(vm_->nextText(), u"Avançar"_s);
}

TEST_F(Wizard, NotificationsComeOneTurnAfterAStepChange)
{
    openAt(SetupStep::Language);
    QSignalSpy changed(vm_.get(), &SetupVM::changed);
    vm_->move(+1);
    vm_->move(+1);
    EXPECT_EQ(vm_->step(), SetupStep::ApiKey);
    EXPECT_EQ(vm_->title(), u"Connect your OpenAI key"_s);
    EXPECT_EQ(changed.count(), 0);
    runPosted();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(Wizard, WithTheStateGoneItsActionsDoNothing)
{
    auto state = std::make_unique<FakeAppState>();
    TestSetupVM vm;
    vm.setMicAccess(&mic_);
    vm.setState(state.get());
    runPosted();
    state.reset();
    vm.move(+1);
    vm.next();
    vm.chooseLanguage(1);
    runPosted();
    EXPECT_EQ(vm.step(), SetupStep::Language);
    EXPECT_EQ(vm.title(), u"Welcome to Vantle"_s);
}

TEST(WizardTexts, TitlesAndBodiesInEveryLanguage)
{
    const struct
    {
        SetupStep step;
        std::array<const char8_t *, 3> titles; // english, spanish, portuguese
        std::array<const char8_t *, 3> bodies;
    } rows[] = {
        { SetupStep::Language,
            { u8"Welcome to Vantle", u8"Te damos la bienvenida a Vantle", u8"Boas-vindas ao Vantle" },
            { u8"A few quick steps and you can start talking. First, pick the language you want to speak "
              u8"with "
              u8"the nubo.",
                u8"Unos pasos rápidos y ya puedes hablar. Primero, elige el idioma en que quieres hablar con "
                u8"el "
                u8"nubo.",
                u8"Alguns passos rápidos e você já pode conversar. Primeiro, escolha o idioma em que quer "
                u8"falar "
                u8"com o nubo." } },
        { SetupStep::Level,
            { u8"How much help do you want?", u8"¿Cuánta ayuda quieres?", u8"Quanta ajuda você quer?" },
            { u8"You can change this any time from the top of the panel.",
                u8"Puedes cambiarlo cuando quieras desde la parte de arriba del panel.",
                u8"Dá para mudar quando quiser, no topo do painel." } },
        { SetupStep::ApiKey,
            { u8"Connect your OpenAI key", u8"Conecta tu clave de OpenAI", u8"Conecte sua chave da OpenAI" },
            { u8"The nubo runs on OpenAI: one key powers both the tutor that reads your code and the live "
              u8"voice.",
                u8"El nubo funciona con OpenAI: una sola clave sirve para el tutor que lee tu código y para "
                u8"la "
                u8"voz en vivo.",
                u8"O nubo funciona com a OpenAI: uma chave só serve para o tutor que lê seu código e para a "
                u8"voz "
                u8"ao vivo." } },
        { SetupStep::Microphone,
            { u8"Let the nubo hear you", u8"Deja que el nubo te oiga", u8"Deixe o nubo ouvir você" },
            { u8"You talk to the nubo out loud, so it needs the microphone. Audio is only sent while a "
              u8"conversation is open.",
                u8"Hablas con el nubo en voz alta, así que necesita el micrófono. El audio solo se envía "
                u8"mientras hay una conversación abierta.",
                u8"Você conversa com o nubo em voz alta, então ele precisa do microfone. O áudio só é "
                u8"enviado "
                u8"enquanto uma conversa está aberta." } },
        { SetupStep::Screen,
            { u8"Show the nubo your screen (optional)", u8"Muéstrale tu pantalla al nubo (opcional)",
                u8"Mostre sua tela ao nubo (opcional)" },
            { u8"With screen sharing, the nubo can see errors in the terminal or the browser and point at "
              u8"them. "
              u8"A screenshot is taken only when you ask something. You can turn it off any time.",
                u8"Si compartes la pantalla, el nubo puede ver errores en la terminal o el navegador y "
                u8"señalarlos. Solo se toma una captura cuando preguntas algo. Puedes desactivarlo cuando "
                u8"quieras.",
                u8"Compartilhando a tela, o nubo vê erros no terminal ou no navegador e aponta para eles. A "
                u8"captura só é feita quando você pergunta algo. Dá para desligar quando quiser." } },
        { SetupStep::Editor, { u8"Connect your editor", u8"Conecta tu editor", u8"Conecte seu editor" },
            { u8"Works with VS Code and editors built on it, such as Cursor, Windsurf and VSCodium. The "
              u8"extension "
              u8"lets the nubo read the open file, point at lines and open files for you. Without it, the "
              u8"nubo "
              u8"only sees your screen.",
                u8"Funciona con VS Code y los editores basados en él, como Cursor, Windsurf y VSCodium. La "
                u8"extensión permite que el nubo lea el archivo abierto, señale líneas y abra archivos por "
                u8"ti. "
                u8"Sin ella, el nubo solo ve tu pantalla.",
                u8"Funciona com o VS Code e os editores baseados nele, como Cursor, Windsurf e VSCodium. A "
                u8"extensão deixa o nubo ler o arquivo aberto, apontar linhas e abrir arquivos para você. "
                u8"Sem "
                u8"ela, o nubo só vê sua tela." } },
        // The last step's text names the Linux hot key.
        { SetupStep::Done, { u8"You’re all set", u8"Todo listo", u8"Tudo pronto" },
            { u8"Press Ctrl+Alt+Space anywhere, or click the orb, and just start talking. Ask “why doesn’t "
              u8"this "
              u8"work?” and the nubo will look.",
                u8"Pulsa Ctrl+Alt+Espacio en cualquier lugar, o haz clic en el orbe, y empieza a hablar. "
                u8"Pregunta “¿por qué no funciona esto?” y el nubo mirará.",
                u8"Aperte Ctrl+Alt+Espaço em qualquer lugar, ou clique no orbe, e comece a falar. "
                u8"Pergunte “por que isso não funciona?” e o nubo vai olhar." } },
    };
    auto bytes = [](const QString &text) { return text.toStdString(); };
    auto wanted = [](const char8_t *text) { return std::string(reinterpret_cast<const char *>(text)); };
    for (const auto &row : rows) {
        for (size_t i = 0; i < allAppLanguages.size(); ++i) {
            const AppLanguage language = allAppLanguages[i];
            SCOPED_TRACE(std::string(nameOf(row.step)) + " in " + std::to_string(i));
            const QString title = WizardTexts::title(row.step, language);
            const QString body = WizardTexts::body(row.step, language);
            EXPECT_EQ(bytes(title), wanted(row.titles[i]));
            EXPECT_EQ(bytes(body), wanted(row.bodies[i]));
            // Precomposed letters only.
            EXPECT_EQ(title, title.normalized(QString::NormalizationForm_C));
            EXPECT_EQ(body, body.normalized(QString::NormalizationForm_C));
        }
    }
}

TEST(WizardTexts, CountersNumberTheStepsFromOne)
{
    EXPECT_EQ(WizardTexts::counter(SetupStep::ApiKey, AppLanguage::english), u"STEP 3 OF 7"_s);
    EXPECT_EQ(WizardTexts::counter(SetupStep::ApiKey, AppLanguage::spanish), u"PASO 3 DE 7"_s);
    EXPECT_EQ(WizardTexts::counter(SetupStep::ApiKey, AppLanguage::portuguese), u"PASSO 3 DE 7"_s);
    EXPECT_EQ(WizardTexts::counter(SetupStep::Language, AppLanguage::english), u"STEP 1 OF 7"_s);
    EXPECT_EQ(WizardTexts::counter(SetupStep::Done, AppLanguage::spanish), u"PASO 7 DE 7"_s);
}

TEST(FlagGlyphs, OnlyAFontThatJoinsThePairIntoOneFlagCounts)
{
    const QFont font = Theme::font(26);
    // The emoji font is one of the packages the project installs.
    for (AppLanguage language : allAppLanguages)
        EXPECT_TRUE(fontsDrawFlag(languageFlag(language), font))
            << languageCountryCode(language).toStdString();
    EXPECT_FALSE(fontsDrawFlag(u"US"_s, font)); // two glyphs
    EXPECT_FALSE(fontsDrawFlag({}, font));
    EXPECT_FALSE(fontsDrawFlag(u"\u0378"_s, font)); // unassigned: no font has it
}
