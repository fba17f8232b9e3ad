#pragma once
// The global hot key Ctrl+Alt+Space: grabbed on the X root window, so it reaches the app whichever
// window has the focus, and run on the main thread once per press (held keys repeat nothing).
// Without X11 (Wayland, offscreen) there is no global grab: the key is simply not registered.

#include "shell/KeyRepeat.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <functional>

class Hotkey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // Puts `action` in the process-wide slot (replacing an earlier instance's) and grabs the key.
    // A grab another client holds leaves the key unregistered with one warning.
    explicit Hotkey(Action action, QObject *parent = nullptr);
    ~Hotkey() override; // gives the grabs back; the slot keeps its action

    bool isRegistered() const { return m_registered; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    bool grab();
    void ungrab();
    static void runAction();

    struct Grab
    {
        uint8_t keycode;
        uint16_t modifiers;
    };
    QList<Grab> m_grabs;
    QList<uint8_t> m_keycodes;
    uint32_t m_root = 0;
    bool m_registered = false;
    KeyRepeat m_repeat;
};
