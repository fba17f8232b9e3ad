#pragma once

#include <QtGlobal>

#include <optional>

namespace vantle {

// Where a vertical list stands, in Flickable's own terms (contentY, originY, contentHeight and the
// margins), and its height.
struct ListViewport
{
    qreal contentY = 0;
    qreal originY = 0;
    qreal contentHeight = 0;
    qreal topMargin = 0;
    qreal bottomMargin = 0;
    qreal height = 0;

    // The contentY of the list's top and of its very end (the top when it is taller than its rows).
    qreal top() const { return originY - topMargin; }
    qreal end() const;
    // `contentY` kept between the top and the end.
    qreal clamped(qreal contentY) const;
};

// How far a wheel event moves the list's contentY: its pixel delta where the device gives one,
// else 48 px per notch; positive moves the list towards its end.
qreal wheelStep(qreal pixelDeltaY, qreal angleDeltaY);

// Keeps the end of a list in view while it showed it: its size or its rows' heights may change (a
// notice or the pending-edit bar takes room, the width changes and the lines wrap anew), and a
// list that showed its end still does, at the same distance from the very end; any other list
// keeps its contentY, so what the learner scrolled to stays where it is.
class EndKeeper
{
public:
    // The list came to rest here, moved by the learner or by a finished scroll. It shows its end
    // when its last row is whole: within the bottom margin of the very end.
    void settle(const ListViewport &view);
    // Forgets where the list rested: until the next settle it keeps its contentY.
    void forget() { m_fromEnd.reset(); }
    // The contentY the list should have after its shape changed to `view`.
    qreal follow(const ListViewport &view) const;

private:
    std::optional<qreal> m_fromEnd;
};

} // namespace vantle
