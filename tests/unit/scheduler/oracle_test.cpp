// ComputeNext against a brute-force oracle: for random valid events and starting points, the oracle
// walks forward minute by minute with a plain "does the event fire at t" predicate written from the
// rules of each kind, on its own civil-date arithmetic, and the first minute it finds must be the
// computed next time. Days on which no minute can fire (no occurrence that day or the day before) are
// passed over whole; every other day is walked minute by minute.

#include "scheduler/timer_event.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Set under AddressSanitizer when the compiler reports it through __has_feature; the check below
// covers compilers that define __SANITIZE_ADDRESS__ instead.
#define KV_ORACLE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_ORACLE_SANITIZED 1
#endif

namespace kv {
namespace {

// Civil calendar (days since 1970-01-01), written independently of the scheduler's day numbers.
int64_t CivilDays(int64_t y, int64_t m, int64_t d) {
    // Counting years from March moves January and February into the previous year, so a leap day
    // is the last day of its year; 1970-01-01 becomes year 1969.
    y -= m <= 2;
    // Floor division by 400, so years before 0 land in the right 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1: March gives 0, January gives (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day within the 400-year era, 0 to 146096, with a leap day every 4 years except centuries not
    // divisible by 400.
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 counted from March 1 of year 0, so 1970-01-01 gives 4
    // * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t y, m, d;
};

// Inverse of CivilDays: shift back to the March-based count, find the era, year, March-based month
// and day, then move January and February into the following civil year.
Civil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Corrects for the era's leap days before dividing by 365, giving a year of era from 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index from March (0) to February (11), using 153 days per 5 months.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int64_t CivilWeekday(int64_t days) { // 0 = Monday
    // Day 0 was a Thursday, hence + 3; the + 7 lifts C++'s negative remainders for days before
    // 1970 into 0 to 6.
    return ((days % 7) + 7 + 3) % 7;
}

int64_t MonthLength(int64_t y, int64_t m) {
    // December is taken as 31 directly, so the month never reaches 13.
    return m == 12 ? 31 : CivilDays(y, m + 1, 1) - CivilDays(y, m, 1);
}

// The oracle's calendar ends here: nothing fires after this day, and where the search reaches it
// without a firing the test expects the scheduler to report no next time.
const int64_t kOracleLastDay = CivilDays(2100, 2, 28);

// The pattern as the generator meant it (index 0 = the field's lowest value).
struct MeantPattern {
    // Days index 0 is day 1 and months index 0 is January.
    std::array<bool, 60> minutes{};
    std::array<bool, 24> hours{};
    std::array<bool, 31> days{};
    std::array<bool, 12> months{};
    std::array<bool, 7> weekdays{}; // 0 = Sunday
};

// One generated case: the event, its meant pattern (filled only for Pattern), the minute to search
// after, and the first day of the week (0 = Monday) passed to ComputeNext.
struct Case {
    CTimerEvent event;
    MeantPattern meant;
    EventTime from;
    int firstDay = 0;
};

class Oracle {
public:
    explicit Oracle(const Case& c) : c_(c), e_(c.event) {
        startDay_ = CivilDays(e_.start.year, e_.start.month, e_.start.day);
        startTod_ = e_.start.hour * 60 + e_.start.minute;
        // The most recent firstDay on or before the start; Weekly counts its weeks from here. A
        // Friday start (4) with Monday first (0) anchors 4 days earlier.
        anchor_ = startDay_ - (CivilWeekday(startDay_) - c.firstDay + 7) % 7;
        if (e_.repeat && e_.interval > 0) {
            // Until mode measures from the start time to the window's end: 09:05 until 17:00 gives
            // 475; until 01:30 gives -455, wrapped to 985.
            int64_t length = e_.untilMode
                                 ? (e_.windowHours - e_.start.hour) * 60 - e_.start.minute + e_.windowMinutes
                                 : e_.windowHours * 60 + e_.windowMinutes;
            if (e_.untilMode && length < 0) {
                length += 1440;
            }
            // Rounded down to whole intervals: 475 with interval 120 gives 360, so repetitions
            // fall at +120, +240 and +360. The span is at most 1440, so repetitions reach the next
            // day at the latest.
            span_ = length / e_.interval * e_.interval;
        }
        if (e_.HasEndDate()) {
            // Without an end date endDay_ stays INT64_MAX, so the end check never excludes a day.
            endDay_ = CivilDays(e_.endYear, e_.endMonth, e_.endDay);
        }
    }

