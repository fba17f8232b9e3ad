#pragma once

#include "audio/MicAccess.h"

// A microphone permission the test sets, counting how often it is read.
class FakeMicAccess : public vantle::MicAccess
{
public:
    vantle::MicStatus status() const override
    {
        ++reads;
        return answer;
    }

    vantle::MicStatus answer = vantle::MicStatus::Unknown;
    mutable int reads = 0;
};
