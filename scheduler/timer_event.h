#pragma once
// A scheduled event: runs one macro at set times. Events live in event lists (event_lists.h), name
// their macro by MacroGuid, and are stored as "CTimerEvent" records (schema 2; schema 1 is read and
// converted).

#include "event_time.h"
#include "seams.h"

#include "framework/macro_guid.h"
#include "framework/object.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

class IResourceStrings;

enum class EventKind : int32_t {
    None = 0,       // never fires
    Once = 1,       // at the start time
    EveryNDays = 2, // at the start time, then every N days
    Weekly = 3,     // at the start time of day, on chosen weekdays of every N-th week
    Monthly = 4,    // at the start time of day, on one day of each chosen month
    Pattern = 5,    // at every minute that the time pattern matches
};

// Ordinals of a monthly event by weekday.
inline constexpr int32_t kLastOrdinal = 4; // 0 first ... 3 fourth, 4 last

// Limits of the stored numbers; an event outside them is invalid and never fires.
inline constexpr int32_t kMaxEveryN = 10000;

class CTimerEvent : public CObject {
public:
    KV_DECLARE_SERIAL(CTimerEvent);

    CTimerEvent() = default;
    explicit CTimerEvent(const MacroGuid& macroGuid) : macro(macroGuid) {}

    EventKind kind = EventKind::None;
    EventTime start;
    // Last day on which the event may fire; a year below 1 means no end.
    int32_t endYear = 0;
    int32_t endMonth = 0;
    int32_t endDay = 0;
    // Repetition within a window after each occurrence.
    bool repeat = false;
    bool intervalInHours = false; // the interval was entered in hours (display only)
    int32_t interval = 0;         // minutes between repetitions
    bool untilMode = false;       // true: the window runs until a time of day; false: it lasts a duration
    int32_t windowHours = 0;      // until-hour (0-23) or duration hours
    int32_t windowMinutes = 0;    // until-minute (0-59) or duration minutes
    std::string pattern;
    int32_t everyNDays = 0;
    int32_t everyNWeeks = 0;
    std::array<bool, 7> weekdays{}; // index 0 = Monday ... 6 = Sunday
    bool byWeekday = false;         // monthly: the n-th weekday of the month instead of a fixed day
    int32_t dayOfMonth = 0;         // 1-31
    int32_t ordinal = 0;            // 0 first ... 3 fourth, 4 last
    int32_t weekday = 0;            // 0 = Monday ... 6 = Sunday
    std::array<bool, 12> months{};  // index 0 = January
    EventTime next;                 // next firing time; none when its year is 0; never stored
    MacroGuid macro;

    bool HasEndDate() const noexcept { return endYear >= 1; }

    // True when every field that the kind uses is inside its range (a pattern is checked when the next
    // time is computed). An invalid event gets no next time.
    bool IsValid() const noexcept;

    // Sets `next` to the first firing time strictly after `from`, or to none. With `withRepeat` false
    // the repetitions within the window are left out. firstDayOfWeek: 0 = Monday ... 6 = Sunday.
    void ComputeNext(const EventTime& from, bool withRepeat, int firstDayOfWeek);
    // From one minute before the current minute, with repetitions, so that an event whose first time
    // is the current minute still fires in it. Used after an event is created or edited.
    void ComputeNextFromNow(const IClock& clock, const ISchedulerLocale& locale);

    // True when the event can never fire again because of its times: a passed Once, a passed end date.
    // Only such events leave the local event list; the others stay even without a next time.
    bool IsFinishedAt(const EventTime& now) const noexcept;

    struct DueResult {
        bool fire = false;     // the macro is to run now
        bool finished = false; // the event can leave the local list
    };
    // The decision of CheckDue without running anything: advances `next` past `now` when the event was
    // due, and tells whether to fire. A missed minute (now after next) fires only a reminder macro.
    DueResult Advance(const EventTime& now, int firstDayOfWeek, IMacroFinder& macros);
    // Advance, then Fire when due. Returns true when the event is finished.
    bool CheckDue(const EventTime& now, int firstDayOfWeek, IMacroFinder& macros);
    // Looks the macro up and runs it when its window-title filter admits the foreground window.
    // Nothing happens when the macro is not found.
    void Fire(IMacroFinder& macros) const;

    // One line describing the event, from the format strings of the language library.
    std::string Describe(const IResourceStrings& strings, const ISchedulerLocale& locale) const;

    void Serialize(CArchive& ar) override;

    // Older records (schema 1) name the start date "today" for daily and monthly events; the reader
    // keeps the record's fields and the list reader completes them with the load day. Does nothing
    // for events read from the current schema.
    void CompleteLoad(const CalendarDate& today);
    bool NeedsLoadDay() const noexcept { return legacy_.has_value(); }

    // The fields of a schema-1 record as read: -1 means every value.
    struct LegacyRecord {
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t day = 0;
        int32_t month = 0;
        int32_t year = 0;
    };
    // The conversion of a schema-1 record (exposed for tests).
    void ApplyLegacy(const LegacyRecord& record, const CalendarDate& today);

private:
    std::optional<LegacyRecord> legacy_;
};

// Looks the macro up and runs it when its window-title filter admits the foreground window.
void FireMacro(const MacroGuid& macro, IMacroFinder& macros);

// Schema-1 records refer to a macro object read earlier from the same archive. The macro model installs
// the function that gives such an object's MacroGuid (null: none); returns the previous one.
using MacroObjectGuidReader = MacroGuid (*)(const CObject* macroObject);
MacroObjectGuidReader SetMacroObjectGuidReader(MacroObjectGuidReader reader) noexcept;

// Makes sure the event class is registered for creation by name (static libraries drop unreferenced
// registrations).
void RegisterSchedulerClasses() noexcept;

} // namespace kv
