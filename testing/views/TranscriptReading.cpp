/*
 * Reads a transcript list as it is drawn, from the built delegates rather than from the model's
 * text. The model supplies the row count and, where it has such roles, the marks that join several
 * rows into one line. Delegates are reached by invoking the list's own methods by name, so a row
 * has to be built before its words can be read.
 */
#include "TranscriptReading.h"

#include "ViewHarness.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kPositionContain = 4; // ListView.Contain

QAbstractItemModel *rowsOf(QQuickItem *list)
{
    return qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
}

QString wordsOf(QQuickItem *row)
{
    if (const QQuickItem *words = vantle::views_testing::itemNamed(row, QStringLiteral("lineWords")))
        return words->property("text").toString();
    return QStringLiteral("<no words>");
}

} // namespace

int rowCount(QQuickItem *list)
{
    QAbstractItemModel *rows = rowsOf(list);
    return rows ? rows->rowCount() : 0;
}

// An empty list asks for index -1, gets no item and answers false. Both bottoms are compared in
// scene coordinates, with one pixel allowed for rounding.
bool lastRowAtBottom(QQuickItem *list)
{
    QQuickItem *last = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, rowCount(list) - 1));
    if (!last || !last->isVisible())
        return false;
    const qreal bottom = last->mapToScene(QPointF(0, last->height())).y();
    return std::abs(bottom - list->mapToScene(QPointF(0, list->height())).y()) <= 1;
}

QStringList shownLines(QQuickItem *list, const std::function<void()> &each)
{
    QAbstractItemModel *rows = rowsOf(list);
    if (!rows)
        return {};
    const QHash<int, QByteArray> roles = rows->roleNames();
    const int first = roles.key("first", -1), breakAfter = roles.key("breakAfter", -1);
    // One notch of the wheel first, as a learner leaves the end: the list no longer keeps it.
    if (QQuickWindow *window = list->window()) {
        const QPointF centre = list->mapToScene({ list->width() / 2, list->height() / 2 });
        QWheelEvent wheel(centre, window->mapToGlobal(centre), {}, { 0, 120 }, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    }
    QStringList lines;
    for (int row = 0; row < rows->rowCount(); ++row) {
        // The list builds delegates only around its viewport, so each row is brought into view
        // before its item is asked for.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, kPositionContain));
        if (each)
            each();
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        // With rows "a" (first), "b" (break after) and "c" (first), the result is "ab" plus a
        // newline, then "c". The lines.isEmpty() test keeps last() valid if the top row is not
        // marked first.
        const QModelIndex index = rows->index(row, 0);
        // A list of whole lines has no chunks: each row is a line.
        if (first < 0 || index.data(first).toBool() || lines.isEmpty())
            lines.append(QString());
        lines.last() += item ? wordsOf(item) : QStringLiteral("<not built>");
        if (breakAfter >= 0 && index.data(breakAfter).toBool())
            lines.last() += u'\n';
    }
    return lines;
}
