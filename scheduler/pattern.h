#pragma once
// Five-field time patterns: minute, hour, day of month, month, weekday.
//
// Fields are separated by blanks or tabs; minute and hour are required, the other three may be left out
// from the end and then allow every value. Each field is a comma-separated list of items: "*", a value,
// a range "a-b", and "/step" after "*" or a range. Months and weekdays may also be given by their
// three-letter English names in any case. A day matches when its month, its day of month and its
// weekday are all allowed.

#include <array>
#include <string_view>

namespace kv {

struct PatternFlags {
    std::array<bool, 12> months{}; // index 0 = January
    std::array<bool, 31> days{};   // index 0 = day 1
    std::array<bool, 24> hours{};
    std::array<bool, 60> minutes{};
    std::array<bool, 7> weekdays{}; // index 0 = Sunday ... 6 = Saturday

    friend bool operator==(const PatternFlags&, const PatternFlags&) = default;

    // weekdayMondayFirst: 0 = Monday ... 6 = Sunday, as the calendar counts.
    bool DateMatches(int month, int day, int weekdayMondayFirst) const noexcept;
};

// Parses `text`; on failure returns false and `out` holds no meaningful value.
bool ParsePattern(std::string_view text, PatternFlags& out);

} // namespace kv
