#pragma once
// The running program's panel reached as the learner reaches it, for the program tests: found on
// screen, clicked into and typed at with xdotool.
#include "ProgramRig.h"
#include "XTools.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>

namespace paneltyping {

using namespace std::chrono_literals;

// The question field's centre above the panel's bottom edge.
inline constexpr int kFieldFromBottom = 30;
inline constexpr int kAskAttempts = 4;

// The app's panel on screen, once there is exactly one.
inline QString visiblePanel()
{
    const QStringList ids = programrig::visiblePanels();
    return ids.size() == 1 ? ids.first() : QString();
}

inline QRect geometryOf(const QString &window)
{
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString &line : runTool("xdotool", { "getwindowgeometry", "--shell", window }).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            x = value.toInt();
        else if (line.startsWith("Y="))
            y = value.toInt();
        else if (line.startsWith("WIDTH="))
            width = value.toInt();
        else if (line.startsWith("HEIGHT="))
            height = value.toInt();
    }
    return QRect(x, y, width, height);
}

inline void click(const QPoint &point)
{
    xdotool({ "mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1" });
}

// Clicks into the panel's question field, at the bottom of the panel, types a question over
// whatever is there and sends it.
inline void ask(const QString &panel, const QString &question)
{
    const QRect frame = geometryOf(panel);
    click(QPoint(frame.x() + frame.width() * 3 / 5, frame.bottom() - kFieldFromBottom));
    waitUntil([&] { return runTool("xdotool", { "getwindowfocus" }).trimmed() == panel; }, 5000);
    xdotool({ "key", "ctrl+a" });
    xdotool({ "type", "--delay", "20", question });
    xdotool({ "key", "Return" });
}

// Asks until `sent` holds: the panel shows its question field only once the app has started,
// which the test cannot see from outside.
template<typename Sent> bool askUntil(const QString &panel, const QString &question, Sent sent)
{
    for (int attempt = 0; attempt < kAskAttempts; ++attempt) {
        ask(panel, question);
        if (staterig::eventually(sent, 5s))
            return true;
    }
    return false;
}

// The turns the fake backend was asked for.
inline int turnsAsked(const programrig::Home &home)
{
    return int(programrig::fileContents(home.record).count("\"route\":\"turns\""));
}

// Asks until the backend has been asked `turns` turns in all.
inline bool askUntilSent(const programrig::Home &home, const QString &panel, const QString &question, int turns)
{
    return askUntil(panel, question, [&] { return turnsAsked(home) >= turns; }) && turnsAsked(home) == turns;
}

} // namespace paneltyping
