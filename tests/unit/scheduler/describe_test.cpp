// Descriptions of events, built from the string table that ships, and the locale-dependent texts.

#include "scheduler/format.h"
#include "scheduler/scheduler_strings.h"
#include "scheduler/timer_event.h"

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::At;

// Fixture shared by the Describe tests: the shipped scheduler strings and a fake locale, so every
// expected text below follows the shipped wording and the locale settings a test leaves in place.
class Describe : public ::testing::Test {
protected:
    // Loaded from the shipped resource text, so these expectations must change whenever that
    // wording changes.
    test::RcStrings strings{test::SchedulerRcText()};
    test::FakeLocale locale; // 24-hour, leading zero, "dddd, d MMMM yyyy"

    // Builds an event for macro Guid(1) starting 2024-03-15 09:05, a Friday; every expected time
    // and starting date below comes from these values.
    CTimerEvent Make(EventKind kind) {
        CTimerEvent e(test::Guid(1));
        e.kind = kind;
        e.start = At(2024, 3, 15, 9, 5);
        return e;
    }
};

TEST_F(Describe, EachKind) {
    CTimerEvent once = Make(EventKind::Once);
    // A one-time event prints its time and the long date, with no "starting" clause.
    EXPECT_EQ(once.Describe(strings, locale), "At 09:05 on Friday, 15 March 2024");

    CTimerEvent daily = Make(EventKind::EveryNDays);
    daily.everyNDays = 1;
    // A step of 1 is worded "every day" rather than "every 1 days"; an end date adds the ",
    // ending" clause in the same long-date picture.
    EXPECT_EQ(daily.Describe(strings, locale), "At 09:05, every day, starting Friday, 15 March 2024");
    daily.everyNDays = 3;
    daily.endYear = 2024;
    daily.endMonth = 12;
    daily.endDay = 31;
    EXPECT_EQ(daily.Describe(strings, locale),
              "At 09:05, every 3 days, starting Friday, 15 March 2024, ending Tuesday, 31 December 2024");

    CTimerEvent weekly = Make(EventKind::Weekly);
    weekly.everyNWeeks = 1;
    // Weekday flags are indexed from Monday, so 0, 4 and 6 are Monday, Friday and Sunday, listed
    // in index order and joined by the list separator.
    weekly.weekdays[0] = weekly.weekdays[4] = weekly.weekdays[6] = true;
    EXPECT_EQ(weekly.Describe(strings, locale),
              "At 09:05, every Monday, Friday, Sunday, starting Friday, 15 March 2024");
    weekly.everyNWeeks = 2;
    // A week step above 1 switches to the "every N weeks on" wording around the same weekday list.
    EXPECT_EQ(weekly.Describe(strings, locale),
              "At 09:05, every 2 weeks on Monday, Friday, Sunday, starting Friday, 15 March 2024");

    CTimerEvent monthly = Make(EventKind::Monthly);
    monthly.months.fill(true);
    monthly.dayOfMonth = 31;
    // All twelve months selected reads as "every month"; day 31 is printed as given, although some
    // months lack it.
    EXPECT_EQ(monthly.Describe(strings, locale),
              "At 09:05, on day 31 of every month, starting Friday, 15 March 2024");
    monthly.months.fill(false);
    monthly.months[0] = monthly.months[6] = true;
    monthly.byWeekday = true;
    // Ordinal 4 is worded "last" and weekday 4 is Friday; months index from January, so 0 and 6
    // are January and July.
    monthly.ordinal = 4;
    monthly.weekday = 4;
    EXPECT_EQ(monthly.Describe(strings, locale),
              "At 09:05, on the last Friday of January, July, starting Friday, 15 March 2024");
    // Ordinals count from 0, so 1 reads "second"; weekday 0 is Monday.
    monthly.ordinal = 1;
    monthly.weekday = 0;
    EXPECT_EQ(monthly.Describe(strings, locale),
              "At 09:05, on the second Monday of January, July, starting Friday, 15 March 2024");

    CTimerEvent pattern = Make(EventKind::Pattern);
    pattern.pattern = "30 8 * * mon-fri";
    // A pattern event prints its text after the label, with no time or starting date.
    EXPECT_EQ(pattern.Describe(strings, locale), "Pattern: 30 8 * * mon-fri");

    // Kind None describes as the empty string.
    EXPECT_EQ(Make(EventKind::None).Describe(strings, locale), "");
}

