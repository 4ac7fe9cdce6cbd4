/*
 * Works out when scheduled events fire next, decides at each tick whether an event is due, and
 * runs its macro. ComputeNext turns the start time into a minute count with SearchOrigin and finds
 * the next regular occurrence with RegularAfter. PassesLimits then drops occurrences past the
 * calendar or the end date, and repetitions inside a window after an occurrence (WindowLength) can
 * win when they come sooner. Advance compares `next` with the current minute, chooses whether to
 * fire, recomputes `next` past that minute and reports whether the event is finished. CheckDue and
 * Fire then look the macro up through FireMacro.
 */
#include "timer_event.h"

#include "pattern.h"

#include "framework/archive.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CTimerEvent, CObject, 2);

namespace {

// Marks "no time". It lies below every minute count that the search produces and is always tested
// for explicitly before any arithmetic.
constexpr int64_t kNoMinute = INT64_MIN;
constexpr int64_t kLastMinute = (static_cast<int64_t>(kLastDayNumber) + 1) * kMinutesPerDay - 1;

int64_t DayOf(int64_t minutes) noexcept {
    // Rounds toward negative infinity, so minute -1 falls in day -1, not day 0; plain division
    // would put it in day 0.
    return minutes >= 0 ? minutes / kMinutesPerDay : -((-minutes + kMinutesPerDay - 1) / kMinutesPerDay);
}

bool InRange(int32_t value, int32_t low, int32_t high) noexcept {
    return value >= low && value <= high;
}

// The minute count of `from` for a search: none when it is not a time at all or lies past the calendar,
// just before the calendar's first day when it lies before it.
int64_t SearchOrigin(const EventTime& from) noexcept {
    // The date is checked against the real length of its month, so 30 February or an hour of 24
    // gives no origin.
    if (!InRange(from.month, 1, 12) || !InRange(from.hour, 0, 23) || !InRange(from.minute, 0, 59) ||
        from.day < 1 || from.day > DaysInMonth(from.year, from.month)) {
        return kNoMinute;
    }
    if (from.year < kFirstCalendarYear) {
        // A time before the calendar becomes the last minute before its first day, so the search
        // still finds the first occurrence inside the calendar.
        return static_cast<int64_t>(kFirstDayNumber) * kMinutesPerDay - 1;
    }
    if (from.year > 2100) {
        return kNoMinute;
    }
    int64_t minutes = ToMinutes(from);
    return minutes > kLastMinute ? kNoMinute : minutes;
}

// What ComputeNext needs besides the event, prepared once per call.
struct SearchContext {
    // Filled once per ComputeNext call: the repetition loop calls RegularAfter many times, and the
    // pattern is parsed only once.
    int firstDayOfWeek = 0;
    PatternFlags flags;
    bool patternOk = false;
};

// The first regular occurrence strictly after `from` (no repetitions, no end date), or kNoMinute.
int64_t RegularAfter(const CTimerEvent& e, int64_t from, const SearchContext& ctx) {
    const int64_t startMinutes = ToMinutes(e.start);
    const int64_t startDay = DayOf(startMinutes);
    const int64_t timeOfDay = e.start.hour * 60 + e.start.minute;
    switch (e.kind) {
    case EventKind::Once:
        return from < startMinutes ? startMinutes : kNoMinute;
    case EventKind::EveryNDays: {
        if (from < startMinutes) {
            return startMinutes;
        }
        // Counts whole days since the start and moves to the next multiple of N. With N = 3 and
        // `from` 2 days and 2 hours after the start, days = 2 and the result is start + 3 days;
        // `from` equal to the start gives start + N days.
        int64_t days = (from - startMinutes) / kMinutesPerDay;
        return startMinutes + (days / e.everyNDays + 1) * e.everyNDays * kMinutesPerDay;
    }
    case EventKind::Weekly: {
        if (std::none_of(e.weekdays.begin(), e.weekdays.end(), [](bool b) { return b; })) {
            return kNoMinute;
        }
        const int64_t n = e.everyNWeeks;
        // Moves back to the first day of the week that holds the start, using the locale's first
        // day. Weeks are counted from there, and only every n-th week, week 0 included, can fire.
        const int64_t weekStart =
            startDay - (WeekdayOf(static_cast<int32_t>(startDay)) - ctx.firstDayOfWeek + 7) % 7;
        int64_t day = from >= startMinutes ? DayOf(from) : startDay;
        while (day <= kLastDayNumber) {
            int64_t week = (day - weekStart) / 7;
            if (week % n != 0) {
                // Jumps to the start of the next allowed week: with n = 2 and week 3, the search
                // goes on at week 4.
                day = weekStart + (week / n + 1) * n * 7;
                continue;
            }
            int64_t candidate = day * kMinutesPerDay + timeOfDay;
            // When `from` lies before the start, the search begins on the start day, so a
            // candidate can never come before the start time.
            if (candidate > from && e.weekdays[static_cast<size_t>(WeekdayOf(static_cast<int32_t>(day)))]) {
                return candidate;
            }
            ++day;
        }
        return kNoMinute;
    }
    case EventKind::Monthly: {
        if (std::none_of(e.months.begin(), e.months.end(), [](bool b) { return b; })) {
            return kNoMinute;
        }
        EventTime origin = from >= startMinutes ? FromMinutes(from) : e.start;
        int32_t year = origin.year;
        int32_t month = origin.month;
        while (DayNumber(year, month, 1) <= kLastDayNumber) {
            int32_t days = DaysInMonth(year, month);
            int32_t day = e.dayOfMonth;
            if (e.byWeekday) {
                int32_t firstWeekday = WeekdayOf(DayNumber(year, month, 1));
                // Day 1 to 7 is the first such weekday of the month, and each ordinal adds a week.
                // For the last one, four weeks are added when that still fits: in a 30-day month,
                // first day 2 gives day 30, and first day 3 gives 3 + 21 = 24.
                day = 1 + (e.weekday - firstWeekday + 7) % 7;
                day += (e.ordinal == kLastOrdinal ? (day + 28 <= days ? 4 : 3) : e.ordinal) * 7;
            }
            // Months too short for the day, such as the 31st in April, are skipped.
            if (e.months[static_cast<size_t>(month - 1)] && day <= days) {
                int64_t candidate =
                    static_cast<int64_t>(DayNumber(year, month, day)) * kMinutesPerDay + timeOfDay;
                // Monthly occurrences, like weekly ones, never come before the start.
                if (candidate > from && candidate >= startMinutes) {
                    return candidate;
                }
            }
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
        return kNoMinute;
    }
    case EventKind::Pattern: {
        if (!ctx.patternOk) {
            return kNoMinute;
        }
        const PatternFlags& f = ctx.flags;
        int64_t t = from + 1;
        while (true) {
            int64_t day = DayOf(t);
            if (day > kLastDayNumber) {
                return kNoMinute;
            }
            CalendarDate date = DateFromDayNumber(static_cast<int32_t>(day));
            // Skips whole months, then whole days, then to the next hour, and only then minute by
            // minute. The search stops at the calendar's last day.
            if (!f.months[static_cast<size_t>(date.month - 1)]) {
                int32_t y = date.month == 12 ? date.year + 1 : date.year;
                int32_t m = date.month == 12 ? 1 : date.month + 1;
                t = static_cast<int64_t>(DayNumber(y, m, 1)) * kMinutesPerDay;
                continue;
            }
            if (!f.DateMatches(date.month, date.day, WeekdayOf(static_cast<int32_t>(day)))) {
                t = (day + 1) * kMinutesPerDay;
                continue;
            }
            int64_t inDay = t - day * kMinutesPerDay;
            if (!f.hours[static_cast<size_t>(inDay / 60)]) {
                // From 10:17 with only hour 12 allowed, inDay % 60 = 17 moves t by 43 to 11:00,
                // which is checked again.
                t += 60 - inDay % 60;
                continue;
            }
            if (!f.minutes[static_cast<size_t>(inDay % 60)]) {
                ++t;
                continue;
            }
            return t;
        }
    }
    case EventKind::None:
        break;
    }
    return kNoMinute;
}

// A time passes when it lies inside the calendar and, with an end date, on or before that date.
bool PassesLimits(const CTimerEvent& e, int64_t minutes) noexcept {
    if (minutes == kNoMinute || minutes > kLastMinute) {
        return false;
    }
    if (e.HasEndDate()) {
        CalendarDate date = DateFromDayNumber(static_cast<int32_t>(DayOf(minutes)));
        // The end day is inclusive: a time on the end date itself still passes.
        if (CalendarDate{e.endYear, e.endMonth, e.endDay} < date) {
            return false;
        }
    }
    return true;
}

int64_t ValidRegularAfter(const CTimerEvent& e, int64_t from, const SearchContext& ctx) {
    int64_t t = RegularAfter(e, from, ctx);
    return PassesLimits(e, t) ? t : kNoMinute;
}

// Length of the repetition window in minutes, at most one day.
int64_t WindowLength(const CTimerEvent& e) noexcept {
    int64_t length;
    if (e.untilMode) {
        // In until mode the window runs from the start's time of day to the until time and wraps
        // past midnight. Start 22:30 and until 01:15 give -1275 + 1440 = 165 minutes; an until
        // time equal to the start gives 0 and no repetitions.
        length = (static_cast<int64_t>(e.windowHours) - e.start.hour) * 60 - e.start.minute + e.windowMinutes;
        if (length < 0) {
            length += kMinutesPerDay;
        }
    } else {
        length = static_cast<int64_t>(e.windowHours) * 60 + e.windowMinutes;
    }
    return std::clamp<int64_t>(length, 0, kMinutesPerDay);
}

} // namespace

bool CTimerEvent::IsValid() const noexcept {
    switch (kind) {
    case EventKind::None:
    case EventKind::Pattern:
        break;
    case EventKind::Once:
    case EventKind::EveryNDays:
    case EventKind::Weekly:
    case EventKind::Monthly:
        if (!IsValidTime(start)) {
            return false;
        }
        break;
    // Catches kind values outside the enum, such as a stored number that matches no kind.
    default:
        return false;
    }
    if (kind == EventKind::EveryNDays && !InRange(everyNDays, 1, kMaxEveryN)) {
        return false;
    }
    if (kind == EventKind::Weekly && !InRange(everyNWeeks, 1, kMaxEveryN)) {
        return false;
    }
    if (kind == EventKind::Monthly) {
        if (byWeekday ? !InRange(ordinal, 0, kLastOrdinal) || !InRange(weekday, 0, 6)
                      : !InRange(dayOfMonth, 1, 31)) {
            return false;
        }
    }
    if (repeat) {
        if (interval < 0) {
            return false;
        }
        if (untilMode ? !InRange(windowHours, 0, 23) || !InRange(windowMinutes, 0, 59)
                      : !InRange(windowHours, 0, 24) || !InRange(windowMinutes, 0, 59) ||
                            windowHours * 60 + windowMinutes > kMinutesPerDay) {
            return false;
        }
        // A pattern event uses its start only as the base of an until window, so only then must
        // the start's hour and minute be valid.
        if (kind == EventKind::Pattern && untilMode &&
            (!InRange(start.hour, 0, 23) || !InRange(start.minute, 0, 59))) {
            return false;
        }
    }
    if (HasEndDate() && (!InRange(endMonth, 1, 12) || !InRange(endDay, 1, 31))) {
        return false;
    }
    return true;
}

void CTimerEvent::ComputeNext(const EventTime& from, bool withRepeat, int firstDayOfWeek) {
    next = EventTime{};
    if (kind == EventKind::None || !IsValid()) {
        return;
    }
    const int64_t origin = SearchOrigin(from);
    if (origin == kNoMinute) {
        return;
    }
    SearchContext ctx;
    ctx.firstDayOfWeek = InRange(firstDayOfWeek, 0, 6) ? firstDayOfWeek : 0;
    if (kind == EventKind::Pattern) {
        ctx.patternOk = ParsePattern(pattern, ctx.flags);
        if (!ctx.patternOk) {
            return;
        }
    }

    // A repetition: the first step after `origin` of an occurrence at most one window before it.
    int64_t repetition = kNoMinute;
    if (withRepeat && repeat && interval > 0) {
        // Rounds the window down to whole intervals, so every repetition lies inside it: a
        // 100-minute window at 30 minutes gives 90, with repetitions at +30, +60 and +90.
        const int64_t span = WindowLength(*this) / interval * interval;
        if (span > 0) {
            // Only occurrences in (origin - span, origin] can still have a repetition after
            // origin. Each pass moves base to the last occurrence found, so the loop visits each
            // of them in turn.
            int64_t base = origin - span;
            while (true) {
                int64_t occurrence = ValidRegularAfter(*this, base, ctx);
                if (occurrence == kNoMinute || occurrence > origin) {
                    break;
                }
                // The first interval step strictly after origin. An occurrence at 08:00 with
                // origin 08:40 and an interval of 30 gives 08:00 + 60 = 09:00, which stays within
                // the span.
                int64_t candidate = occurrence + ((origin - occurrence) / interval + 1) * interval;
                if (PassesLimits(*this, candidate) && (repetition == kNoMinute || candidate < repetition)) {
                    repetition = candidate;
                }
                base = occurrence;
            }
        }
    }

    int64_t result = ValidRegularAfter(*this, origin, ctx);
    // The sooner of the next regular occurrence and the nearest repetition wins; either may be
    // missing.
    if (repetition != kNoMinute && (result == kNoMinute || repetition < result)) {
        result = repetition;
    }
    if (result != kNoMinute) {
        next = FromMinutes(result);
    }
}

void CTimerEvent::ComputeNextFromNow(const IClock& clock, const ISchedulerLocale& locale) {
    EventTime now = clock.Now();
    // A time that SearchOrigin refuses is passed on unchanged, and ComputeNext then leaves `next`
    // empty.
    EventTime from = SearchOrigin(now) == kNoMinute ? now : AddMinutes(now, -1);
    ComputeNext(from, true, locale.FirstDayOfWeek());
}

bool CTimerEvent::IsFinishedAt(const EventTime& now) const noexcept {
    // A Once event counts as finished once its start has come, whether or not it fired.
    if (kind == EventKind::Once && !start.IsNone() && start <= now) {
        return true;
    }
    return HasEndDate() &&
           CalendarDate{endYear, endMonth, endDay} < CalendarDate{now.year, now.month, now.day};
}

CTimerEvent::DueResult CTimerEvent::Advance(const EventTime& now, int firstDayOfWeek, IMacroFinder& macros) {
    DueResult result;
    // Without a next time nothing fires. The event only reports whether it is finished, so a valid
    // event with no time left stays in the list unless its times have passed.
    if (next.IsNone()) {
        result.finished = IsFinishedAt(now);
        return result;
    }
    if (now < next) {
        return result;
    }
    if (now == next) {
        result.fire = true;
    } else {
        // The minute was missed (the computer slept, the main window was open): only reminders run late.
        IScheduledMacro* found = macros.FindMacro(macro);
        result.fire = found != nullptr && found->IsReminder();
    }
    // Searches strictly after `now`, so the same minute cannot fire twice, and a missed minute
    // fires at most once.
    ComputeNext(now, true, firstDayOfWeek);
    result.finished = next.IsNone() && IsFinishedAt(now);
    return result;
}

bool CTimerEvent::CheckDue(const EventTime& now, int firstDayOfWeek, IMacroFinder& macros) {
    DueResult result = Advance(now, firstDayOfWeek, macros);
    if (result.fire) {
        // By a copy of the identifier: running the macro may change the list that holds this event.
        FireMacro(MacroGuid(macro), macros);
    }
    return result.finished;
}

void CTimerEvent::Fire(IMacroFinder& macros) const {
    FireMacro(macro, macros);
}

void FireMacro(const MacroGuid& macro, IMacroFinder& macros) {
    IScheduledMacro* found = macros.FindMacro(macro);
    if (found != nullptr && found->FilterAllowsForeground()) {
        found->Run();
    }
}

void RegisterSchedulerClasses() noexcept {
    RegisterRuntimeClass(&CTimerEvent::classInfo);
}

} // namespace kv
