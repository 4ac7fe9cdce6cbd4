#pragma once
// Numbers of the scheduler's strings in the language library (resources/strings_scheduler.rc).
// The format strings are printf-style; their arguments and their order are fixed here.

#include <cstdint>

namespace kv::sched_ids {

inline constexpr uint32_t kOrdinalNames = 10112;     // "/" list: first ... fourth, last
inline constexpr uint32_t kWeekdayNames = 10113;     // "/" list: Monday ... Sunday
inline constexpr uint32_t kEveryHoursFrom = 10116;   // (hours, time of day)
inline constexpr uint32_t kEveryMinutesFrom = 10117; // (minutes, time of day)
inline constexpr uint32_t kAtTime = 10118;           // (time of day)
inline constexpr uint32_t kForHours = 10119;         // (hours)
inline constexpr uint32_t kForMinutes = 10120;       // (minutes)
inline constexpr uint32_t kForHoursMinutes = 10121;  // (hours, minutes)
inline constexpr uint32_t kUntilTime = 10122;        // (time of day)
inline constexpr uint32_t kStarting = 10123;         // (long date)
inline constexpr uint32_t kEnding = 10124;           // (long date)
inline constexpr uint32_t kPatternText = 10125;      // (pattern)
inline constexpr uint32_t kOnceOn = 10126;           // (long date)
inline constexpr uint32_t kEveryDay = 10127;         // ()
inline constexpr uint32_t kEveryNDays = 10128;       // (N)
inline constexpr uint32_t kWeeklyOn = 10129;         // (weekday list)
inline constexpr uint32_t kEveryNWeeksOn = 10130;    // (N, weekday list)
inline constexpr uint32_t kListSeparator = 10131;    // separator of weekday and month lists
inline constexpr uint32_t kMonthlyOnDay = 10132;     // (day of month, month list)
inline constexpr uint32_t kMonthlyOnWeekday = 10133; // (ordinal name, weekday name, month list)
inline constexpr uint32_t kEveryMonth = 10134;       // the month list when all twelve are chosen
inline constexpr uint32_t kMonthNames = 10135;       // "/" list: January ... December

} // namespace kv::sched_ids
