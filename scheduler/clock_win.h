#pragma once
// The system's local time as the scheduler's clock (Windows only).

#include "seams.h"

namespace kv {

class LocalClock final : public IClock {
public:
    // GetLocalTime, seconds dropped.
    EventTime Now() const override;
};

} // namespace kv
