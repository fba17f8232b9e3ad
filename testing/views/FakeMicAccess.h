#pragma once

#include "audio/MicAccess.h"

#include <QCoro/QCoroSignal>
#include <QObject>

// A microphone permission the test sets, counting how often it is read. A request answers
// `requestAnswer`, at once or, while held, when the test releases the requests.
class FakeMicAccess : public QObject, public vantle::MicAccess
{
    Q_OBJECT

public:
    vantle::MicStatus status() const override
    {
        ++reads;
        return answer;
    }

    QCoro::Task<vantle::MicStatus> request() const override
    {
        ++requests;
        if (hold) {
            auto released = qCoro(const_cast<FakeMicAccess *>(this), &FakeMicAccess::released);
            co_await std::move(released);
        }
        co_return requestAnswer;
    }
    // Ends every held request with the answer set by then.
    void release() { emit released(); }

    vantle::MicStatus answer = vantle::MicStatus::Unknown;
    vantle::MicStatus requestAnswer = vantle::MicStatus::Granted;
    bool hold = false;
    mutable int reads = 0;
    mutable int requests = 0;

signals:
    void released();
};
