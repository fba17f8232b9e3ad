// test-label: qt
// The wizard's key, microphone, screen and editor steps over a fake state: the key's saving, the
// microphone request, the links, the screen share and the editor step's forms.
#include "views/SetupVM.h"

#include "FakeAppState.h"
#include "FakeLinkOpener.h"
#include "FakeMicAccess.h"
#include "text/Strings.h"
#include "views/KeyInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kGoodKey = u"sk-proj-abcdefghijklmnopqrstuvwxyz0123"_s;

class TestSetupVM : public SetupVM
{
public:
    using SetupVM::typedKey;
};

// A state whose installer answer is counted.
class CountingState : public FakeAppState
{
public:
    bool canInstallExtension() const override
    {
        ++installerReads;
        return FakeAppState::canInstallExtension();
    }
    mutable int installerReads = 0;
};

void runPosted()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QList<FakeAppState::Call> callsNamed(const FakeAppState &state, const QString &name)
{
    QList<FakeAppState::Call> found;
    for (const FakeAppState::Call &call : state.calls) {
        if (call.name == name)
            found << call;
    }
    return found;
}

class Steps : public ::testing::Test
{
protected:
    void openAt(SetupStep step)
    {
        state_.setPreviewSetupStep(static_cast<int>(step));
        vm_ = std::make_unique<TestSetupVM>();
        vm_->setMicAccess(&mic_);
        vm_->setLinkOpener(&links_);
        vm_->setState(&state_);
        runPosted();
        state_.calls.clear();
    }
    CountingState state_;
    FakeMicAccess mic_;
    FakeLinkOpener links_;
    std::unique_ptr<TestSetupVM> vm_;
};

} // namespace

TEST_F(Steps, SavingTheKeyByWhatWasTyped)
{
    const Strings &english = Strings::forLanguage(AppLanguage::english);
    const struct
    {
        const char *what;
        bool hasKey;
        QString typed;
        bool storeAccepts;
        SetupStep after;
        QString problem;
        QStringList stored; // what reached the state's save
        QString typedAfter;
    } rows[] = {
        { "nothing typed, a key stored", true, {}, true, SetupStep::Microphone, {}, {}, {} },
        { "white space, a key stored", true, u" \t\n"_s, true, SetupStep::Microphone, {}, {}, u" \t\n"_s },
        { "nothing typed, none stored", false, {}, true, SetupStep::ApiKey, english.setupKeyLooksWrong, {}, {} },
        { "line breaks only, none stored", false, u"\n\r\n"_s, true, SetupStep::ApiKey, english.setupKeyLooksWrong, {},
            u"\n\r\n"_s },
        { "the other provider's key", false, u"sk-ant-api03-abcdefghijklmnop"_s, true, SetupStep::ApiKey,
            english.setupKeyIsAnthropic, {}, u"sk-ant-api03-abcdefghijklmnop"_s },
        { "no key at all", true, u"hello"_s, true, SetupStep::ApiKey, english.setupKeyLooksWrong, {}, u"hello"_s },
        { "a good key, pasted with spaces and a line break", false, u"  "_s + kGoodKey + u"\n"_s, true,
            SetupStep::Microphone, {}, { kGoodKey }, {} },
        { "a good key the store refuses", false, kGoodKey, false, SetupStep::ApiKey, english.saveKeysFailed,
            { kGoodKey }, kGoodKey },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        state_.setHasAPIKey(row.hasKey);
        state_.setSaveKeyResult(row.storeAccepts);
        state_.holdSaves();
        openAt(SetupStep::ApiKey);
        vm_->setTypedKey(row.typed);
        vm_->next();
        // Held at the state's save: only a key of the right shape gets there.
        EXPECT_EQ(vm_->saving(), !row.stored.isEmpty());
        state_.releaseSaves();
        runPosted();
        EXPECT_EQ(vm_->step(), row.after);
        EXPECT_EQ(vm_->keyProblem(), row.problem);
        EXPECT_FALSE(vm_->saving());
        QStringList stored;
        for (const auto &call : callsNamed(state_, u"saveAPIKey"_s))
            stored << call.arguments.value(0).toString();
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(vm_->typedKey(), row.typedAfter);
    }
}