// Repetition replaces "At hh:mm" with the interval and window; intervals are minutes, printed in
// hours when divisible by 60 (120 gives 2, 60 gives "1 hours") and in minutes otherwise (20, 90,
// 15).
TEST_F(Describe, RepetitionAndWindow) {
    CTimerEvent e = Make(EventKind::Once);
    e.repeat = true;
    struct Row {
        int32_t interval;
        bool untilMode;
        int32_t hours, minutes;
        const char* text;
    } rows[] = {
        {120, true, 17, 0, "Every 2 hours from 09:05 until 17:00 on Friday, 15 March 2024"},
        {20, true, 1, 30, "Every 20 minutes from 09:05 until 01:30 on Friday, 15 March 2024"},
        {90, false, 0, 45, "Every 90 minutes from 09:05 for 45 minutes on Friday, 15 March 2024"},
        {15, false, 2, 0, "Every 15 minutes from 09:05 for 2 hours on Friday, 15 March 2024"},
        {60, false, 1, 30, "Every 1 hours from 09:05 for 1 hours 30 minutes on Friday, 15 March 2024"},
    };
    // Until mode prints the window's end as a time of day even when it is earlier than the start
    // (01:30 after 09:05); for mode prints hours, minutes or both, leaving out a zero part.
    for (const Row& r : rows) {
        e.interval = r.interval;
        e.untilMode = r.untilMode;
        e.windowHours = r.hours;
        e.windowMinutes = r.minutes;
        EXPECT_EQ(e.Describe(strings, locale), r.text);
    }
}

// Under a 12-hour locale without leading zero, 13:05 becomes 1:05PM and the date follows the
// locale's own picture.
TEST_F(Describe, TwelveHourLocaleAndOutOfRangeFields) {
    locale.twelveHour = true;
    locale.leadingZero = false;
    locale.longDate = "MMMM d, yyyy";
    CTimerEvent e = Make(EventKind::Monthly);
    e.start.hour = 13;
    e.byWeekday = true;
    e.ordinal = 9; // from a damaged record: no name, but no failure either
    e.weekday = -3;
    e.months[1] = true;
    // The unnamed ordinal and weekday leave three spaces between "the" and "of"; months[1] is
    // February.
    EXPECT_EQ(e.Describe(strings, locale), "At 1:05PM, on the   of February, starting March 15, 2024");
}

// The shipped format strings take their arguments in the order the description passes them.
TEST(SchedulerStrings, FormatStringsHaveTheConversionsTheirCallersPass) {
    // Loads the same shipped strings without the fixture.
    test::RcStrings strings(test::SchedulerRcText());
    using namespace sched_ids;
    struct Row {
        uint32_t id;
        const char* conversions;
    } rows[] = {
        {kEveryHoursFrom, "ds"},
        {kEveryMinutesFrom, "ds"},
        {kAtTime, "s"},
        {kForHours, "d"},
        {kForMinutes, "d"},
        {kForHoursMinutes, "dd"},
        {kUntilTime, "s"},
        {kStarting, "s"},
        {kEnding, "s"},
        {kPatternText, "s"},
        {kOnceOn, "s"},
        {kEveryDay, ""},
        {kEveryNDays, "d"},
        {kWeeklyOn, "s"},
        {kEveryNWeeksOn, "ds"},
        {kMonthlyOnDay, "ds"},
        {kMonthlyOnWeekday, "sss"},
        {kListSeparator, ""},
        {kEveryMonth, ""},
    };
    // For each id, the character after every % is collected and that character skipped, so "%%"
    // adds nothing; a text such as "Every %d hours from %s" yields "ds", which must match the int
    // and string arguments its caller passes, in order.
    for (const Row& r : rows) {
        // An id missing from the table stops the test, naming the id.
        ASSERT_TRUE(strings.strings.count(r.id)) << r.id;
        std::string text = strings.Load(r.id);
        std::string found;
        // Stopping one short of the end keeps text[i + 1] in range; a lone trailing % is not
        // collected.
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '%') {
                if (text[i + 1] != '%') {
                    found += text[i + 1];
                }
                ++i;
            }
        }
        EXPECT_EQ(found, r.conversions) << r.id << ": " << text;
    }
    // Ordinals, weekdays and months must hold 5, 7 and 12 items: item count - 1 must be non-empty
    // and item count empty, which catches a list one short or one long.
    for (uint32_t id : {kOrdinalNames, kWeekdayNames, kMonthNames}) {
        std::string list = strings.Load(id);
        size_t items = id == kOrdinalNames ? 5 : id == kWeekdayNames ? 7 : 12;
        EXPECT_FALSE(ListItem(list, items - 1).empty()) << id;
        EXPECT_TRUE(ListItem(list, items).empty()) << id;
    }
}

