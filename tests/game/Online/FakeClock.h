#pragma once

#include "Online/KestrelApi.h"

#include <atomic>

namespace kvtest {

// The online client's clock under the test's hand for the life of the object.
class FakeOnlineClock {
public:
    explicit FakeOnlineClock(int start) {
        now().store(start);
        KS_API_SetClockForTest(&read);
    }
    ~FakeOnlineClock() { KS_API_SetClockForTest(nullptr); }
    void set(int milliseconds) { now().store(milliseconds); }

private:
    static std::atomic<int>& now() {
        static std::atomic<int> value{0};
        return value;
    }
    static int read() { return now().load(); }
};

} // namespace kvtest
