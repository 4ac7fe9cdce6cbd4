#pragma once
// The one kind of fixed wait the tests allow. A test that checks that something does NOT happen (no
// key reaches a window, no sender writes into a busy section) cannot wait for a condition: it gives
// the code under test this long to do the wrong thing, then looks. Everything that orders two events
// waits for a condition with a bound instead.

#include <chrono>
#include <thread>

namespace kv_test {

inline void GiveTimeToMisbehave(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace kv_test