// Twelve-hour mode shows hour 0 as 12AM and 12 as 12PM; leadingZero pads only the hour, since
// minutes always print with two digits.
TEST(FormatTimeOfDay, TwelveAndTwentyFourHourLocales) {
    test::FakeLocale locale;
    locale.twelveHour = true;
    locale.leadingZero = false;
    EXPECT_EQ(FormatTimeOfDay(locale, 0, 5), "12:05AM");
    EXPECT_EQ(FormatTimeOfDay(locale, 13, 5), "1:05PM");
    EXPECT_EQ(FormatTimeOfDay(locale, 12, 0), "12:00PM");
    EXPECT_EQ(FormatTimeOfDay(locale, 11, 59), "11:59AM");
    locale.leadingZero = true;
    EXPECT_EQ(FormatTimeOfDay(locale, 1, 5), "01:05AM");
    locale.twelveHour = false;
    EXPECT_EQ(FormatTimeOfDay(locale, 0, 5), "00:05");
    EXPECT_EQ(FormatTimeOfDay(locale, 23, 7), "23:07");
    locale.leadingZero = false;
    EXPECT_EQ(FormatTimeOfDay(locale, 7, 3), "7:03");
}

// Picture letters: d and dd the day, ddd and dddd the weekday name, MM the month number, MMM and
// MMMM its name, y the year's last two digits unpadded (2007 gives 7), yy padded, yyyy in full;
// quoted text is literal, '' inside quotes is an apostrophe, gg prints nothing and an unclosed
// quote runs to the end.
TEST(FormatLongDate, PicturesOfTheLocale) {
    test::FakeLocale locale;
    struct Row {
        const char* picture;
        int y, m, d;
        const char* text;
    } rows[] = {
        {"dddd, MMMM d, yyyy", 2024, 3, 15, "Friday, March 15, 2024"},
        {"dd.MM.yy", 2024, 3, 5, "05.03.24"},
        {"d. MMMM yyyy", 2009, 1, 2, "2. January 2009"},
        {"ddd d MMM y", 2007, 10, 30, "Tue 30 Oct 7"},
        {"'Day' d 'of' MMMM", 2024, 2, 29, "Day 29 of February"},
        {"d 'o''clock' yyyy", 2024, 1, 1, "1 o'clock 2024"},
        {"yyyy'-'MM'-'dd gg", 2024, 12, 31, "2024-12-31 "},
        {"'unterminated d", 2024, 1, 1, "unterminated d"},
        {"", 2024, 1, 1, ""},
    };
    for (const Row& r : rows) {
        locale.longDate = r.picture;
        EXPECT_EQ(FormatLongDate(locale, r.y, r.m, r.d), r.text) << r.picture;
    }
}

// Arguments are int64 or string values, taken in order, one per conversion.
TEST(FormatPrintf, ArgumentsFollowTheirConversions) {
    EXPECT_EQ(FormatPrintf("Every %d minutes from %s", {int64_t{5}, std::string("09:00")}),
              "Every 5 minutes from 09:00");
    // Flags, width and precision behave as in printf: zero padding, left and right alignment,
    // precision cutting a string to 2 characters, and %x printing 255 as ff.
    EXPECT_EQ(FormatPrintf("%05d|%-4s|%4s|%.2s|%x", {int64_t{42}, std::string("ab"), std::string("cd"),
                                                     std::string("xyz"), int64_t{255}}),
              "00042|ab  |  cd|xy|ff");
    EXPECT_EQ(FormatPrintf("100%% %s", {std::string("done")}), "100% done");
    // Texts from a translator that do not match the arguments degrade to something readable.
    EXPECT_EQ(FormatPrintf("%s and %d", {int64_t{3}, std::string("four")}), "3 and four");
    // Missing arguments print as empty, leaving only the spaces between.
    EXPECT_EQ(FormatPrintf("%d %d %d", {int64_t{1}}), "1  ");
    // Unknown conversions and a trailing % are copied as they stand, and the argument is not
    // printed.
    EXPECT_EQ(FormatPrintf("%n %q %", {int64_t{1}}), "%n %q %");
    // The l length modifier is accepted and skipped.
    EXPECT_EQ(FormatPrintf("%ld", {int64_t{-7}}), "-7");
    // Widths are bounded.
    EXPECT_EQ(FormatPrintf("%99999999d", {int64_t{1}}).size(), 255u);
    EXPECT_EQ(FormatPrintf("%99999999s", {std::string("x")}).size(), 255u);
}

// A list that contains '|' splits on it alone, so "x|y/z" has items "x" and "y/z"; otherwise '/'
// separates, and an index past the end or an empty item between separators gives "".
TEST(ListItem, SlashOrBarSeparatedLists) {
    EXPECT_EQ(ListItem("a/b/c", 0), "a");
    EXPECT_EQ(ListItem("a/b/c", 2), "c");
    EXPECT_EQ(ListItem("a/b/c", 3), "");
    EXPECT_EQ(ListItem("x|y/z", 1), "y/z");
    EXPECT_EQ(ListItem("a//c", 1), "");
    EXPECT_EQ(ListItem("", 0), "");
}

} // namespace
} // namespace kv
