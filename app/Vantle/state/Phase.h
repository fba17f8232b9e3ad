#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// What the app is doing now, and how the orb shows it. Shared by the state and the views, so the
// views' rules can be tested without an application state.
namespace PhaseTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(Phase)
// Both enums have an Idle and a Live: QML must reach them by enum name (Phase.OrbMode.Live).
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

enum class PhaseKind { Failed, Starting, NeedsAPIKey, Idle, Listening, Thinking, Speaking, Live };
Q_ENUM_NS(PhaseKind)

enum class OrbMode { Booting, NeedsAttention, Idle, Live, Thinking, Speaking };
Q_ENUM_NS(OrbMode)
} // namespace PhaseTypes

using PhaseKind = PhaseTypes::PhaseKind;
using OrbMode = PhaseTypes::OrbMode;

// The phase with the text a failure carries. Two failures are equal only when their texts are.
struct Phase
{
    PhaseKind kind = PhaseKind::Starting;
    QString message; // only for Failed

    static Phase failed(const QString &text) { return {PhaseKind::Failed, text}; }
    static Phase of(PhaseKind kind) { return {kind, {}}; }

    bool operator==(const Phase &other) const
    {
        return kind == other.kind && (kind != PhaseKind::Failed || message == other.message);
    }
};

// How the orb shows a phase; `consulting` counts only in a live conversation.
constexpr OrbMode orbModeFor(PhaseKind kind, bool consulting)
{
    switch (kind) {
    case PhaseKind::Starting:
        return OrbMode::Booting;
    case PhaseKind::NeedsAPIKey:
    case PhaseKind::Failed:
        return OrbMode::NeedsAttention;
    case PhaseKind::Idle:
        return OrbMode::Idle;
    case PhaseKind::Listening:
    case PhaseKind::Speaking:
        return OrbMode::Speaking;
    case PhaseKind::Thinking:
        return OrbMode::Thinking;
    case PhaseKind::Live:
        return consulting ? OrbMode::Thinking : OrbMode::Live;
    }
    return OrbMode::NeedsAttention;
}

// Whether a talk action is allowed in a phase of a state that is not a sample: never while
// starting, needing a key, listening or thinking; otherwise exactly when a backend client exists.
constexpr bool canTalkIn(PhaseKind kind, bool hasClient)
{
    switch (kind) {
    case PhaseKind::Starting:
    case PhaseKind::NeedsAPIKey:
    case PhaseKind::Listening:
    case PhaseKind::Thinking:
        return false;
    default:
        return hasClient;
    }
}

inline OrbMode orbModeFor(const Phase &phase, bool consulting)
{
    return orbModeFor(phase.kind, consulting);
}

} // namespace vantle

Q_DECLARE_METATYPE(vantle::Phase)
