/*
 * Checks which prompt accessPrompt chooses from the phase, a pending edit, the connected editor
 * windows, the project permission and the state of the extension install. A table runs the same
 * cases in every interface language and compares whole prompts, along with how often the rule
 * asked whether an install is possible. A second test pins the literal English wording, which the
 * table cannot do because it takes its expected texts from the same Strings the rule uses.
 */
#include "text/Strings.h"
#include "views/rules/AccessPromptRule.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;

namespace {

// The defaults alone lead to the install prompt: idle, no editor window, installable. Each table
// row therefore names only the fields that differ, and a changed default shifts the meaning of the
// rows that leave it out.
struct Input
{
    Phase phase = Phase::of(PhaseKind::Idle);
    bool pendingEdit = false;
    int windows = 0;
    bool access = false;
    QString name {};
    bool installing = false;
    bool canInstall = true;
    QString packageFolder = u"/opt/vantle/share/vantle"_s;
};

struct Outcome
{
    std::optional<AccessPrompt> prompt;
    // How often the rule called the canInstall callback: 0 or 1 in the table.
    int canInstallReads = 0;
};

// Passes the callback as a lambda that counts its own calls, so a test sees both the choice and
// what it cost.
Outcome decide(const Input &in, AppLanguage language = AppLanguage::english)
{
    Outcome out;
    out.prompt = accessPrompt(in.phase, in.pendingEdit, in.windows, in.access, in.name, in.installing,
        [&] {
            ++out.canInstallReads;
            return in.canInstall;
        },
        in.packageFolder, language);
    return out;
}

} // namespace

TEST(AccessPromptRule, OutcomesInEveryLanguage)
{
    for (AppLanguage language : allAppLanguages) {
        const Strings &text = Strings::forLanguage(language);
        const AccessPrompt install { text.noExtension, text.installExtension, false, AccessAction::Install };
        const AccessPrompt installing { text.noExtension, text.installing, true, AccessAction::Install };
        // The note has no button text and no action, and its message names the folder that Input
        // passes in by default.
        const AccessPrompt manual { text.noExtensionManual(u"/opt/vantle/share/vantle"_s), {}, false,
            AccessAction::None };
        const AccessPrompt project { text.projectLocked, text.allowProject, false, AccessAction::Allow };
        // The rows also fix the precedence. Starting, a missing key or a pending edit silence
        // everything. Without a window the install state decides, whatever the permission, and
        // "cannot install" beats "installing". With a window only the permission and the name
        // count, so "project while installing" still asks for the project.
        const struct
        {
            const char *what;
            Input in;
            std::optional<AccessPrompt> wanted;
            int canInstallReads;
        } rows[] = {
            { "starting", { .phase = Phase::of(PhaseKind::Starting) }, std::nullopt, 0 },
            { "no key", { .phase = Phase::of(PhaseKind::NeedsAPIKey) }, std::nullopt, 0 },
            { "pending edit", { .pendingEdit = true }, std::nullopt, 0 },
            { "pending edit, editor", { .pendingEdit = true, .windows = 1 }, std::nullopt, 0 },
            { "install", {}, install, 1 },
            { "install, failed phase", { .phase = Phase::failed(u"x"_s) }, install, 1 },
            { "install, live", { .phase = Phase::of(PhaseKind::Live) }, install, 1 },
            { "install, access without an editor", { .access = true, .name = u"demo"_s }, install, 1 },
            { "install running", { .installing = true }, installing, 1 },
            { "manual note", { .canInstall = false }, manual, 1 },
            { "manual note while installing", { .installing = true, .canInstall = false }, manual, 1 },
            { "granted", { .windows = 1, .access = true }, std::nullopt, 0 },
            { "project", { .windows = 2 }, project, 0 },
            { "project while installing", { .windows = 1, .installing = true, .canInstall = false }, project, 0 },
            { "project named",
                { .windows = 1, .name = u"demo"_s },
                AccessPrompt { text.projectLocked, text.allowProjectNamed(u"demo"_s), false, AccessAction::Allow },
                0 },
            { "project of spaces",
                { .windows = 1, .name = u"   "_s },
                AccessPrompt { text.projectLocked, text.allowProjectNamed(u"   "_s), false, AccessAction::Allow },
                0 },
        };
        for (const auto &row : rows) {
            // The rows repeat for each language, so a failure needs both the row and the language
            // tag to be found.
            SCOPED_TRACE(std::string(row.what) + " " + languageTag(language).toStdString());
            const Outcome out = decide(row.in, language);
            EXPECT_EQ(out.prompt, row.wanted);
            // The disk is looked at only when no editor is connected.
            EXPECT_EQ(out.canInstallReads, row.canInstallReads);
        }
    }
}

TEST(AccessPromptRule, EnglishTextsForLinux)
{
    // A name selects the button text that quotes it; the message does not mention the project.
    const auto named = decide({ .windows = 1, .name = u"demo"_s }).prompt;
    ASSERT_TRUE(named);
    EXPECT_EQ(named->button, u"Allow reading “demo”"_s);
    EXPECT_EQ(named->message,
        u"The nubo only sees the open file. With your permission it can look through the project (read-only)."_s);
    // While installing, only the button changes; the message is the one shown before the install.
    const auto install = decide({ .installing = true }).prompt;
    ASSERT_TRUE(install);
    EXPECT_EQ(install->button, u"Installing…"_s);
    EXPECT_EQ(install->message,
        u"Without the editor extension the nubo only sees your screen: it cannot read code or open files."_s);
    const auto manual = decide({ .canInstall = false }).prompt;
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->message,
        u"Without the editor extension the nubo only sees your screen. Put vantle.vsix in "
        u"/opt/vantle/share/vantle so Vantle can install it, or run “Extensions: Install from VSIX...” in "
        u"your editor and pick the file."_s);
}
