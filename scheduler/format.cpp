/*
 * Produces the scheduler's texts from locale values and resource strings. Times of day go through
 * snprintf. Date pictures are read one run of repeated letters at a time. Format strings are
 * parsed directive by directive; each one is rebuilt and paired with the next variant argument,
 * and the format itself never reaches snprintf. List items are cut out of separator-joined
 * resource text.
 */
#include "format.h"

#include "event_time.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kv {

std::string FormatTimeOfDay(const ISchedulerLocale& locale, int hour, int minute) {
    std::string designator;
    int shown = hour;
    if (locale.TwelveHourClock()) {
        // In 12-hour mode 0 and 12 show as 12 and 13 shows as 1; hours below 12 take the morning
        // designator.
        shown = (hour == 0 || hour == 12) ? 12 : hour % 12;
        designator = hour < 12 ? locale.MorningDesignator() : locale.AfternoonDesignator();
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, locale.LeadingZeroHour() ? "%02d:%02d" : "%d:%02d", shown, minute);
    return buffer + designator;
}

namespace {

void AppendNumber(std::string& out, int64_t value, int minDigits) {
    char buffer[32];
    // Zero-pads to minDigits: day 5 with minDigits 2 gives "05", and minDigits 1 adds no padding.
    std::snprintf(buffer, sizeof buffer, "%0*lld", minDigits, static_cast<long long>(value));
    out += buffer;
}

} // namespace

std::string ExpandDatePicture(std::string_view picture, const ISchedulerLocale& locale, int year, int month,
                              int day) {
    std::string out;
    const int weekday = WeekdayOfDate(year, month, day);
    size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        // Quoted text is copied as is; a doubled quote inside gives one quote, and a quote left
        // open copies to the end of the picture.
        if (c == '\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        // The run length picks the form: one or two letters are numbers, three an abbreviated
        // name, four or more a full name.
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) {
            ++run;
        }
        switch (c) {
        case 'd':
            if (run <= 2) {
                AppendNumber(out, day, static_cast<int>(run));
            } else {
                out += locale.DayName(weekday, run == 3);
            }
            break;
        case 'M':
            if (run <= 2) {
                AppendNumber(out, month, static_cast<int>(run));
            } else {
                out += locale.MonthName(month, run == 3);
            }
            break;
        case 'y':
            if (run <= 2) {
                // Two-digit year: 2005 gives 5, shown as "05" for yy. Adding 100 keeps the value
                // non-negative for a negative year.
                AppendNumber(out, ((year % 100) + 100) % 100, static_cast<int>(run));
            } else {
                // Three or more y letters show the whole year without padding.
                AppendNumber(out, year, 1);
            }
            break;
        case 'g':
            break; // eras are not shown for the Gregorian calendar
        default:
            // Any other character is copied with its full run.
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

std::string FormatLongDate(const ISchedulerLocale& locale, int year, int month, int day) {
    return ExpandDatePicture(locale.LongDatePicture(), locale, year, month, day);
}

std::string FormatPrintf(std::string_view format, std::initializer_list<FormatArg> args) {
    constexpr int kMaxWidth = 255;
    std::string out;
    auto arg = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) {
            // At most five flag characters are kept; further ones are skipped.
            if (flags.size() < 5) {
                flags += format[j];
            }
            ++j;
        }
        auto number = [&](int& value) {
            value = 0;
            bool any = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                // Capped as the digits are read, so a long digit run cannot overflow: "%999d" gets
                // width 255.
                value = std::min(kMaxWidth, value * 10 + (format[j] - '0'));
                any = true;
                ++j;
            }
            return any;
        };
        int width = 0;
        bool hasWidth = number(width);
        int precision = 0;
        bool hasPrecision = false;
        if (j < format.size() && format[j] == '.') {
            ++j;
            // A "." with no digits gives precision 0.
            number(precision);
            hasPrecision = true;
        }
        // Length modifiers are skipped; the rebuilt directive adds its own "ll" for numbers.
        while (j < format.size() && std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        // For example "%5f" copies "%5" here, and the "f" is then copied as ordinary text, so the
        // output is "%5f".
        if (j >= format.size() || std::string_view("diuscxX").find(format[j]) == std::string_view::npos) {
            // Not a conversion: shown as written.
            out.append(format.substr(i, j - i));
            i = j;
            continue;
        }
        char conversion = format[j];
        i = j + 1;
        // A conversion left without an argument consumes nothing and shows nothing.
        if (arg == args.end()) {
            continue;
        }
        std::string directive = "%" + flags;
        if (hasWidth) {
            directive += std::to_string(width);
        }
        if (hasPrecision) {
            directive += "." + std::to_string(precision);
        }
        // 574 bytes holds a width of 255 or a precision of 255 digits plus sign and prefix;
        // snprintf cuts anything longer.
        std::vector<char> buffer(2 * kMaxWidth + 64);
        if (const int64_t* value = std::get_if<int64_t>(&*arg)) {
            // A number given to %s or %c is printed with %d.
            char numeric = conversion == 's' || conversion == 'c' ? 'd' : conversion;
            if (numeric == 'd' || numeric == 'i') {
                directive += "lld";
                std::snprintf(buffer.data(), buffer.size(), directive.c_str(), static_cast<long long>(*value));
            } else {
                // u, x and X take the value as unsigned, so -1 with %x shows sixteen f digits.
                directive += "ll";
                directive += numeric;
                std::snprintf(buffer.data(), buffer.size(), directive.c_str(),
                              static_cast<unsigned long long>(*value));
            }
            out += buffer.data();
        } else {
            const std::string& text = std::get<std::string>(*arg);
            // Precision cuts the string and width pads it with spaces, on the right with "-":
            // "%-6.3s" of "abcdef" gives "abc" followed by three blanks. Other flags have no
            // effect on strings.
            std::string shown = hasPrecision ? text.substr(0, static_cast<size_t>(precision)) : text;
            size_t pad = hasWidth && static_cast<size_t>(width) > shown.size() ? width - shown.size() : 0;
            if (flags.find('-') != std::string::npos) {
                out += shown;
                out.append(pad, ' ');
            } else {
                out.append(pad, ' ');
                out += shown;
            }
        }
        ++arg;
    }
    return out;
}

// The separator is chosen once for the whole text: "a/b/c" with index 1 gives "b", but "a|b/c"
// with index 1 gives "b/c". An index past the last item gives an empty string.
std::string ListItem(std::string_view list, size_t index) {
    const char separator = list.find('|') != std::string_view::npos ? '|' : '/';
    size_t start = 0;
    for (size_t k = 0; k < index; ++k) {
        size_t found = list.find(separator, start);
        if (found == std::string_view::npos) {
            return {};
        }
        start = found + 1;
    }
    size_t end = list.find(separator, start);
    return std::string(list.substr(start, end == std::string_view::npos ? list.npos : end - start));
}

} // namespace kv
