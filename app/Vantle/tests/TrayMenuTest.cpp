// test-label: qt
#include "shell/TrayMenu.h"

#include "text/Strings.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Command = TrayMenuEntry::Command;
using vantle::AppLanguage;

namespace {

// Titles with "-" for a separator: the shape of the menu at a glance.
QStringList titles(const QList<TrayMenuEntry> &entries)
{
    QStringList result;
    for (const TrayMenuEntry &entry : entries)
        result << (entry.isSeparator() ? u"-"_s : entry.title);
    return result;
}

// Reads the same shape back from a built menu, so that a QMenu can be compared with the entries it
// was made from.
QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? u"-"_s : action->text());
    return result;
}

} // namespace

TEST(TrayMenu, EntriesFollowLanguageModeAndController)
{
    struct Row
    {
        AppLanguage language;
        bool compact;
        bool controller;
        QStringList expected;
    };
    // The compact flag swaps the second title between the mini mode and full panel wordings, and
    // the controller flag decides whether the updates entry is there; the other entries stay in
    // place.
    const Row rows[] = {
        { AppLanguage::english, false, false,
            { u"Show / hide panel"_s, u"Mini mode"_s, u"Talk to the nubo (Ctrl+Alt+Space)"_s, u"-"_s,
                u"API key…"_s, u"-"_s, u"Quit"_s } },
        { AppLanguage::english, true, true,
            { u"Show / hide panel"_s, u"Open the full panel"_s, u"Talk to the nubo (Ctrl+Alt+Space)"_s,
                u"-"_s, u"Check for updates…"_s, u"API key…"_s, u"-"_s, u"Quit"_s } },
        { AppLanguage::spanish, false, true,
            { u"Mostrar / ocultar panel"_s, vantle::Strings::spanish().miniMode,
                u"Hablar con el nubo (Ctrl+Alt+Espacio)"_s, u"-"_s, u"Buscar actualizaciones…"_s,
                u"Clave de API…"_s, u"-"_s, u"Salir"_s } },
        { AppLanguage::portuguese, true, false,
            { u"Mostrar / ocultar painel"_s, vantle::Strings::portuguese().fullPanel,
                u"Conversar com o nubo (Ctrl+Alt+Espaço)"_s, u"-"_s, u"Chave de API…"_s, u"-"_s, u"Sair"_s } },
    };
    for (const Row &row : rows) {
        // The flags fill the two low bits, so each combination gets its own number: compact
        // without a controller is language * 4 + 2.
        SCOPED_TRACE(int(row.language) * 4 + row.compact * 2 + row.controller);
        const auto entries = trayMenuEntries(row.language, row.compact, row.controller);
        EXPECT_EQ(titles(entries), row.expected);
        // Only Quit shows a key, Ctrl+Q; no other entry carries one.
        for (const TrayMenuEntry &entry : entries) {
            if (entry.command == Command::quit)
                EXPECT_EQ(entry.shortcut, QKeySequence(u"Ctrl+Q"_s));
            else
                EXPECT_TRUE(entry.shortcut.isEmpty());
        }
    }
    // Titles do not reveal which command lies behind an entry, so the commands are compared
    // separately; a separator has none.
    const auto commands = trayMenuEntries(AppLanguage::english, false, true);
    const QList<std::optional<Command>> expected
        = { Command::togglePanel, Command::toggleCompact, Command::talk, std::nullopt,
              Command::checkForUpdates, Command::keySettings, std::nullopt, Command::quit };
    QList<std::optional<Command>> got;
    for (const TrayMenuEntry &entry : commands)
        got << entry.command;
    EXPECT_EQ(got, expected);
}

TEST(TrayMenu, MenuIsRebuiltFromItsSourceAndRunsThePickedCommand)
{
    // Both lambdas hold references to these locals, which are therefore declared before the tray
    // and outlive it. Assigning to inputs later changes what the tray reads next.
    TrayMenu::Inputs inputs { AppLanguage::english, false, false };
    QList<Command> picked;
    TrayMenu tray([&] { return inputs; }, [&](Command command) { picked << command; });
    // The menu is already filled after construction, before any refresh.
    EXPECT_EQ(titles(tray.menu()), titles(trayMenuEntries(AppLanguage::english, false, false)));
    EXPECT_EQ(tray.icon().toolTip(), u"Vantle"_s);
    // The graduation cap is drawn (the SVG plugin is there), not an empty icon.
    const QImage cap = tray.icon().icon().pixmap(32, 32).toImage();
    ASSERT_FALSE(cap.isNull());
    // A pixmap can be valid and still fully transparent, so a pixel in the middle must have some
    // opacity.
    EXPECT_GT(qAlpha(cap.pixel(16, 16)), 0);

    inputs = { AppLanguage::spanish, true, true };
    // Changing the source alone announces nothing to the tray; this call makes it read the inputs
    // again.
    tray.refresh();
    EXPECT_EQ(titles(tray.menu()), titles(trayMenuEntries(AppLanguage::spanish, true, true)));

    // Opening the menu reads the source again.
    inputs = { AppLanguage::portuguese, false, false };
    // Emitting the signal by hand stands in for opening the menu, so no window has to appear.
    emit tray.menu().aboutToShow();
    EXPECT_EQ(titles(tray.menu()), titles(trayMenuEntries(AppLanguage::portuguese, false, false)));

    // Position 2 is the talk entry, after the panel and mode entries. The actions are fetched only
    // now because the rebuild may have replaced earlier ones.
    tray.menu().actions().at(2)->trigger();
    tray.menu().actions().last()->trigger();
    // A picked command must run later from the event loop, not within trigger(); the short wait
    // below lets the loop deliver both, in the order picked.
    EXPECT_TRUE(picked.isEmpty()) << "ran inside the menu's own handling";
    QTest::qWait(10);
    EXPECT_EQ(picked, (QList<Command> { Command::talk, Command::quit }));
}