    // Whether some occurrence of the event (not a repetition) falls on this day.
    bool OccursOn(int64_t day) const {
        const Civil date = CivilFromDays(day);
        const int64_t wd = CivilWeekday(day);
        switch (e_.kind) {
        case EventKind::Once:
            return day == startDay_;
        case EventKind::EveryNDays:
            // On the start day and every N days after it.
            return day >= startDay_ && (day - startDay_) % e_.everyNDays == 0;
        case EventKind::Weekly:
            // The weekday flag (0 = Monday) must be set and the week number counted from anchor_
            // divisible by N; the anchor week's days before the start fail the start check.
            return day >= startDay_ && e_.weekdays[static_cast<size_t>(wd)] &&
                   ((day - anchor_) / 7) % e_.everyNWeeks == 0;
        case EventKind::Monthly: {
            if (day < startDay_ || !e_.months[static_cast<size_t>(date.m - 1)]) {
                return false;
            }
            if (!e_.byWeekday) {
                // Exact day match; day 31 never occurs in a 30-day month.
                return date.d == e_.dayOfMonth;
            }
            if (wd != e_.weekday) {
                return false;
            }
            // Ordinal 4 means last: the day lies in the month's final 7 days (the 25th of a 31-day
            // month, 25 + 7 > 31). Otherwise (d - 1) / 7 gives the week of the month, so days 8 to
            // 14 are ordinal 1.
            return e_.ordinal == 4 ? date.d + 7 > MonthLength(date.y, date.m)
                                   : (date.d - 1) / 7 == e_.ordinal;
        }
        case EventKind::Pattern:
            // Pattern days ignore the start date; month, day and weekday flags must all hold, the
            // Monday-based weekday moving to the Sunday-based index by + 1 mod 7.
            return c_.meant.months[static_cast<size_t>(date.m - 1)] &&
                   c_.meant.days[static_cast<size_t>(date.d - 1)] &&
                   c_.meant.weekdays[static_cast<size_t>((wd + 1) % 7)];
        default:
            return false;
        }
    }

    // Whether an occurrence itself, not a repetition, falls on this minute, with the calendar's
    // end and the end date applied.
    bool OccursAt(int64_t minute) const {
        const int64_t day = FloorDay(minute);
        const int64_t tod = minute - day * 1440;
        if (day > kOracleLastDay || day > endDay_ || !OccursOn(day)) {
            return false;
        }
        if (e_.kind == EventKind::Pattern) {
            // Pattern events match the hour and minute flags of the time of day.
            return c_.meant.hours[static_cast<size_t>(tod / 60)] &&
                   c_.meant.minutes[static_cast<size_t>(tod % 60)];
        }
        // Other kinds occur only at the start's time of day.
        return tod == startTod_;
    }

    // A minute fires if an occurrence falls on it or k intervals earlier with k * interval within
    // span_; the limits apply to the firing minute's own day, so a repetition spilling past
    // midnight onto a day after the end date does not fire.
    bool FiresAt(int64_t minute) const {
        const int64_t day = FloorDay(minute);
        if (day > kOracleLastDay || day > endDay_) {
            return false;
        }
        if (OccursAt(minute)) {
            return true;
        }
        // With span_ 0, no repetition exists and the loop does not run.
        for (int64_t k = 1; span_ > 0 && k * e_.interval <= span_; ++k) {
            if (OccursAt(minute - k * e_.interval)) {
                return true;
            }
        }
        return false;
    }

    // The first firing minute after `from`, searched up to `horizonDays` days ahead; `reachedLimit`
    // tells whether the search went to the calendar's end.
    std::optional<int64_t> FirstAfter(int64_t from, int64_t horizonDays, bool& reachedLimit) const {
        // reachedLimit is set before clamping: true when the horizon reaches the calendar's last
        // day, so a missing result then means no firing at all.
        const int64_t fromDay = FloorDay(from);
        int64_t lastDay = fromDay + horizonDays;
        reachedLimit = lastDay >= kOracleLastDay;
        lastDay = std::min(lastDay, kOracleLastDay);
        for (int64_t day = fromDay; day <= lastDay; ++day) {
            // A day can fire only if it has an occurrence, or, with repetitions, the previous day
            // had one whose repetitions crossed midnight; since span_ is at most 1440, one day
            // back is enough.
            if (!OccursOn(day) && !(span_ > 0 && OccursOn(day - 1))) {
                continue;
            }
            // Strictly after from: the first day starts at from + 1, later days at midnight.
            for (int64_t m = std::max(from + 1, day * 1440); m < (day + 1) * 1440; ++m) {
                if (FiresAt(m)) {
                    return m;
                }
            }
        }
        return std::nullopt;
    }

