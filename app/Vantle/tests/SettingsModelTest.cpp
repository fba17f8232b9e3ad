// test-label: qt
#include "views/SettingsModel.h"
#include "FakeAppState.h"
#include "text/Strings.h"
#include "views/KeyInput.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;
using Call = FakeAppState::Call;

namespace {

const QString kGoodKey = u"sk-proj-abcdefghijklmnopqrstuvwxyz"_s;

class SettingsModelTest : public ::testing::Test
{
protected:
    SettingsModelTest()
    {
        state.setShowingSettings(true);
        state.calls.clear();
        model = std::make_unique<SettingsModel>();
        model->setState(&state);
    }

    QList<Call> callsNamed(const QString &name) const
    {
        QList<Call> found;
        for (const Call &call : state.calls)
            if (call.name == name)
                found << call;
        return found;
    }

    FakeAppState state;
    std::unique_ptr<SettingsModel> model;
};

} // namespace

TEST_F(SettingsModelTest, RunSetupAgainClosesTheSheetFirst)
{
    model->runSetupAgain();
    const QList<Call> expected
        = { { u"setShowingSettings"_s, { false } }, { u"setSetupComplete"_s, { false } } };
    EXPECT_EQ(state.calls, expected);
}

TEST_F(SettingsModelTest, CloseOnlyEndsTheShowing)
{
    model->setTypedKey(kGoodKey);
    model->close();
    const QList<Call> expected = { { u"setShowingSettings"_s, { false } } };
    EXPECT_EQ(state.calls, expected);
    EXPECT_FALSE(state.hasAPIKey());
}

TEST_F(SettingsModelTest, AGoodKeyIsStoredTrimmedOnceWhileASaveIsUnderWay)
{
    state.holdSaves();
    model->setTypedKey(u"  "_s + kGoodKey + u"\n"_s);
    ASSERT_TRUE(model->canSave());
    QSignalSpy canSave(model.get(), &SettingsModel::canSaveChanged);
    model->save();
    model->save();
    EXPECT_TRUE(model->saving());
    EXPECT_FALSE(model->canSave());
    EXPECT_EQ(canSave.count(), 1);
    ASSERT_EQ(callsNamed(u"saveAPIKey"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"saveAPIKey"_s).front().arguments, QVariantList { kGoodKey });
    EXPECT_FALSE(model->hasKeyProblem());

    state.releaseSaves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->saving());
    EXPECT_TRUE(state.hasAPIKey());
    EXPECT_FALSE(state.showingSettings());
}

TEST_F(SettingsModelTest, AFailedStoreLeavesTheSheetReadyToTryAgain)
{
    state.setSaveKeyResult(false);
    model->setTypedKey(u"sk-"_s); // refused first, so a problem is shown
    model->save();
    ASSERT_TRUE(model->hasKeyProblem());

    model->setTypedKey(kGoodKey);
    model->save();
    EXPECT_FALSE(model->hasKeyProblem());
    EXPECT_FALSE(model->saving());
    EXPECT_TRUE(model->canSave());
    EXPECT_EQ(state.phase(), Phase::failed(Strings::forLanguage(AppLanguage::english).saveKeysFailed));
    EXPECT_TRUE(state.showingSettings());
    model->save();
    EXPECT_EQ(callsNamed(u"saveAPIKey"_s).size(), 2);
}

TEST_F(SettingsModelTest, ARefusedKeyGetsItsMessageInTheLanguageOfThatMomentAndStoresNothing)
{
    state.setLanguage(AppLanguage::spanish);
    QCoreApplication::processEvents();
    model->setTypedKey(u"sk-ant-api03-abcdefghijklmnopqrst"_s);
    model->save();
    EXPECT_EQ(model->keyProblem(), Strings::forLanguage(AppLanguage::spanish).setupKeyIsAnthropic);

    state.setLanguage(AppLanguage::portuguese);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->keyProblem(), Strings::forLanguage(AppLanguage::spanish).setupKeyIsAnthropic);
    EXPECT_EQ(model->closingNote(), Strings::forLanguage(AppLanguage::portuguese).setupKeyOnlyOpenAI);

    model->setTypedKey(u"\r\n"_s); // line breaks enable Save but are no key
    ASSERT_TRUE(model->canSave());
    model->save();
    EXPECT_EQ(model->keyProblem(), Strings::forLanguage(AppLanguage::portuguese).setupKeyLooksWrong);
    EXPECT_TRUE(callsNamed(u"saveAPIKey"_s).isEmpty());
    EXPECT_FALSE(state.hasAPIKey());
}

