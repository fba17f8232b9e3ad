/*
 * Computes list positions from a viewport: settle() records the distance from the end, and
 * follow() applies it to the changed viewport.
 */
#include "views/rules/EndKeeper.h"

#include <algorithm>

namespace vantle {
namespace {

// Scroll positions are fractional; a list within this of a place counts as at it.
constexpr qreal kSlack = 0.5;
constexpr qreal kPixelsPerNotch = 48;
constexpr qreal kAnglePerNotch = 120;

} // namespace

qreal ListViewport::end() const
{
    // Rows shorter than the view would otherwise put the end above the top, and std::clamp needs
    // ordered bounds.
    return std::max(top(), originY + contentHeight + bottomMargin - height);
}

qreal ListViewport::clamped(qreal y) const
{
    return std::clamp(y, top(), end());
}

qreal wheelStep(qreal pixelDeltaY, qreal angleDeltaY)
{
    // One notch of 120 gives 48, returned as -48.
    const qreal step = pixelDeltaY != 0 ? pixelDeltaY : angleDeltaY / kAnglePerNotch * kPixelsPerNotch;
    return -step;
}

void EndKeeper::settle(const ListViewport &view)
{
    // Negative when overshot; stored as 0.
    const qreal fromEnd = view.end() - view.contentY;
    if (fromEnd > view.bottomMargin + kSlack)
        m_fromEnd.reset();
    else
        m_fromEnd = std::max<qreal>(fromEnd, 0);
}

qreal EndKeeper::follow(const ListViewport &view) const
{
    if (!m_fromEnd)
        return view.contentY;
    return std::max(view.top(), view.end() - *m_fromEnd);
}

} // namespace vantle
