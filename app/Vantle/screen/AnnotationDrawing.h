#pragma once
// The tutor's screen marks drawn as a pen would draw them: each mark traces its outline with a dot at
// the pen's tip, marks follow one another at a fixed pace, and each caption fades and grows into place
// as its mark completes. Everything is a pure function of the annotations, the drawing area's size and
// the elapsed time, so the live overlay and the self-test paint exactly the same pictures.

#include <nubo/wire/Annotations.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace AnnotationDrawing {

using Annotations = std::vector<nubo::wire::ScreenAnnotation>;

inline constexpr double kSlotSeconds = 0.8; // mark i starts this long after mark i - 1
inline constexpr double kDrawSeconds = 0.65; // and takes this long to trace
inline constexpr double kArrowLength = 110;

// sRGB (1, 0.27, 0.23): the colour of the marks, the pen dot and the caption capsules.
QColor defaultInk();
// The caption face: 15 pixels of the drawing area, semibold.
QFont captionFont();

// Smoothstep of mark `index`'s linear progress at `t` seconds: 0 before its slot, 1 once traced.
double easedProgress(std::size_t index, double t);

// The full outline of one annotation in a W x H area, in the order the pen traces it; empty for
// shapes that draw no outline ("label" and anything unknown).
QPainterPath markPath(const nubo::wire::ScreenAnnotation &annotation, QSizeF area);

struct Trimmed
{
    QPainterPath path; // the first `fraction` of the outline, by length
    std::optional<QPointF> end; // where the pen is: the end of the part drawn so far
};
Trimmed trim(const QPainterPath &outline, double fraction);

// The centre of an annotation's caption, kept inside the area.
QPointF captionPosition(const nubo::wire::ScreenAnnotation &annotation, QSizeF area);

struct Caption
{
    QString text;
    QPointF centre;
    double progress = 0; // opacity; the capsule is scaled by 0.9 + 0.1 * progress about its centre
    QRectF capsule() const; // the capsule at full scale, centred on `centre`
};

// What one annotation shows at one moment.
struct Mark
{
    std::size_t index = 0; // of the annotation in the list
    bool finished = false; // traced and captioned: it looks the same at every later moment
    QPainterPath stroke;
    std::optional<QPointF> penDot;
    std::optional<Caption> caption;
    // The drawing area: nothing outside it is painted, so the painted region stops there too. A
    // mark far beyond the screen would otherwise cost a region of countless pieces on every frame.
    QRectF area;
};

// The marks visible at `t` seconds, in list order. Marks whose numbers are absurd (not finite, or far
// beyond any screen) are left out so they never reach QPainter.
std::vector<Mark> layout(const Annotations &annotations, QSizeF area, double t);

void paint(QPainter &painter, const std::vector<Mark> &marks, const QColor &ink = defaultInk());
void paint(QPainter &painter, QSizeF area, const Annotations &annotations, double t,
    const QColor &ink = defaultInk());

// The area that `paint` may touch for these marks (strokes, dot, captions and their shadows), in
// whole pixels: the overlay's mask when no compositor blends it.
QRegion paintedRegion(const std::vector<Mark> &marks);
QRegion paintedRegion(const Mark &mark);

// Finished marks no longer change, so the live overlay keeps a picture of each and pastes it on later
// frames instead of stroking it again; the result is the same as `paint`. One cache serves one list
// of annotations in one area with one ink.
class MarkCache
{
public:
    void paint(QPainter &painter, const std::vector<Mark> &marks, const QColor &ink = defaultInk());
    QRegion paintedRegion(const std::vector<Mark> &marks);

private:
    struct Picture
    {
        QImage image;
        QPoint origin;
        QRegion region;
    };
    const Picture &picture(const Mark &mark, const QColor &ink, qreal ratio);

    std::vector<std::optional<Picture>> m_pictures;
    qreal m_ratio = 0;
};

} // namespace AnnotationDrawing
