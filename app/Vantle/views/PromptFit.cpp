/*
 * Shrinks a one-line text step by step until its measured advance fits a width. Each setter passes
 * through update(), which drops equal values, stores and announces a new one, then lets refit()
 * recompute; fitChanged follows only when the result differs. fit() itself is static and keeps no
 * state.
 */
#include "views/PromptFit.h"

#include <QFontMetricsF>

#include <cmath>

namespace vantle {
namespace {

qreal advanceAt(const QString &text, const QFont &font, qreal pixels, qreal size)
{
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * size / pixels);
    else
        scaled.setPixelSize(std::max(1, int(std::lround(size))));
    return QFontMetricsF(scaled).horizontalAdvance(text);
}

} // namespace

PromptFit::Fit PromptFit::fit(
    const QString &text, const QFont &font, qreal pixels, qreal width, qreal minimumPixels)
{
    // An early way out also because advanceAt() divides by the field's size.
    if (!(pixels > 0) || text.isEmpty())
        return { std::max<qreal>(pixels, 0), false };
    const qreal smallest = std::min(pixels, std::max<qreal>(minimumPixels, 1));
    // Largest first; the field's own size is tried even when it is not a whole number of steps.
    for (qreal size = pixels; size > smallest; size = std::ceil(size / kStepPixels - 1) * kStepPixels) {
        // From 14 the next try is ceil(56 - 1) * 0.25 = 13.75; from 13.1 it is ceil(51.4) * 0.25 =
        // 13, back on the quarter grid.
        if (advanceAt(text, font, pixels, size) <= width)
            return { size, false };
    }
    return { smallest, advanceAt(text, font, pixels, smallest) > width };
}

PromptFit::PromptFit(QObject *parent)
    : QObject(parent)
{ }

template<class T> void PromptFit::update(T &input, const T &value)
{
    if (input == value)
        return;
    input = value;
    emit inputChanged();
    refit();
}

void PromptFit::setText(const QString &text)
{
    update(m_text, text);
}

void PromptFit::setFont(const QFont &font)
{
    update(m_font, font);
}

void PromptFit::setPixels(qreal pixels)
{
    update(m_pixels, pixels);
}

void PromptFit::setWidth(qreal width)
{
    update(m_width, width);
}

void PromptFit::setMinimumPixels(qreal pixels)
{
    update(m_minimumPixels, pixels);
}

void PromptFit::refit()
{
    const Fit next = fit(m_text, m_font, m_pixels, m_width, m_minimumPixels);
    if (next == m_fit)
        return;
    // Stored before the signal, so that a slot reads the new size.
    m_fit = next;
    emit fitChanged();
}

} // namespace vantle
