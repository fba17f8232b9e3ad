#pragma once
// Where the panel keeps its frame between runs: the app's settings store, or a QSettings, behind
// the two calls the panel needs.

#include <QString>
#include <QVariant>

class FrameStore
{
public:
    virtual ~FrameStore() = default;
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};
