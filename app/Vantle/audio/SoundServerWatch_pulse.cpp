#include "audio/SoundServerWatch.h"

#include <QMetaObject>

#include <algorithm>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

// Everything below runs on PulseAudio's thread with its lock held, but for the constructor and the
// destructor, which take the lock.
struct SoundServerWatch::Connection
{
    SoundServerWatch *owner;
    pa_usec_t firstRetryUsec;
    pa_usec_t retryUsec; // doubles with each failed try, up to kRetryGrowth times the first
    static constexpr pa_usec_t kRetryGrowth = 8;
    pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
    pa_mainloop_api *api = loop ? pa_threaded_mainloop_get_api(loop) : nullptr;
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    bool up = false;

    Connection(SoundServerWatch *owner, std::chrono::milliseconds retryAfter)
        : owner(owner)
        , firstRetryUsec(static_cast<pa_usec_t>(std::chrono::microseconds(retryAfter).count()))
        , retryUsec(firstRetryUsec)
    {
        if (!loop)
            return;
        pa_threaded_mainloop_start(loop);
        pa_threaded_mainloop_lock(loop);
        connect();
        pa_threaded_mainloop_unlock(loop);
    }

    ~Connection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (retry)
            api->time_free(retry);
        retry = nullptr;
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void connect()
    {
        dropContext();
        context = pa_context_new(api, "Vantle sound server watch");
        if (!context) {
            retryLater();
            return;
        }
        pa_context_set_state_callback(context, &Connection::onContextState, this);
        // Never start a server of our own: the one the desktop runs is the one that matters.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            retryLater();
        }
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void retryLater()
    {
        if (retry)
            return;
        timeval at {};
        pa_timeval_add(pa_gettimeofday(&at), retryUsec);
        retry = api->time_new(api, &at, &Connection::onRetry, this);
        // A desktop without a server is not asked twice a second for ever.
        retryUsec = std::min(retryUsec * 2, firstRetryUsec * kRetryGrowth);
    }

    void report(bool nowUp)
    {
        if (nowUp == up)
            return;
        up = nowUp;
        QMetaObject::invokeMethod(
            owner, [owner = owner, nowUp] { owner->onState(nowUp); }, Qt::QueuedConnection);
    }

    static void onContextState(pa_context *context, void *data)
    {
        auto *self = static_cast<Connection *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->retryUsec = self->firstRetryUsec;
            self->report(true);
            return;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->report(false);
            // A context that failed cannot connect again; a new one is made when the retry fires.
            self->retryLater();
            return;
        default:
            return;
        }
    }

    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *data)
    {
        auto *self = static_cast<Connection *>(data);
        api->time_free(event);
        self->retry = nullptr;
        self->connect();
    }
};

SoundServerWatch::SoundServerWatch(QObject *parent, std::chrono::milliseconds retry)
    : QObject(parent)
    , m_connection(std::make_unique<Connection>(this, retry))
{ }

SoundServerWatch::~SoundServerWatch()
{
    // Joins PulseAudio's thread: nothing is posted to this object afterwards.
    m_connection.reset();
}

void SoundServerWatch::onState(bool connected)
{
    if (connected == m_up)
        return;
    m_up = connected;
    if (connected)
        emit up();
    else
        emit lost();
}
