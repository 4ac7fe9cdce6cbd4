#pragma once
// What the scheduler needs from the system and from the macro trees. The Windows build supplies the
// clock and the locale (clock_win.h, locale_win.h); the application supplies the macro lookup.

#include "event_time.h"

#include "framework/macro_guid.h"

#include <string>

namespace kv {

// The current local wall-clock time.
class IClock {
public:
    virtual ~IClock() = default;
    // Local time to the minute (seconds dropped).
    virtual EventTime Now() const = 0;
};

// The user's locale, as far as dates and times of events are shown or counted.
class ISchedulerLocale {
public:
    virtual ~ISchedulerLocale() = default;
    // First day of the week: 0 = Monday ... 6 = Sunday.
    virtual int FirstDayOfWeek() const = 0;
    // True when times are shown with a 12-hour clock and designators.
    virtual bool TwelveHourClock() const = 0;
    // True when hours below 10 are shown with a leading zero.
    virtual bool LeadingZeroHour() const = 0;
    // The designators shown after times before noon (morning) and from noon on (afternoon).
    virtual std::string MorningDesignator() const = 0;
    virtual std::string AfternoonDesignator() const = 0;
    // The long date picture ("dddd, MMMM d, yyyy" style: d, dd, ddd, dddd, M, MM, MMM, MMMM, y, yy,
    // yyyy, text in single quotes).
    virtual std::string LongDatePicture() const = 0;
    // weekday: 0 = Monday ... 6 = Sunday; month: 1-12.
    virtual std::string DayName(int weekday, bool abbreviated) const = 0;
    virtual std::string MonthName(int month, bool abbreviated) const = 0;
};

// A macro found for an event.
class IScheduledMacro {
public:
    virtual ~IScheduledMacro() = default;
    // A reminder macro: its missed occurrences still run.
    virtual bool IsReminder() const = 0;
    // True when the macro's window-title filter admits the current foreground window.
    virtual bool FilterAllowsForeground() const = 0;
    // Runs the macro the way a hotkey does.
    virtual void Run() = 0;
};

// The macro lookup that events use: the local tree, then, when connected to a server, the two server
// trees.
class IMacroFinder {
public:
    virtual ~IMacroFinder() = default;
    // The macro with this identifier, or null. The result stays valid until the next call.
    virtual IScheduledMacro* FindMacro(const MacroGuid& macro) = 0;
};

} // namespace kv
