/*
 * Turns five-field time patterns into flag arrays, one flag per allowed value, and tests calendar
 * dates against them. ParsePattern splits the text on blanks and tabs and hands each field to
 * ParseField, which splits it on commas and passes each item to ParseItem; ParseItem reads values
 * and steps through ParseValue and ParseStep and sets flags over the field's range. Entry i of
 * kFields gives the bounds and names of the field whose span is entry i of the spans in
 * ParsePattern, so both must list the fields in the same order. DateMatches reads the month, day
 * and weekday flags.
 */
#include "pattern.h"

#include <cstddef>
#include <span>

namespace kv {

namespace {

// Bounds are inclusive, and value v sets flag v - low, so the span that goes with a field must
// hold high - low + 1 entries.
struct FieldRange {
    int low;
    int high;
    const char* const* names; // three-letter names of the values low, low+1 ... (null: none)
};

constexpr const char* kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr const char* kWeekdayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

constexpr FieldRange kFields[5] = {
    {0, 59, nullptr}, {0, 23, nullptr}, {1, 31, nullptr}, {1, 12, kMonthNames}, {0, 6, kWeekdayNames}};

char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A decimal number (at most 9 digits) or a name of the field; advances `pos` past it.
bool ParseValue(std::string_view item, size_t& pos, const FieldRange& field, int& value) {
    // Digits are read greedily and checked against the field only at the end, so "075" as a minute
    // reads 75 and fails; the nine-digit cap keeps the number within int.
    if (pos < item.size() && IsDigit(item[pos])) {
        int number = 0;
        size_t digits = 0;
        while (pos < item.size() && IsDigit(item[pos])) {
            if (++digits > 9) {
                return false;
            }
            number = number * 10 + (item[pos] - '0');
            ++pos;
        }
        value = number;
        return value >= field.low && value <= field.high;
    }
    // A name needs three characters left and consumes exactly three, so "january" leaves "uary"
    // unread and ParseItem then rejects the item because pos stops short of the end.
    if (field.names == nullptr || item.size() - pos < 3) {
        return false;
    }
    // Walks high - low + 1 names (12 months, 7 weekdays) and compares the lowercased input with
    // the lowercase table.
    for (int i = 0; i <= field.high - field.low; ++i) {
        const char* name = field.names[i];
        if (Lower(item[pos]) == name[0] && Lower(item[pos + 1]) == name[1] &&
            Lower(item[pos + 2]) == name[2]) {
            pos += 3;
            value = field.low + i;
            return true;
        }
    }
    return false;
}

bool ParseStep(std::string_view item, size_t& pos, const FieldRange& field, int& step) {
    // Without a slash the step is 1 and pos stays where it is.
    if (pos >= item.size() || item[pos] != '/') {
        step = 1;
        return true;
    }
    ++pos;
    // A step runs from 1 to the field's high bound and never takes a name, so the stepping loop in
    // ParseItem always moves forward.
    FieldRange stepRange{1, field.high, nullptr};
    return ParseValue(item, pos, stepRange, step);
}

// One comma-separated item; `sawRange` tells whether an earlier item of the field was "*" or a range.
bool ParseItem(std::string_view item, const FieldRange& field, std::span<bool> flags, bool& sawRange) {
    size_t pos = 0;
    int first = 0;
    int last = 0;
    bool isRange = false;
    if (item == "*" || item.starts_with("*/")) {
        first = field.low;
        last = field.high;
        isRange = true;
        pos = 1;
    } else {
        if (!ParseValue(item, pos, field, first)) {
            return false;
        }
        last = first;
        if (pos < item.size() && item[pos] == '-') {
            ++pos;
            if (!ParseValue(item, pos, field, last) || last < first) {
                return false;
            }
            isRange = true;
        }
    }
    bool hasStep = pos < item.size() && item[pos] == '/';
    int step = 1;
    // The whole item must be used, so trailing text such as "5x" fails.
    if (!ParseStep(item, pos, field, step) || pos != item.size()) {
        return false;
    }
    if (hasStep && !isRange) {
        // A step after a single value only counts once the field already holds a range.
        if (!sawRange) {
            return false;
        }
        // In "1-5,7/2" the second item sets only 7; "7/2" as the first item is rejected above.
        step = 1;
    }
    for (int v = first; v <= last; v += step) {
        flags[static_cast<size_t>(v - field.low)] = true;
    }
    sawRange = sawRange || isRange;
    return true;
}

bool ParseField(std::string_view text, const FieldRange& field, std::span<bool> flags) {
    bool sawRange = false;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string_view item =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // An empty item, as in "1,,2" or with a trailing comma, fails the whole field.
        if (item.empty() || !ParseItem(item, field, flags, sawRange)) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

} // namespace

// The caller's Monday-first weekday maps to the Sunday-first flags by (w + 1) % 7: Monday 0
// becomes 1 and Sunday 6 becomes 0. Any argument out of range gives false.
bool PatternFlags::DateMatches(int month, int day, int weekdayMondayFirst) const noexcept {
    if (month < 1 || month > 12 || day < 1 || day > 31 || weekdayMondayFirst < 0 || weekdayMondayFirst > 6) {
        return false;
    }
    return months[static_cast<size_t>(month - 1)] && days[static_cast<size_t>(day - 1)] &&
           weekdays[static_cast<size_t>((weekdayMondayFirst + 1) % 7)];
}

bool ParsePattern(std::string_view text, PatternFlags& out) {
    // Clearing first keeps flags from an earlier call out of the result; after a failure, out may
    // hold a partly filled pattern.
    out = PatternFlags{};
    std::span<bool> runs[5] = {out.minutes, out.hours, out.days, out.months, out.weekdays};
    std::string_view fields[5];
    size_t count = 0;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            ++pos;
        }
        if (pos == text.size()) {
            break;
        }
        size_t end = pos;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
            ++end;
        }
        // A sixth field fails. Together with the check below, two to five fields are accepted.
        if (count == 5) {
            return false;
        }
        fields[count++] = text.substr(pos, end - pos);
        pos = end;
    }
    if (count < 2) {
        return false;
    }
    // Fields left out at the end get every flag set, so "0 12" matches noon on every day.
    for (size_t i = 0; i < 5; ++i) {
        if (i >= count) {
            for (bool& flag : runs[i]) {
                flag = true;
            }
        } else if (!ParseField(fields[i], kFields[i], runs[i])) {
            return false;
        }
    }
    return true;
}

} // namespace kv
