/*
 * Keeps one event vector per storage and moves the lists to and from archives. The bulk removals
 * report changes through MarkModified, which calls the installed onModified callback when there is
 * one. Reading builds the events in a separate vector and completes each one with today's date. It
 * moves them into the destination only when the archive has not failed, so a failed read leaves
 * the destination empty. Server lists use the same archive format over an in-memory byte vector.
 */
#include "event_lists.h"

#include "framework/archive.h"

#include <algorithm>

namespace kv {

// An enum value outside the three storages maps to the local list instead of indexing past the
// array.
size_t EventLists::Index(EventStorage storage) noexcept {
    auto index = static_cast<size_t>(storage);
    return index < kEventStorageCount ? index : 0;
}

TimerEventArray* EventLists::ListByNumber(int32_t storage) noexcept {
    if (storage < 0 || storage >= static_cast<int32_t>(kEventStorageCount)) {
        return nullptr;
    }
    return &lists_[static_cast<size_t>(storage)];
}

void EventLists::Add(EventStorage storage, CTimerEvent event) {
    List(storage).push_back(std::move(event));
}

// Does not call MarkModified; the caller records the change.
bool EventLists::RemoveAt(EventStorage storage, size_t index) {
    TimerEventArray& list = List(storage);
    if (index >= list.size()) {
        return false;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Only the local list is searched; server lists keep their events for this macro.
size_t EventLists::RemoveByMacro(const MacroGuid& macro) {
    size_t removed =
        std::erase_if(List(EventStorage::Local), [&](const CTimerEvent& e) { return e.macro == macro; });
    if (removed != 0) {
        MarkModified(EventStorage::Local);
    }
    return removed;
}

size_t EventLists::PurgeOrphans(IMacroFinder& macros, bool serverConnected) {
    size_t total = 0;
    for (size_t i = 0; i < kEventStorageCount; ++i) {
        // Index 0 is the local list. While disconnected, server events are kept even though their
        // macros cannot be found.
        if (i != 0 && !serverConnected) {
            continue;
        }
        size_t removed = std::erase_if(
            lists_[i], [&](const CTimerEvent& e) { return macros.FindMacro(e.macro) == nullptr; });
        if (removed != 0) {
            MarkModified(static_cast<EventStorage>(i));
        }
        total += removed;
    }
    return total;
}

void EventLists::MarkModified(EventStorage storage) {
    if (onModified) {
        onModified(storage);
    }
}

void WriteEventList(CArchive& ar, const TimerEventArray& events) {
    ar.WriteDword(static_cast<uint32_t>(events.size()));
    for (const CTimerEvent& event : events) {
        // Storing does not change the event; the archive's interface takes objects as they are read.
        ar.WriteObject(const_cast<CTimerEvent*>(&event));
    }
}

bool ReadEventList(CArchive& ar, TimerEventArray& events, const CalendarDate& today) {
    return ReadEvents(ar, ar.ReadDword(), events, today);
}

bool ReadEvents(CArchive& ar, uint32_t count, TimerEventArray& events, const CalendarDate& today) {
    // Cleared first, so every failure path below leaves the list empty.
    events.clear();
    // Every event takes at least a two-byte object reference.
    if (!ar.CheckRemaining(count, 2)) {
        return false;
    }
    TimerEventArray read;
    read.reserve(count);
    for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
        std::unique_ptr<CTimerEvent> event = ar.ReadNewObject<CTimerEvent>();
        if (event == nullptr) {
            // A null object with the archive still healthy is marked as bad data so that the
            // result is false; an error the archive already holds is kept.
            if (ar.Ok()) {
                ar.Fail(ArchiveError::BadData); // a null reference where an event must be
            }
            break;
        }
        event->CompleteLoad(today);
        read.push_back(std::move(*event));
    }
    // Events read before a failure are dropped with the temporary vector.
    if (ar.Failed()) {
        return false;
    }
    events = std::move(read);
    return true;
}

std::vector<uint8_t> EncodeServerEventList(const TimerEventArray& events) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteEventList(ar, events);
    return bytes;
}

// The result of ReadEventList is ignored; on failure `events` is already empty.
TimerEventArray DecodeServerEventList(std::span<const uint8_t> bytes, const CalendarDate& today) {
    TimerEventArray events;
    CArchive ar(bytes);
    ReadEventList(ar, events, today);
    return events;
}

} // namespace kv
