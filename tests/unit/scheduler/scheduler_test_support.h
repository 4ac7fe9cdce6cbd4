#pragma once
// Fakes of the scheduler's seams for tests: a settable clock, a locale, a macro lookup that counts runs,
// and resource strings read from the scheduler's string table source.

#include "scheduler/seams.h"

#include "framework/resource_strings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <ostream>

namespace kv {

inline std::ostream& operator<<(std::ostream& os, const EventTime& t) {
    return os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
}

} // namespace kv

namespace kv::test {

inline EventTime At(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t min = 0) {
    return EventTime{y, m, d, h, min};
}

inline MacroGuid Guid(uint32_t n) {
    MacroGuid g;
    g.words = {n, 0x5EED, 0, n * 7 + 1};
    return g;
}

class FakeClock final : public IClock {
public:
    EventTime now = At(2024, 1, 1);
    EventTime Now() const override { return now; }
};

class FakeLocale final : public ISchedulerLocale {
public:
    int firstDay = 0;
    bool twelveHour = false;
    bool leadingZero = true;
    std::string am = "AM";
    std::string pm = "PM";
    std::string longDate = "dddd, d MMMM yyyy";

    int FirstDayOfWeek() const override { return firstDay; }
    bool TwelveHourClock() const override { return twelveHour; }
    bool LeadingZeroHour() const override { return leadingZero; }
    std::string MorningDesignator() const override { return am; }
    std::string AfternoonDesignator() const override { return pm; }
    std::string LongDatePicture() const override { return longDate; }
    std::string DayName(int weekday, bool abbreviated) const override {
        static const char* const kNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
        if (weekday < 0 || weekday > 6) {
            return "?";
        }
        std::string name = kNames[weekday];
        return abbreviated ? name.substr(0, 3) : name;
    }
    std::string MonthName(int month, bool abbreviated) const override {
        static const char* const kNames[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
        if (month < 1 || month > 12) {
            return "?";
        }
        std::string name = kNames[month - 1];
        return abbreviated ? name.substr(0, 3) : name;
    }
};

// Macros by identifier. Each keeps the number of its runs; `onRun` lets a test act from inside a run.
class FakeMacros final : public IMacroFinder {
public:
    struct Macro final : IScheduledMacro {
        bool reminder = false;
        bool filterAllows = true;
        int runs = 0;
        std::function<void()> onRun;
        bool IsReminder() const override { return reminder; }
        bool FilterAllowsForeground() const override { return filterAllows; }
        void Run() override {
            ++runs;
            if (onRun) {
                onRun();
            }
        }
    };

    Macro& Add(const MacroGuid& guid, bool reminder = false) {
        Macro& m = macros[Key(guid)];
        m.reminder = reminder;
        return m;
    }
    void Remove(const MacroGuid& guid) { macros.erase(Key(guid)); }
    int Runs(const MacroGuid& guid) const {
        auto it = macros.find(Key(guid));
        return it == macros.end() ? 0 : it->second.runs;
    }

    IScheduledMacro* FindMacro(const MacroGuid& guid) override {
        ++lookups;
        auto it = macros.find(Key(guid));
        return it == macros.end() ? nullptr : &it->second;
    }

    std::map<std::array<uint32_t, 4>, Macro> macros;
    int lookups = 0;

private:
    static std::array<uint32_t, 4> Key(const MacroGuid& guid) { return guid.words; }
};

// The scheduler's string table, parsed from its .rc source: lines of the form  id "text"  inside
// STRINGTABLE blocks ("" stands for a quote).
class RcStrings final : public IResourceStrings {
public:
    explicit RcStrings(const std::string& rcText);
    std::string Load(uint32_t id) const override {
        auto it = strings.find(id);
        return it == strings.end() ? std::string() : it->second;
    }
    std::map<uint32_t, std::string> strings;
};

// The text of resources/strings_scheduler.rc, compiled into the tests.
const std::string& SchedulerRcText();

} // namespace kv::test
