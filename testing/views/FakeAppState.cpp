#include "FakeAppState.h"

using namespace vantle;

FakeAppState::FakeAppState(QObject *parent)
    : AppStateFacade(parent)
{ }

void FakeAppState::setPhase(Phase phase)
{
    assign(m_phase, std::move(phase));
}
void FakeAppState::setLanguage(AppLanguage language)
{
    record(QStringLiteral("setLanguage"), { static_cast<int>(language) });
    assign(m_language, language);
}
void FakeAppState::setSetupComplete(bool value)
{
    record(QStringLiteral("setSetupComplete"), { value });
    assign(m_setupComplete, value);
}
void FakeAppState::setNotice(std::optional<QString> notice)
{
    assign(m_notice, std::move(notice));
}
void FakeAppState::setPendingEdit(bool value)
{
    assign(m_pendingEdit, value);
}
void FakeAppState::setEditorWindows(int count)
{
    assign(m_editorWindows, count);
}
void FakeAppState::setProjectAccess(bool value)
{
    assign(m_projectAccess, value);
}
void FakeAppState::setProjectName(const QString &name)
{
    assign(m_projectName, name);
}
void FakeAppState::setInstallingExtension(bool value)
{
    assign(m_installingExtension, value);
}
void FakeAppState::setConsulting(bool value)
{
    assign(m_consulting, value);
}
void FakeAppState::setCanTalk(bool value)
{
    assign(m_canTalk, value);
}
void FakeAppState::setOrbMode(OrbMode mode)
{
    assign(m_orbMode, mode);
}
void FakeAppState::setHasBridge(bool value)
{
    assign(m_hasBridge, value);
}
void FakeAppState::setPartialText(const QString &text)
{
    assign(m_partialText, text);
}
void FakeAppState::setLevels(LevelMeter::Levels levels)
{
    assign(m_levels, levels);
}
void FakeAppState::setNuboSpeaking(bool value)
{
    assign(m_nuboSpeaking, value);
}
void FakeAppState::setCanInstallExtension(bool value)
{
    assign(m_canInstallExtension, value);
}
void FakeAppState::useMeter(LevelMeter *meter)
{
    m_meter = meter;
}

void FakeAppState::record(const QString &name, QVariantList arguments)
{
    calls.append({ name, std::move(arguments) });
}

LevelMeter::Levels FakeAppState::readLevels()
{
    return m_meter ? m_meter->read() : m_levels;
}

bool FakeAppState::isNuboSpeaking() const
{
    return m_meter ? m_meter->isNuboSpeaking() : m_nuboSpeaking;
}

bool FakeAppState::canInstallExtension() const
{
    return m_canInstallExtension;
}

void FakeAppState::setLevel(nubo::wire::LearnerLevel level)
{
    record(QStringLiteral("setLevel"), { static_cast<int>(level) });
    assign(m_level, level);
}

void FakeAppState::setCompact(bool compact)
{
    record(QStringLiteral("setCompact"), { compact });
    assign(m_compact, compact);
}

void FakeAppState::setShowingSettings(bool showing)
{
    record(QStringLiteral("setShowingSettings"), { showing });
    assign(m_showingSettings, showing);
}

void FakeAppState::setShareScreen(bool share)
{
    record(QStringLiteral("setShareScreen"), { share });
    assign(m_shareScreen, share);
}

void FakeAppState::toggleListening()
{
    record(QStringLiteral("toggleListening"));
}
void FakeAppState::installExtension()
{
    record(QStringLiteral("installExtension"));
}
void FakeAppState::requestWorkspaceAccess()
{
    record(QStringLiteral("requestWorkspaceAccess"));
}

// --- Setup wizard ---

void FakeAppState::setPreviewSetupStep(int step)
{
    assign(m_previewSetupStep, step);
}

void FakeAppState::setHasAPIKey(bool value)
{
    assign(m_hasAPIKey, value);
}
