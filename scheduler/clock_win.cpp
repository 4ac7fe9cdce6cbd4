/*
 * Reads the Windows local time into an EventTime, dropping seconds and milliseconds.
 */
#include "clock_win.h"

#include <windows.h>

namespace kv {

EventTime LocalClock::Now() const {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return EventTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute};
}

} // namespace kv
