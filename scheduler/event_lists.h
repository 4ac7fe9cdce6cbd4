#pragma once
// The three event lists: the local list beside the local macro tree, and one list for each server
// storage (personal and common). Events in a list are values; the list owns them.

#include "timer_event.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kv {

class CArchive;

using TimerEventArray = std::vector<CTimerEvent>;

enum class EventStorage : int32_t {
    Local = 0,
    Personal = 1, // the server's personal storage
    Common = 2,   // the server's common storage
};
inline constexpr size_t kEventStorageCount = 3;

class EventLists {
public:
    TimerEventArray& List(EventStorage storage) noexcept { return lists_[Index(storage)]; }
    const TimerEventArray& List(EventStorage storage) const noexcept { return lists_[Index(storage)]; }
    // By the storage number that other parts keep (0 local, 1 personal, 2 common); null for others.
    TimerEventArray* ListByNumber(int32_t storage) noexcept;

    // Appends the event.
    void Add(EventStorage storage, CTimerEvent event);
    // Removes the event at `index` (the following ones move up); false when there is none.
    bool RemoveAt(EventStorage storage, size_t index);
    // Removes every local event of this macro (after the macro was deleted); returns how many.
    size_t RemoveByMacro(const MacroGuid& macro);
    // Removes every event whose macro can no longer be found. The server lists are only looked at while
    // connected, when their trees are there to be searched. Returns how many were removed.
    size_t PurgeOrphans(IMacroFinder& macros, bool serverConnected);

    // Records that a list changed so that it is saved: the local list through the settings-changed
    // flag, a server list through its storage's additional data record. The application installs
    // `onModified` to do that.
    void MarkModified(EventStorage storage);
    std::function<void(EventStorage)> onModified;

private:
    static size_t Index(EventStorage storage) noexcept;
    TimerEventArray lists_[kEventStorageCount];
};

// Stored forms of a list. An event list is a 32-bit count, then each event as an archived object. The
// data file puts it after the macro tree (behind a 32-bit -1, which its framing writes), so that older
// events can refer to macros of the same archive; a server storage keeps it as a byte array.
void WriteEventList(CArchive& ar, const TimerEventArray& events);
// Reads a list; `today` completes older records. On failure the archive holds the error, `events` is
// left empty and the result is false.
bool ReadEventList(CArchive& ar, TimerEventArray& events, const CalendarDate& today);
// The same for `count` events whose count the caller has read already (older data files).
bool ReadEvents(CArchive& ar, uint32_t count, TimerEventArray& events, const CalendarDate& today);

std::vector<uint8_t> EncodeServerEventList(const TimerEventArray& events);
// An unreadable list gives an empty one.
TimerEventArray DecodeServerEventList(std::span<const uint8_t> bytes, const CalendarDate& today);

} // namespace kv
