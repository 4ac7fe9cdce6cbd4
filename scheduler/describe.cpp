// The one-line description of an event shown by the scheduler dialogs and by reminder macros.

#include "format.h"
#include "scheduler_strings.h"
#include "timer_event.h"

#include "framework/resource_strings.h"

namespace kv {

namespace {

using namespace sched_ids;

// Joins the names of the chosen entries in index order, with the separator only between them. For
// example, chosen {false, true, true}, names "Mon/Tue/Wed" and separator ", " give "Tue, Wed". No
// chosen entry gives an empty string, and an index past the end of the names list adds an empty
// item.
template <size_t N>
std::string JoinChosen(const std::array<bool, N>& chosen, const std::string& names,
                       const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < N; ++i) {
        if (!chosen[i]) {
            continue;
        }
        if (!out.empty()) {
            out += separator;
        }
        out += ListItem(names, i);
    }
    return out;
}

} // namespace

// Builds the text from resource pieces in a fixed order: when the event fires, the repeat window
// for repeating events, the recurrence by kind, then the start and optional end dates. A None
// event gives an empty string, and a Pattern event gives only its pattern text.
std::string CTimerEvent::Describe(const IResourceStrings& strings, const ISchedulerLocale& locale) const {
    auto load = [&](uint32_t id) { return strings.Load(id); };
    if (kind == EventKind::None) {
        return {};
    }
    if (kind == EventKind::Pattern) {
        return FormatPrintf(load(kPatternText), {pattern});
    }

    std::string out;
    const std::string timeOfDay = FormatTimeOfDay(locale, start.hour, start.minute);
    // A whole number of hours uses the hours form: interval 120 gives 2. Any other interval,
    // including 0, is shown in minutes.
    if (repeat && interval > 0 && interval % 60 == 0) {
        out += FormatPrintf(load(kEveryHoursFrom), {int64_t{interval / 60}, timeOfDay});
    } else if (repeat) {
        out += FormatPrintf(load(kEveryMinutesFrom), {int64_t{interval}, timeOfDay});
    } else {
        out += FormatPrintf(load(kAtTime), {timeOfDay});
    }

    if (repeat) {
        // In until mode the window fields are a time of day; otherwise they are a duration. 0 h 30
        // uses the minutes form, 1 h 30 the hours-and-minutes form, and 2 h 0 the hours form.
        if (untilMode) {
            out += FormatPrintf(load(kUntilTime), {FormatTimeOfDay(locale, windowHours, windowMinutes)});
        } else if (windowHours == 0) {
            out += FormatPrintf(load(kForMinutes), {int64_t{windowMinutes}});
        } else if (windowMinutes != 0) {
            out += FormatPrintf(load(kForHoursMinutes), {int64_t{windowHours}, int64_t{windowMinutes}});
        } else {
            out += FormatPrintf(load(kForHours), {int64_t{windowHours}});
        }
    }

    const std::string separator = load(kListSeparator);
    switch (kind) {
    case EventKind::Once:
        out += FormatPrintf(load(kOnceOn), {FormatLongDate(locale, start.year, start.month, start.day)});
        break;
    case EventKind::EveryNDays:
        out += everyNDays == 1 ? FormatPrintf(load(kEveryDay), {})
                               : FormatPrintf(load(kEveryNDays), {int64_t{everyNDays}});
        break;
    case EventKind::Weekly: {
        std::string days = JoinChosen(weekdays, load(kWeekdayNames), separator);
        out += everyNWeeks == 1 ? FormatPrintf(load(kWeeklyOn), {days})
                                : FormatPrintf(load(kEveryNWeeksOn), {int64_t{everyNWeeks}, days});
        break;
    }
    case EventKind::Monthly: {
        // When all twelve months are chosen, the every-month text replaces a list of twelve names.
        bool all = true;
        for (bool m : months) {
            all = all && m;
        }
        std::string monthList = all ? load(kEveryMonth) : JoinChosen(months, load(kMonthNames), separator);
        if (byWeekday) {
            // A negative ordinal or weekday is passed as SIZE_MAX, so ListItem finds no such item
            // and that part shows empty.
            out += FormatPrintf(
                load(kMonthlyOnWeekday),
                {ListItem(load(kOrdinalNames), ordinal < 0 ? SIZE_MAX : static_cast<size_t>(ordinal)),
                 ListItem(load(kWeekdayNames), weekday < 0 ? SIZE_MAX : static_cast<size_t>(weekday)),
                 monthList});
        } else {
            out += FormatPrintf(load(kMonthlyOnDay), {int64_t{dayOfMonth}, monthList});
        }
        break;
    }
    default:
        break;
    }

    // A Once event already shows its date in its own text, so the start date is added only for the
    // other kinds.
    if (kind != EventKind::Once) {
        out += FormatPrintf(load(kStarting), {FormatLongDate(locale, start.year, start.month, start.day)});
        if (HasEndDate()) {
            out += FormatPrintf(load(kEnding), {FormatLongDate(locale, endYear, endMonth, endDay)});
        }
    }
    return out;
}

} // namespace kv
