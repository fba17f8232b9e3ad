#pragma once
// The warnings Qt's logging carries while a capture lives: for tests that a fault is told, and
// told once.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class WarningCapture
{
public:
    WarningCapture()
    {
        captured().clear();
        m_previous = qInstallMessageHandler(capture);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    const QStringList &logged() const { return captured(); }
    QString joined() const { return captured().join(QLatin1Char('\n')); }

private:
    static QStringList &captured()
    {
        static QStringList messages;
        return messages;
    }
    static void capture(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            captured() << message;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