TEST_F(Steps, ASecondReturnOrNextDuringASaveStoresNothingMore)
{
    state_.holdSaves();
    openAt(SetupStep::ApiKey);
    vm_->setTypedKey(kGoodKey);
    vm_->next();
    // Before any event runs: the save is already waiting.
    EXPECT_TRUE(vm_->saving());
    vm_->next();
    runPosted();
    vm_->next();
    EXPECT_FALSE(vm_->canAdvance());
    state_.releaseSaves();
    runPosted();
    EXPECT_EQ(callsNamed(state_, u"saveAPIKey"_s).size(), 1);
    EXPECT_EQ(vm_->step(), SetupStep::Microphone);
}

TEST_F(Steps, AnEarlierProblemStaysWhileTheNextSaveRunsAndTheFailureTakesTheLanguageOfItsEnd)
{
    state_.setSaveKeyResult(false);
    openAt(SetupStep::ApiKey);
    vm_->setTypedKey(u"nope"_s);
    vm_->next();
    const QString earlier = vm_->keyProblem();
    ASSERT_FALSE(earlier.isEmpty());
    state_.holdSaves();
    vm_->setTypedKey(kGoodKey);
    vm_->next();
    EXPECT_EQ(vm_->keyProblem(), earlier);
    state_.setLanguage(AppLanguage::portuguese);
    state_.releaseSaves();
    runPosted();
    EXPECT_EQ(vm_->keyProblem(), Strings::forLanguage(AppLanguage::portuguese).saveKeysFailed);
}

TEST_F(Steps, BackDuringASaveThenSuccessMovesOnFromTheStepShown)
{
    state_.holdSaves();
    openAt(SetupStep::ApiKey);
    vm_->setTypedKey(kGoodKey);
    vm_->next();
    vm_->move(-1);
    EXPECT_EQ(vm_->step(), SetupStep::Level);
    state_.releaseSaves();
    runPosted();
    EXPECT_EQ(vm_->step(), SetupStep::ApiKey);
    EXPECT_FALSE(vm_->saving());
    EXPECT_TRUE(vm_->typedKey().isEmpty());
}

TEST_F(Steps, AWizardGoneDuringASaveOrARequestIsNotTouched)
{
    state_.holdSaves();
    mic_.hold = true;
    openAt(SetupStep::ApiKey);
    vm_->setTypedKey(kGoodKey);
    vm_->next();
    vm_->requestMic();
    vm_.reset();
    state_.releaseSaves();
    mic_.release();
    runPosted();
    EXPECT_EQ(callsNamed(state_, u"saveAPIKey"_s).size(), 1);
}

TEST_F(Steps, TheKeyFieldsPromptSaysWhetherAKeyIsStored)
{
    openAt(SetupStep::ApiKey);
    EXPECT_EQ(vm_->keyPrompt(), u"sk-…"_s);
    EXPECT_EQ(vm_->keyPrompt().toUtf8().size(), 6);
    state_.setHasAPIKey(true);
    state_.setLanguage(AppLanguage::spanish);
    runPosted();
    EXPECT_EQ(vm_->keyPrompt(), Strings::forLanguage(AppLanguage::spanish).keySavedPlaceholder);
}

TEST_F(Steps, EachMicrophoneAnswerLandsAlsoAfterMovingOnAndTheLastOneStays)
{
    mic_.hold = true;
    openAt(SetupStep::Microphone);
    ASSERT_EQ(vm_->mic(), MicStatus::Unknown);
    vm_->requestMic();
    vm_->requestMic();
    EXPECT_EQ(mic_.requests, 2);
    vm_->move(+1);
    mic_.requestAnswer = MicStatus::Denied;
    mic_.release();
    runPosted();
    EXPECT_EQ(vm_->step(), SetupStep::Screen);
    EXPECT_EQ(vm_->mic(), MicStatus::Denied);

    mic_.hold = false;
    mic_.requestAnswer = MicStatus::Granted;
    vm_->requestMic();
    runPosted();
    EXPECT_EQ(vm_->mic(), MicStatus::Granted);
    EXPECT_TRUE(state_.calls.isEmpty());
}