    static int64_t FloorDay(int64_t minute) {
        // Floor division for negative minutes: -1 gives day -1, where plain division would give 0.
        return minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
    }

private:
    // References, not copies: the Case passed in must outlive the oracle.
    const Case& c_;
    const CTimerEvent& e_;
    int64_t startDay_ = 0;
    int64_t startTod_ = 0;
    int64_t anchor_ = 0;
    int64_t span_ = 0;
    int64_t endDay_ = INT64_MAX;
};

// Minutes since 1970-01-01 00:00 on the oracle's own calendar.
int64_t CivilMinutes(const EventTime& t) {
    return CivilDays(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

// Inverse of CivilMinutes; flooring keeps the time of day within 0 to 1439 for negative minutes
// too.
EventTime TimeOfCivilMinutes(int64_t minutes) {
    int64_t day = Oracle::FloorDay(minutes);
    Civil c = CivilFromDays(day);
    int64_t tod = minutes - day * 1440;
    return EventTime{static_cast<int32_t>(c.y), static_cast<int32_t>(c.m), static_cast<int32_t>(c.d),
                     static_cast<int32_t>(tod / 60), static_cast<int32_t>(tod % 60)};
}

// Random valid events of every kind, with their pattern text written from the meant flags.
class Generator {
public:
    // Seeded once, so the same seed always yields the same cases.
    explicit Generator(uint32_t seed) : rng_(seed) {}

    Case Next() {
        Case c;
        CTimerEvent& e = c.event;
        // Kinds 1 to 5 are drawn; the test checks that each gets more than a tenth of the cases.
        e.kind = static_cast<EventKind>(Int(1, 5));
        c.firstDay = static_cast<int>(Int(0, 6));

        // Start: mostly this century; some on leap days and near the calendar's end.
        int64_t startDay;
        // One start in 20 lies near the calendar's end (2099-01-01 plus up to 420 days, clamped
        // below), one in 20 on Feb 29 of a year from 2000 to 2096, and the rest within forty years
        // from 2000.
        int r = static_cast<int>(Int(0, 19));
        if (r == 0) {
            startDay = CivilDays(2099, 1, 1) + Int(0, 420);
        } else if (r == 1) {
            int64_t year = 2000 + 4 * Int(0, 24);
            startDay = CivilDays(year, 2, 29);
        } else {
            startDay = CivilDays(2000, 1, 1) + Int(0, 365 * 40);
        }
        startDay = std::min(startDay, kOracleLastDay);
        // A random minute of the start day.
        e.start = TimeOfCivilMinutes(startDay * 1440 + Int(0, 1439));
        if (Chance(30)) {
            // 30% of starts move to a quarter hour.
            e.start.minute = static_cast<int32_t>(Int(0, 3) * 15);
        }

        switch (e.kind) {
        case EventKind::EveryNDays:
            // 80% small steps from 1 to 10, the rest from 11 to 400.
            e.everyNDays = static_cast<int32_t>(Chance(80) ? Int(1, 10) : Int(11, 400));
            break;
        case EventKind::Weekly:
            e.everyNWeeks = static_cast<int32_t>(Chance(80) ? Int(1, 4) : Int(5, 60));
            for (bool& d : e.weekdays) {
                d = Chance(35);
            }
            break;
        case EventKind::Monthly:
            e.byWeekday = Chance(50);
            e.ordinal = static_cast<int32_t>(Int(0, 4));
            e.weekday = static_cast<int32_t>(Int(0, 6));
            // 30% of days of the month fall in 28 to 31.
            e.dayOfMonth = static_cast<int32_t>(Chance(30) ? Int(28, 31) : Int(1, 31));
            if (Chance(25)) {
                e.months.fill(true);
            } else {
                for (bool& m : e.months) {
                    m = Chance(30);
                }
            }
            break;
        case EventKind::Pattern:
            MakePattern(c);
            break;
        default:
            break;
        }

        // Repetition on 15% of pattern events and 45% of others; pattern intervals start at 15
        // minutes, others at 1, and hourly intervals run from 60 to 360.
        if (Chance(e.kind == EventKind::Pattern ? 15 : 45)) {
            e.repeat = true;
            e.intervalInHours = Chance(20);
            int64_t low = e.kind == EventKind::Pattern ? 15 : 1;
            e.interval = static_cast<int32_t>(e.intervalInHours ? 60 * Int(1, 6) : Int(low, 180));
            e.untilMode = Chance(50);
            if (e.untilMode) {
                // Until mode ends between 00:00 and 23:59; for mode lasts up to 24:00, with
                // minutes 0 at 24 hours.
                e.windowHours = static_cast<int32_t>(Int(0, 23));
                e.windowMinutes = static_cast<int32_t>(Int(0, 59));
            } else {
                e.windowHours = static_cast<int32_t>(Int(0, 24));
                e.windowMinutes = static_cast<int32_t>(e.windowHours == 24 ? 0 : Int(0, 59));
            }
        }
        if (Chance(30)) {
            // An end date 30% of the time, from 10 days before the start to 800 after, capped 400
            // days past the calendar's end, so ends before the start and past the limit both
            // occur.
            Civil end = CivilFromDays(std::min(startDay + Int(-10, 800), kOracleLastDay + 400));
            e.endYear = static_cast<int32_t>(end.y);
            e.endMonth = static_cast<int32_t>(end.m);
            e.endDay = static_cast<int32_t>(end.d);
        }

        // Starting point: exactly at the start, a day step around it, or anywhere near it.
        const int64_t startMinute = CivilMinutes(e.start);
        int64_t from;
        // From the start itself 10% of the time, 20% a whole number of days (0 to 30) later
        // shifted by -1, 0 or +1 minute, and otherwise anywhere from 30 days before to 800 days
        // after.
        int f = static_cast<int>(Int(0, 9));
        if (f == 0) {
            from = startMinute;
        } else if (f <= 2) {
            from = startMinute + Int(0, 30) * 1440 + Int(-1, 1);
        } else {
            from = startMinute + Int(-30 * 1440, 800 * 1440);
        }
        // Clamped to 23:59 on the calendar's last day.
        from = std::min(from, (kOracleLastDay + 1) * 1440 - 1);
        c.from = TimeOfCivilMinutes(from);
        return c;
    }

private:
    // Both ends are included.
    int64_t Int(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    // Style 0 keeps the name, 1 upper-cases every letter, 2 only the first; the names must be
    // lowercase ASCII letters.
    static std::string Name(const char* const* names, int64_t index, int caseStyle) {
        std::string s = names[index];
        if (caseStyle == 1) {
            for (char& ch : s) {
                ch = static_cast<char>(ch - 'a' + 'A');
            }
        } else if (caseStyle == 2) {
            s[0] = static_cast<char>(s[0] - 'a' + 'A');
        }
        return s;
    }

    // One field: "*", "*/s", or a list of values, ranges and stepped ranges (and a value with a step
    // behind a range, which counts as the value alone).
    template <size_t N>
    std::string Field(std::array<bool, N>& meant, int64_t low, const char* const* names, bool dense) {
        // The field's top value, 59 for minutes from 0 or 31 for days from 1.
        int64_t high = low + static_cast<int64_t>(N) - 1;
        auto value = [&](int64_t v) {
            if (names != nullptr && Chance(50)) {
                return Name(names, v - low, static_cast<int>(Int(0, 2)));
            }
            return std::to_string(v);
        };
        int r = static_cast<int>(Int(0, 9));
        if (r < (dense ? 4 : 2)) {
            meant.fill(true);
            return "*";
        }
        if (r < (dense ? 6 : 3)) {
            int64_t step = Int(1, std::min<int64_t>(high, dense ? high : 20));
            for (int64_t v = low; v <= high; v += step) {
                meant[static_cast<size_t>(v - low)] = true;
            }
            return "*/" + std::to_string(step);
        }
        std::string text;
        int items = static_cast<int>(Int(1, 3));
        bool sawRange = false;
        for (int i = 0; i < items; ++i) {
            if (!text.empty()) {
                text += ",";
            }
            int64_t a = Int(low, high);
            int kind = static_cast<int>(Int(0, 3));
            // A plain value, also taken for kind 3 before any range has appeared, so the
            // value-with-step form only ever follows a range.
            if (kind == 0 || (kind == 3 && !sawRange)) {
                meant[static_cast<size_t>(a - low)] = true;
                text += value(a);
            } else if (kind == 3) {
                meant[static_cast<size_t>(a - low)] = true;
                // A value with a step means the value alone.
                text += value(a) + "/" + std::to_string(Int(1, high));
            } else {
                // The range ends at most 12 past its start and not past high; kind 2 steps through
                // it, kind 1 takes every value.
                int64_t b = Int(a, std::min(high, a + Int(0, 12)));
                int64_t step = kind == 2 ? Int(1, high) : 1;
                for (int64_t v = a; v <= b; v += step) {
                    meant[static_cast<size_t>(v - low)] = true;
                }
                text += value(a) + "-" + value(b);
                if (kind == 2) {
                    text += "/" + std::to_string(step);
                }
                sawRange = true;
            }
        }
        return text;
    }

    void MakePattern(Case& c) {
        static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
        static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
        MeantPattern& p = c.meant;
        // Field order is minute, hour, day of month, month, weekday; day of month and month start
        // at 1, and only months and weekdays may be written as names.
        std::string fields[5] = {Field(p.minutes, 0, nullptr, false), Field(p.hours, 0, nullptr, false),
                                 Field(p.days, 1, nullptr, true), Field(p.months, 1, kMonths, true),
                                 Field(p.weekdays, 0, kDays, true)};
        // Trailing fields that allow everything may be left out.
        size_t count = 5;
        // Trailing "*" fields are dropped with 60% chance each, keeping at least minute and hour.
        while (count > 2 && fields[count - 1] == "*" && Chance(60)) {
            --count;
        }
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            // Fields are separated by a space or, 20% of the time, a tab.
            text += i == 0 ? "" : (Chance(20) ? "\t" : " ");
            text += fields[i];
        }
        c.event.pattern = text;
    }

    std::mt19937 rng_;
};

// One line describing the case, for failure messages.
std::string Show(const Case& c) {
    const CTimerEvent& e = c.event;
    std::ostringstream os;
    auto t = [&](const EventTime& x) {
        os << x.year << "-" << x.month << "-" << x.day << " " << x.hour << ":" << x.minute;
    };
    os << "kind " << static_cast<int>(e.kind) << " start ";
    t(e.start);
    os << " from ";
    t(c.from);
    os << " firstDay " << c.firstDay << " N " << e.everyNDays << "/" << e.everyNWeeks << " pattern '"
       << e.pattern << "' byWeekday " << e.byWeekday << " ord " << e.ordinal << " wd " << e.weekday << " dom "
       << e.dayOfMonth << " months ";
    for (bool m : e.months) {
        os << m;
    }
    os << " weekdays ";
    for (bool d : e.weekdays) {
        os << d;
    }
    os << " repeat " << e.repeat << " interval " << e.interval << " until " << e.untilMode << " window "
       << e.windowHours << ":" << e.windowMinutes << " end " << e.endYear << "-" << e.endMonth << "-"
       << e.endDay;
    return os.str();
}

#ifdef KV_ORACLE_SANITIZED
constexpr int kCases = 40000; // the sanitizer build runs the same walk on fewer cases
#else
constexpr int kCases = 100000;
#endif
// Days searched past from; beyond this, an empty oracle answer does not mean the event never
// fires.
constexpr int64_t kHorizonDays = 1500;

TEST(NextTimeOracle, AgreesWithMinuteByMinuteWalkOnRandomEvents) {
    // A fixed seed, so a failing case index reproduces.
    Generator gen(20240229);
    int kinds[6] = {};
    int found = 0;
    for (int i = 0; i < kCases; ++i) {
        Case c = gen.Next();
        // Each case must pass the event's own validity check before being compared.
        ASSERT_TRUE(c.event.IsValid()) << Show(c);
        ++kinds[static_cast<int>(c.event.kind)];

        CTimerEvent computed = c.event;
        // A copy, so the generated event stays unchanged for the oracle and Show.
        computed.ComputeNext(c.from, true, c.firstDay);

        Oracle oracle(c);
        bool reachedLimit = false;
        const int64_t from = CivilMinutes(c.from);
        std::optional<int64_t> expected = oracle.FirstAfter(from, kHorizonDays, reachedLimit);
        // An oracle minute must match exactly; none up to the calendar's end means the scheduler
        // must find none; none within the horizon allows none or a time past the horizon.
        if (expected) {
            ++found;
            ASSERT_EQ(computed.next, TimeOfCivilMinutes(*expected)) << "case " << i << ": " << Show(c);
        } else if (reachedLimit) {
            ASSERT_TRUE(computed.next.IsNone()) << "case " << i << ": " << Show(c);
        } else {
            ASSERT_TRUE(computed.next.IsNone() || CivilMinutes(computed.next) > from + kHorizonDays * 1440)
                << "case " << i << ": " << Show(c);
        }
    }
    // Each of the five kinds must get more than a tenth of the cases.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_GT(kinds[k], kCases / 10) << "kind " << k << " is covered";
    }
    // More than half the cases must have a next time within the horizon, so most comparisons check
    // an actual minute.
    EXPECT_GT(found, kCases / 2) << "most cases have a next time inside the horizon";
}

} // namespace
} // namespace kv