TEST_F(SettingsModelTest, BlanksOnALineKeepSaveDisabledAndSaveDoesNothing)
{
    model->setTypedKey(u" \t\u00a0\u3000"_s);
    EXPECT_FALSE(model->canSave());
    model->save();
    EXPECT_FALSE(model->hasKeyProblem());
    EXPECT_TRUE(state.calls.isEmpty());
}

TEST_F(SettingsModelTest, TypingNotifiesOnlyWhenSaveFlips)
{
    QSignalSpy changed(model.get(), &ViewModel::changed);
    QSignalSpy canSave(model.get(), &SettingsModel::canSaveChanged);
    QString typed;
    for (int i = 0; i < 164; ++i) {
        typed += QChar(u'a' + i % 26);
        model->setTypedKey(typed);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(canSave.count(), 1);
    model->setTypedKey(QString());
    EXPECT_EQ(canSave.count(), 2);
}

TEST_F(SettingsModelTest, TheModelMayGoWhileItsSaveRuns)
{
    state.holdSaves();
    model->setTypedKey(kGoodKey);
    model->save();
    model->close();
    model.reset();
    state.releaseSaves();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.hasAPIKey());
    EXPECT_EQ(callsNamed(u"saveAPIKey"_s).size(), 1);
}

TEST_F(SettingsModelTest, PickingTheLanguageInUseChangesNothing)
{
    model->chooseLanguage(0);
    model->chooseLanguage(3);
    model->chooseLanguage(-1);
    EXPECT_TRUE(state.calls.isEmpty());
    model->chooseLanguage(2);
    const QList<Call> expected = { { u"setLanguage"_s, { u"pt-BR"_s } } };
    EXPECT_EQ(state.calls, expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->languageIndex(), 2);
    EXPECT_EQ(model->languageTitle(), u"IDIOMA"_s);
    EXPECT_EQ(model->languageNames(), (QStringList { u"English"_s, u"Español"_s, u"Português"_s }));
}

TEST_F(SettingsModelTest, TheTranscriptToggleWritesAtOnce)
{
    model->setSaveTranscript(true);
    const QList<Call> expected = { { u"setSaveTranscript"_s, { true } } };
    EXPECT_EQ(state.calls, expected);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->saveTranscript());
}

TEST_F(SettingsModelTest, StorageNoteAndPromptFollowTheStore)
{
    const Strings &english = Strings::forLanguage(AppLanguage::english);
    EXPECT_EQ(model->storageNote(), english.settingsKeysKeychain);
    EXPECT_EQ(model->keyPlaceholder(), KeyInput::placeholder());

    FakeAppState fileState;
    fileState.setKeyStoreBackend(nubo::KeyStore::Backend::PrivateFile);
    fileState.setHasAPIKey(true);
    fileState.setLanguage(AppLanguage::spanish);
    SettingsModel fileModel;
    fileModel.setState(&fileState);
    EXPECT_EQ(fileModel.storageNote(), Strings::forLanguage(AppLanguage::spanish).settingsKeysFile);
    EXPECT_EQ(fileModel.keyPlaceholder(), u"•••••••• guardada. Pega otra para reemplazarla"_s);
    fileState.setLanguage(AppLanguage::portuguese);
    QCoreApplication::processEvents();
    EXPECT_EQ(fileModel.keyPlaceholder(), u"•••••••• salva. Cole outra para trocar"_s);
}