TEST(LinkOpener, OnlyAStrictHttpsAddressIsOpened)
{
    const struct
    {
        QString link;
        bool opens;
    } rows[] = {
        { u"https://platform.openai.com/api-keys"_s, true },
        { {}, false },
        { u"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"_s, false },
        { u"javascript:alert(1)"_s, false },
        { u"file:///etc/passwd"_s, false },
        { u"http://platform.openai.com/api-keys"_s, false },
        { u"https://"_s, false },
        { u"https:///etc/passwd"_s, false },
        { u"https://exa mple.com/"_s, false },
        { u"not a link"_s, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        FakeLinkOpener opener;
        opener.open(row.link);
        EXPECT_EQ(opener.opened.size(), row.opens ? 1 : 0);
        EXPECT_TRUE(opener.started.isEmpty());
    }
    EXPECT_TRUE(LinkOpener::httpsAddress(LinkOpener::keyPage()).has_value());
}

TEST(LinkOpener, TheFirstKnownSoundToolIsFoundInTheFoldersGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString usrBin = dir.filePath(u"usr/bin"_s), localBin = dir.filePath(u"usr/local/bin"_s);
    QDir().mkpath(usrBin);
    QDir().mkpath(localBin);
    auto place = [](const QString &folder, const QString &name, bool executable) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    };
    const QStringList folders { usrBin, localBin };
    EXPECT_FALSE(LinkOpener::findSoundSettings(folders).has_value());
    place(usrBin, u"gnome-control-center"_s, false); // not a program
    place(localBin, u"pavucontrol"_s, true);
    EXPECT_EQ(LinkOpener::findSoundSettings(folders),
        (LinkOpener::Tool { QDir(localBin).filePath(u"pavucontrol"_s), {} }));
    place(usrBin, u"systemsettings"_s, true);
    EXPECT_EQ(LinkOpener::findSoundSettings(folders),
        (LinkOpener::Tool { QDir(usrBin).filePath(u"systemsettings"_s), { u"kcm_pulseaudio"_s } }));
    place(localBin, u"gnome-control-center"_s, true);
    EXPECT_EQ(LinkOpener::findSoundSettings(folders),
        (LinkOpener::Tool { QDir(localBin).filePath(u"gnome-control-center"_s), { u"sound"_s } }));
}

TEST_F(Steps, TheKeyPageAndTheSoundSettingsOpenAndNothingInTheWizardChanges)
{
    openAt(SetupStep::ApiKey);
    vm_->setTypedKey(u"typed"_s);
    vm_->openKeyPage();
    ASSERT_EQ(links_.opened.size(), 1);
    EXPECT_EQ(links_.opened.front().toString(), LinkOpener::keyPage());
    EXPECT_EQ(vm_->step(), SetupStep::ApiKey);
    EXPECT_EQ(vm_->typedKey(), u"typed"_s);
    EXPECT_TRUE(state_.calls.isEmpty());
}

TEST_F(Steps, TheSoundSettingsButtonNeedsARefusalAndAnInstalledTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    mic_.answer = MicStatus::Denied;
    openAt(SetupStep::Microphone);
    links_ = FakeLinkOpener({ dir.path() });
    vm_->refreshMic();
    runPosted();
    EXPECT_FALSE(vm_->offersSoundSettings()); // none installed
    vm_->openSoundSettings();
    EXPECT_TRUE(links_.started.isEmpty());

    QFile tool(dir.filePath(u"gnome-control-center"_s));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    vm_->refreshMic();
    runPosted();
    EXPECT_TRUE(vm_->offersSoundSettings());
    links_.startSucceeds = false; // a tool that does not start shows nothing
    vm_->openSoundSettings();
    EXPECT_EQ(links_.started, (QList<QStringList> { { tool.fileName(), u"sound"_s } }));
    EXPECT_EQ(vm_->mic(), MicStatus::Denied);

    mic_.answer = MicStatus::Granted;
    vm_->refreshMic();
    runPosted();
    EXPECT_FALSE(vm_->offersSoundSettings());
}

