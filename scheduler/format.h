#pragma once
// Texts of the scheduler: times of day and long dates in the user's locale, printf-style format strings
// from the language library, and items of "/"-separated resource lists.

#include "seams.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kv {

// "%02d:%02d%s" or "%d:%02d%s" as the locale's leading-zero value says; a 12-hour locale shows 0 and
// 12 as 12 and appends the morning or afternoon designator with no blank before it.
std::string FormatTimeOfDay(const ISchedulerLocale& locale, int hour, int minute);

// The date in the locale's long date picture, weekday included.
std::string FormatLongDate(const ISchedulerLocale& locale, int year, int month, int day);

// Expands a long date picture (exposed for tests): d dd ddd dddd, M MM MMM MMMM, y yy yyyy, 'text'.
std::string ExpandDatePicture(std::string_view picture, const ISchedulerLocale& locale, int year, int month,
                              int day);

// An argument of a format string.
using FormatArg = std::variant<int64_t, std::string>;

// printf-style formatting of a format string that comes from outside the code: every conversion
// (%d %i %u %s %c %x %X with flags, width and precision) takes the next argument, shown in the
// argument's own form (a number for a string conversion is shown in decimal, a string for a number
// conversion as the string); a conversion without an argument shows nothing; "%%" is "%". Widths and
// precisions above 255 are cut to 255.
std::string FormatPrintf(std::string_view format, std::initializer_list<FormatArg> args);

// Item `index` of a list resource: items separated by "|" when the text holds one, else by "/".
// Empty when there is no such item.
std::string ListItem(std::string_view list, size_t index);

} // namespace kv
