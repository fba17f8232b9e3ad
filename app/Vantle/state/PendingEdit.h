#pragma once

#include <nubo/wire/Records.h>

#include <QMetaType>
#include <QString>

namespace vantle {

// The edit the tutor proposed and the learner has not yet accepted or rejected, and whether the
// learner has spoken or written since it was proposed (the consent rule reads that).
struct PendingEdit
{
    Q_GADGET
    Q_PROPERTY(QString filePath READ filePath)
    Q_PROPERTY(int startLine READ startLine)
    Q_PROPERTY(int endLine READ endLine)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(QString newText READ newText)
    Q_PROPERTY(bool learnerSpokeAfter MEMBER learnerSpokeAfter)
public:
    nubo::wire::EditorAction action;
    bool learnerSpokeAfter = false;

    QString filePath() const { return QString::fromStdString(action.filePath); }
    int startLine() const { return int(action.range.startLine); }
    int endLine() const { return int(action.range.endLine); }
    QString message() const { return QString::fromStdString(action.message); }
    QString newText() const { return QString::fromStdString(action.newText.value_or(std::string())); }

    bool operator==(const PendingEdit &) const = default;
};

} // namespace vantle

Q_DECLARE_METATYPE(vantle::PendingEdit)