TEST_F(Steps, ShareOnlyTurnsSharingOnAndTheLineFollowsTheState)
{
    openAt(SetupStep::Screen);
    EXPECT_FALSE(vm_->sharingScreen());
    vm_->shareScreen();
    EXPECT_EQ(state_.calls, (QList<FakeAppState::Call> { { u"setShareScreen"_s, { true } } }));
    runPosted();
    EXPECT_TRUE(vm_->sharingScreen());
    EXPECT_EQ(vm_->step(), SetupStep::Screen);
    EXPECT_EQ(vm_->sharingText(), Strings::forLanguage(AppLanguage::english).setupScreenGranted);
    state_.setShareScreen(false); // turned off elsewhere
    runPosted();
    EXPECT_FALSE(vm_->sharingScreen());
    EXPECT_TRUE(vm_->canSkip());
}

TEST_F(Steps, TheEditorStepsFormsAndItsNotice)
{
    const struct
    {
        const char *what;
        int windows;
        bool canInstall;
        EditorForm form;
        bool asksInstaller;
    } rows[] = {
        { "connected", 1, true, EditorForm::Connected, false },
        { "connected, no editor installable", 2, false, EditorForm::Connected, false },
        { "nothing connected, nothing installable", 0, false, EditorForm::NoEditor, true },
        { "nothing connected, installable", 0, true, EditorForm::Install, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        state_.setEditorWindows(row.windows);
        state_.setCanInstallExtension(row.canInstall);
        state_.setNotice(u"Installed in VS Code."_s);
        openAt(SetupStep::Editor);
        state_.installerReads = 0;
        state_.setNotice(u"Another notice."_s);
        runPosted();
        EXPECT_EQ(vm_->editorForm(), row.form);
        EXPECT_EQ(state_.installerReads > 0, row.asksInstaller);
        EXPECT_EQ(vm_->hasEditorNotice(), row.form == EditorForm::Install);
        EXPECT_EQ(vm_->editorNotice(), row.form == EditorForm::Install ? u"Another notice."_s : QString());
    }
}

TEST_F(Steps, InstallStartsOnceAndTheButtonReadsInstallingWhileItRuns)
{
    const Strings &english = Strings::forLanguage(AppLanguage::english);
    openAt(SetupStep::Editor);
    EXPECT_EQ(vm_->installText(), english.installExtension);
    vm_->installExtension();
    state_.setInstallingExtension(true);
    runPosted();
    EXPECT_TRUE(vm_->installing());
    EXPECT_EQ(vm_->installText(), english.installing);
    vm_->installExtension(); // the button is disabled now; a call that gets through anyway is refused
    EXPECT_EQ(callsNamed(state_, u"installExtension"_s).size(), 1);

    // The installer loses its editors mid-install: the warning shows, the notice does not.
    state_.setCanInstallExtension(false);
    state_.setNotice(u"Installed in VS Code."_s);
    state_.setInstallingExtension(false);
    runPosted();
    EXPECT_EQ(vm_->editorForm(), EditorForm::NoEditor);
    EXPECT_FALSE(vm_->hasEditorNotice());
    EXPECT_EQ(vm_->step(), SetupStep::Editor);
}

TEST(SetupTexts, TheScreenAndEditorWordingsInSpanishAndPortuguese)
{
    const Strings &spanish = Strings::forLanguage(AppLanguage::spanish);
    const Strings &portuguese = Strings::forLanguage(AppLanguage::portuguese);
    EXPECT_EQ(spanish.setupScreenGranted, u"Compartir pantalla está activado."_s);
    EXPECT_EQ(portuguese.setupScreenGranted, u"Compartilhamento de tela ligado."_s);
    EXPECT_EQ(portuguese.setupEditorWaiting,
        u"Esperando seu editor… Abra um projeto nele depois de instalar a extensão."_s);
    EXPECT_EQ(portuguese.setupEditorNoEditor,
        u"Não encontrei nenhum editor compatível neste computador. Instale o VS Code, o Cursor, o Windsurf "
        u"ou "
        u"outro editor baseado no VS Code e volte a este passo pelas configurações."_s);
}
