#pragma once
// The number of QObjects made less those destroyed while a counter lives, through the hooks that
// QtCore keeps for debugging tools (qtHookData, exported by QtCore; its layout is Qt's stable
// hook table: entry 3 is called for each object made, entry 4 for each one destroyed). Main
// thread only; one counter at a time.

#include <QObject>
#include <QtGlobal>

#include <atomic>

extern quintptr Q_CORE_EXPORT qtHookData[];

namespace vantle::views_testing {

class LiveObjectCount
{
public:
    LiveObjectCount()
        : m_previousAdd(qtHookData[kAdd])
        , m_previousRemove(qtHookData[kRemove])
    {
        s_previousAdd = reinterpret_cast<Hook>(m_previousAdd);
        s_previousRemove = reinterpret_cast<Hook>(m_previousRemove);
        s_live = 0;
        qtHookData[kAdd] = reinterpret_cast<quintptr>(&added);
        qtHookData[kRemove] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjectCount()
    {
        qtHookData[kAdd] = m_previousAdd;
        qtHookData[kRemove] = m_previousRemove;
    }
    LiveObjectCount(const LiveObjectCount &) = delete;
    LiveObjectCount &operator=(const LiveObjectCount &) = delete;

    // Made less destroyed since the counter was set up.
    int now() const { return s_live.load(); }

private:
    using Hook = void (*)(QObject *);
    static constexpr int kAdd = 3;
    static constexpr int kRemove = 4;

    static void added(QObject *object)
    {
        ++s_live;
        if (s_previousAdd)
            s_previousAdd(object);
    }
    static void removed(QObject *object)
    {
        --s_live;
        if (s_previousRemove)
            s_previousRemove(object);
    }

    quintptr m_previousAdd;
    quintptr m_previousRemove;
    static inline std::atomic<int> s_live { 0 };
    static inline Hook s_previousAdd = nullptr;
    static inline Hook s_previousRemove = nullptr;
};

} // namespace vantle::views_testing
