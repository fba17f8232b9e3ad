#pragma once

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QStringList>

#include <functional>

// The transcript as the list shows it, read row by row as a learner would scroll it into view
// (a turn of the wheel first, which leaves the end): each row is brought into view, built by the
// list, and its words read from its own text field.
// `each` runs after each move (to let the event loop turn, or to time it). Rows hold the chunks of
// the lines; a chunk that ends at one of the line's breaks is read with it.
QStringList shownLines(QQuickItem *list, const std::function<void()> &each = {});

// The rows the list holds now (its model's count).
int rowCount(QQuickItem *list);

// Whether the list's last row is built, shown, and stands at the list's bottom (within 1 px).
bool lastRowAtBottom(QQuickItem *list);
