#pragma once
// The event array: the one form of key and mouse sequences (recordings, typed text, pastes).

#include <cstdint>
#include <vector>

namespace kv {

// One journal record: five 32-bit fields, in memory and in stored records (20 bytes each).
struct EventMsg {
    uint32_t message = 0;
    uint32_t paramL = 0;
    uint32_t paramH = 0;
    uint32_t time = 0;
    uint32_t hwnd = 0;

    friend bool operator==(const EventMsg&, const EventMsg&) = default;
};

inline constexpr uint64_t kStoredEventSize = 20;

using EventArray = std::vector<EventMsg>;

} // namespace kv
