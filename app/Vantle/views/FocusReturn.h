#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vantle {

// Gives the keyboard back to the panel when a window over it (the settings sheet) closes, if the
// panel had it when that window showed. The window manager picks a window for the focus only once
// the closed one is gone, and may pick another: the panel asks again every interval until it has
// the focus, a limited number of times.
class FocusReturn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *panel READ panel WRITE setPanel NOTIFY panelChanged)
    Q_PROPERTY(QWindow *over READ over WRITE setOver NOTIFY overChanged)

public:
    static constexpr std::chrono::milliseconds kInterval { 100 };
    static constexpr int kTries = 10;

    // What the panel and the window over it look like at one look, `asked` looks after the close.
    struct Look
    {
        int asked = 0;
        bool panelActive = false;
        bool panelVisible = true;
        bool overVisible = false;
    };
    // Whether the panel asks for the focus (once more) at this look. Right after the close the
    // panel may still count as active through the closed window, so the first look always asks.
    static bool asksAt(const Look &look);

    explicit FocusReturn(QObject *parent = nullptr);

    QWindow *panel() const { return m_panel; }
    void setPanel(QWindow *panel);
    QWindow *over() const { return m_over; }
    void setOver(QWindow *over);
    // For tests: a shorter wait between looks.
    void setInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }
    bool isAsking() const { return m_timer.isActive(); }

    // The window over the panel shows: notes whether the panel has the keyboard now.
    Q_INVOKABLE void remember();
    // The window over the panel closed: asks for the keyboard back if the panel had it.
    Q_INVOKABLE void giveBack();

signals:
    void panelChanged();
    void overChanged();

private:
    void look();

    QPointer<QWindow> m_panel;
    QPointer<QWindow> m_over;
    bool m_panelHadFocus = false;
    int m_asked = 0;
    QTimer m_timer;
};

} // namespace vantle
