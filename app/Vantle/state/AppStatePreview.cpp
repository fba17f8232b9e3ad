// Sample scenes for the UI self-test: published values only, nothing started, nothing stored.
#include "state/AppState.h"

namespace vantle {

namespace {

// Keeps the lines in the order written; the bool of each pair is true for a line of Nubo's. The
// texts hold typographic apostrophes, so they are decoded as UTF-8.
std::vector<Line> sampleLines(std::initializer_list<std::pair<bool, const char *>> lines)
{
    std::vector<Line> out;
    for (const auto &[fromNubo, text] : lines)
        out.push_back(Line::make(fromNubo, QString::fromUtf8(text)));
    return out;
}

// The range reads back through PendingEdit as startLine 10 and endLine 14, and learnerSpokeAfter
// is false, as for an edit nobody has answered yet.
PendingEdit sampleEdit()
{
    PendingEdit edit;
    edit.action.kind = "propose_edit";
    edit.action.filePath = "src/services/cart.py";
    edit.action.range = { 10, 14 };
    edit.action.message = "Replaces the loop with sum() and returns the total.";
    edit.action.newText = std::string();
    edit.action.originalText = std::string();
    edit.learnerSpokeAfter = false;
    return edit;
}

} // namespace

void AppState::applyPreview(PreviewScene scene, bool compact)
{
    // First, so every handler below already sees it; never cleared.
    isPreview_ = true;
    // With isPreview_ set, this setter skips the stored setting, the bridge and resetSession(),
    // but it still switches L10n, so the app's texts do turn English.
    setLanguage(AppLanguage::english);
    setCompact(compact);
    setHasAPIKey(true);
    setSetupComplete(true);
    setNotice(std::nullopt);
    // Drops an edit left by an earlier scene. In a preview the setter returns before its expand
    // and collapse logic, so the compact value set above stands.
    setPendingEdit(std::nullopt);
    setConsulting(false);

    // setSetupComplete(false) also calls setCompact(false), so a setup scene ends in the full
    // panel even when compact was passed as true. Project access, project name and screen sharing
    // are left as they were.
    const auto setupScene = [this](int step) {
        setPhase(Phase::of(PhaseKind::Idle));
        setEditorWindows(0);
        lines_->replace({});
        setHasAPIKey(false);
        setSetupComplete(false);
        previewSetupStep_ = step;
    };

    switch (scene) {
    case PreviewScene::liveConversation:
        setPhase(Phase::of(PhaseKind::Live));
        setEditorWindows(1);
        setProjectAccess(true);
        setProjectName(QStringLiteral("shop-api"));
        setShareScreen(true);
        lines_->replace(sampleLines({
            { false, "why doesn\u2019t this function return anything?" },
            { true, "Look at line 12: what happens to total after the loop ends?" },
            { false, "oh, I never return it" },
            { true, "Exactly. Where would the return go so it leaves with the full sum?" },
        }));
        break;
    case PreviewScene::noEditor:
        setPhase(Phase::of(PhaseKind::Idle));
        setEditorWindows(0);
        setProjectAccess(false);
        setShareScreen(false);
        lines_->replace({});
        break;
    case PreviewScene::proposedEdit:
        setPhase(Phase::of(PhaseKind::Live));
        // Live with consulting on makes orbModeFor() return Thinking; the liveConversation scene,
        // with consulting off, gets Live.
        setConsulting(true);
        setEditorWindows(1);
        setProjectAccess(false);
        setProjectName(QStringLiteral("shop-api"));
        setShareScreen(false);
        lines_->replace(sampleLines({
            { false, "how would you write this function?" },
            { true, "I\u2019d replace the loop with a direct sum. May I edit the file?" },
        }));
        setPendingEdit(sampleEdit());
        setNotice(QStringLiteral("Not found in the project: routes.py."));
        break;
    case PreviewScene::setupLanguage:
        setupScene(0);
        break;
    case PreviewScene::setupLevel:
        setupScene(1);
        break;
    case PreviewScene::setupKey:
        setupScene(2);
        break;
    }
}

} // namespace vantle
