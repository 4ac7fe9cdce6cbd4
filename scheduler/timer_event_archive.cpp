// The stored form of an event: schema 2 is read and written; schema 1 (older files) is read and
// converted.

#include "timer_event.h"

#include "framework/archive.h"

namespace kv {

namespace {

// A function-local static starts as null on its first call; SetMacroObjectGuidReader replaces it,
// and schema 1 loads use whatever is installed when they run.
MacroObjectGuidReader& GuidReader() {
    static MacroObjectGuidReader reader = nullptr;
    return reader;
}

// The same call writes when storing and reads when loading, so the order of calls in Serialize is
// the stored layout in both directions. A value such as -1 is stored as 0xFFFFFFFF and cast back
// to -1.
void Int(CArchive& ar, int32_t& value) {
    if (ar.IsStoring()) {
        ar.WriteDword(static_cast<uint32_t>(value));
    } else {
        value = static_cast<int32_t>(ar.ReadDword());
    }
}

void Bool(CArchive& ar, bool& value) {
    if (ar.IsStoring()) {
        ar.WriteDword(value ? 1 : 0);
    } else {
        // Any non-zero DWORD loads as true.
        value = ar.ReadDword() != 0;
    }
}

void Time(CArchive& ar, EventTime& time) {
    Int(ar, time.year);
    Int(ar, time.month);
    Int(ar, time.day);
    Int(ar, time.hour);
    Int(ar, time.minute);
}

} // namespace

// Returns the hook it replaces, so a caller can put it back afterwards.
MacroObjectGuidReader SetMacroObjectGuidReader(MacroObjectGuidReader reader) noexcept {
    MacroObjectGuidReader previous = GuidReader();
    GuidReader() = reader;
    return previous;
}

void CTimerEvent::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    // Only a load can meet schema 1. A store never takes this branch or the next one, so it always
    // writes the schema 2 layout.
    if (ar.IsLoading() && ar.GetObjectSchema() == 1) {
        // The macro object, then hour, minute, day, month, year, then a time value that is dropped.
        ObjectRead target = ar.ReadObject(nullptr, BackReference::Allow);
        MacroObjectGuidReader reader = GuidReader();
        // When no reader is installed, or the archive gave no object, the event gets an empty
        // MacroGuid.
        macro = reader != nullptr && target.get() != nullptr ? reader(target.get()) : MacroGuid{};
        LegacyRecord record;
        Int(ar, record.hour);
        Int(ar, record.minute);
        Int(ar, record.day);
        Int(ar, record.month);
        Int(ar, record.year);
        // The dropped value is still read, so that the archive's position stays right for what
        // follows.
        ar.ReadDword();
        // Conversion needs today's date, which Serialize does not have, so the record waits in
        // legacy_ until CompleteLoad.
        legacy_ = record;
        return;
    }
    if (ar.IsLoading() && ar.GetObjectSchema() != 2) {
        ar.Fail(ArchiveError::BadSchema);
        return;
    }

    macro.Serialize(ar);
    // The kind goes through an int32_t. A load accepts any code, and a code with no case below
    // reads no kind-specific fields.
    int32_t kindCode = static_cast<int32_t>(kind);
    Int(ar, kindCode);
    kind = static_cast<EventKind>(kindCode);
    if (kind != EventKind::None && kind != EventKind::Pattern) {
        Time(ar, start);
    } else if (ar.IsLoading()) {
        start.year = 0;
    }
    switch (kind) {
    case EventKind::EveryNDays:
        Int(ar, everyNDays);
        break;
    case EventKind::Weekly:
        Int(ar, everyNWeeks);
        for (bool& day : weekdays) {
            Bool(ar, day);
        }
        break;
    case EventKind::Monthly:
        Bool(ar, byWeekday);
        if (byWeekday) {
            Int(ar, ordinal);
            Int(ar, weekday);
        } else {
            Int(ar, dayOfMonth);
        }
        for (bool& month : months) {
            Bool(ar, month);
        }
        break;
    case EventKind::Pattern:
        if (ar.IsStoring()) {
            ar.WriteString(pattern);
        } else {
            pattern = ar.ReadString();
        }
        break;
    default:
        break;
    }
    // The repeat fields are present only when repeat is true, in both directions.
    Bool(ar, repeat);
    if (repeat) {
        Bool(ar, intervalInHours);
        Int(ar, interval);
        Bool(ar, untilMode);
        Int(ar, windowHours);
        Int(ar, windowMinutes);
    }
    Int(ar, endYear);
    // An endYear below 1 stores no month or day. On load, endMonth and endDay then keep whatever
    // they held before.
    if (endYear >= 1) {
        Int(ar, endMonth);
        Int(ar, endDay);
    }
    if (ar.IsLoading()) {
        next = EventTime{};
    }
}

void CTimerEvent::CompleteLoad(const CalendarDate& today) {
    if (legacy_) {
        LegacyRecord record = *legacy_;
        // Reset before converting, so a second CompleteLoad does nothing.
        legacy_.reset();
        ApplyLegacy(record, today);
    }
}

void CTimerEvent::ApplyLegacy(const LegacyRecord& record, const CalendarDate& today) {
    kind = EventKind::None;
    // A year of -1 starts the event today. Day and month both -1 make it daily; a day of 1 or more
    // makes it monthly on that day in all twelve months.
    if (record.year == -1) {
        start.year = today.year;
        start.month = today.month;
        start.day = today.day;
        if (record.day == -1 && record.month == -1) {
            kind = EventKind::EveryNDays;
            everyNDays = 1;
        } else if (record.day >= 1) {
            kind = EventKind::Monthly;
            byWeekday = false;
            dayOfMonth = record.day;
            months.fill(true);
        }
    } else if (record.year > 0 && record.month >= 0 && record.day >= 0) {
        kind = EventKind::Once;
        start.year = record.year;
        start.month = record.month;
        start.day = record.day;
    }
    if (kind == EventKind::None) {
        start = EventTime{};
        return;
    }
    // A -1 hour or minute becomes a repeat. Hour -1, minute 30 gives start 0:30, window 23:30,
    // intervalInHours true, interval 60. Hour 9, minute -1 gives start 9:00, window 9:59,
    // intervalInHours false, interval 1.
    start.hour = record.hour == -1 ? 0 : record.hour;
    start.minute = record.minute == -1 ? 0 : record.minute;
    if (record.hour == -1 || record.minute == -1) {
        repeat = true;
        untilMode = true;
        windowHours = record.hour == -1 ? 23 : record.hour;
        windowMinutes = record.minute == -1 ? 59 : record.minute;
        intervalInHours = record.minute != -1;
        interval = intervalInHours ? 60 : 1;
    }
}

} // namespace kv
