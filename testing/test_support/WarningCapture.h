#pragma once
// The warnings Qt's logging carries while a capture lives, of every category or of one: for tests
// that a fault is told, and told once. Warnings come from any thread (the bridge, speech and
// capture threads log too). Every message the capture does not keep goes on to the handler it
// replaced, so a handler that fails a test on any warning still sees the ones not expected here.
// Captures nest: the innermost that wants a message keeps it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <utility>

namespace testsupport {

class WarningCapture
{
public:
    explicit WarningCapture(QByteArray category = {})
        : m_category(std::move(category))
    {
        std::lock_guard lock(mutex());
        m_outer = innermost();
        innermost() = this;
        m_previous = qInstallMessageHandler(capture);
    }
    ~WarningCapture()
    {
        std::lock_guard lock(mutex());
        qInstallMessageHandler(m_previous);
        innermost() = m_outer;
    }
    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    QStringList logged() const
    {
        std::lock_guard lock(mutex());
        return m_messages;
    }
    QString joined() const { return logged().join(QLatin1Char('\n')); }

private:
    static std::mutex &mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static WarningCapture *&innermost()
    {
        static WarningCapture *current = nullptr;
        return current;
    }

    bool wants(QtMsgType type, const QMessageLogContext &context) const
    {
        if (type != QtWarningMsg)
            return false;
        return m_category.isEmpty() || (context.category && m_category == context.category);
    }

    // The capture a message handed on to another handler comes back to, on this thread: one
    // that passes it on in turn reaches the captures outside it, not the same ones again.
    struct Resume
    {
        bool handingOn = false;
        WarningCapture *at = nullptr;
    };
    static Resume &resume()
    {
        static thread_local Resume state;
        return state;
    }

    static void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler next = nullptr;
        WarningCapture *after = nullptr;
        {
            std::lock_guard lock(mutex());
            for (WarningCapture *c = resume().handingOn ? resume().at : innermost(); c; c = c->m_outer) {
                if (c->wants(type, context)) {
                    c->m_messages << message;
                    return;
                }
                next = c->m_previous;
                after = c->m_outer;
                // A capture made right inside another: that one has its say next.
                if (next != capture)
                    break;
            }
        }
        if (!next || next == capture)
            return;
        // Without the lock: the handler may log, or make a capture of its own.
        const Resume saved = std::exchange(resume(), Resume { true, after });
        next(type, context, message);
        resume() = saved;
    }

    const QByteArray m_category;
    WarningCapture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace testsupport
