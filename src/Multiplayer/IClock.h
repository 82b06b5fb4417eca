#pragma once

#include "quarn/core/quarnTypes.h"

// The transport's clock: milliseconds that never go backwards, held in 32
// bits; only differences (unsigned) are used. Main thread.
class IClock {
public:
    virtual ~IClock() {}
    virtual quarn::u32 nowMs() const = 0;
};
