#pragma once
// The warnings Qt's logging carries while a capture lives, of every category or of one: for tests
// that a fault is told, and told once.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace testsupport {

class WarningCapture
{
public:
    explicit WarningCapture(QByteArray category = {})
    {
        captured().clear();
        wanted() = std::move(category);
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
    static QByteArray &wanted()
    {
        static QByteArray category;
        return category;
    }
    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtWarningMsg)
            return;
        if (!wanted().isEmpty() && (!context.category || wanted() != context.category))
            return;
        captured() << message;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace testsupport
