// The time pattern parser: one row per syntax rule.

#include "scheduler/pattern.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kv {
namespace {

// A field written as the values it allows; "all" for every value.
struct Field {
    bool all = true;
    std::vector<int> values;
    Field() = default;
    Field(std::initializer_list<int> v) : all(false), values(v) {}
    static Field Range(int low, int high, int step = 1) {
        Field f;
        f.all = false;
        for (int v = low; v <= high; v += step) {
            f.values.push_back(v);
        }
        return f;
    }
};

template <size_t N> std::array<bool, N> Expand(const Field& f, int low) {
    std::array<bool, N> out{};
    for (size_t i = 0; i < N; ++i) {
        out[i] = f.all;
    }
    for (int v : f.values) {
        out[static_cast<size_t>(v - low)] = true;
    }
    return out;
}

struct Row {
    const char* text;
    Field minutes, hours, days, months, weekdays;
};

const Field kAll;

class PatternTable : public ::testing::TestWithParam<Row> {};

TEST_P(PatternTable, ParsesAsTheRulesSay) {
    const Row& row = GetParam();
    PatternFlags flags;
    ASSERT_TRUE(ParsePattern(row.text, flags)) << '"' << row.text << '"';
    EXPECT_EQ(flags.minutes, (Expand<60>(row.minutes, 0))) << row.text;
    EXPECT_EQ(flags.hours, (Expand<24>(row.hours, 0))) << row.text;
    EXPECT_EQ(flags.days, (Expand<31>(row.days, 1))) << row.text;
    EXPECT_EQ(flags.months, (Expand<12>(row.months, 1))) << row.text;
    EXPECT_EQ(flags.weekdays, (Expand<7>(row.weekdays, 0))) << row.text;
}

const Row kRows[] = {
    // Values, lists, ranges, and the fields that may be left out.
    {"30 8 * * mon-fri", {30}, {8}, kAll, kAll, Field::Range(1, 5)},
    {"0 12 1 * 1", {0}, {12}, {1}, kAll, {1}},
    {"0 0 31 2", {0}, {0}, {31}, {2}, kAll},
    {"1,2,3 0", {1, 2, 3}, {0}, kAll, kAll, kAll},
    {"  5\t\t6   ", {5}, {6}, kAll, kAll, kAll},
    {"005 0", {5}, {0}, kAll, kAll, kAll},
    {"59 23 31 12 6", {59}, {23}, {31}, {12}, {6}},
    // Steps after "*" and after ranges.
    {"*/15 * * *", {0, 15, 30, 45}, kAll, kAll, kAll, kAll},
    {"10-40/10 *", {10, 20, 30, 40}, kAll, kAll, kAll, kAll},
    {"0-59/30 */12", {0, 30}, {0, 12}, kAll, kAll, kAll},
    {"0 0 1-31/10", {0}, {0}, {1, 11, 21, 31}, kAll, kAll},
    {"*/59 0", {0, 59}, {0}, kAll, kAll, kAll},
    {"0 0 * */12", {0}, {0}, kAll, {1}, kAll},
    {"0 0 * * */6", {0}, {0}, kAll, kAll, {0, 6}},
    {"0 0 * * 2-6/2", {0}, {0}, kAll, kAll, {2, 4, 6}},
    // A step after a single value counts only behind "*" or a range, and then sets the value alone.
    {"0-10,5/10 9", Field::Range(0, 10), {9}, kAll, kAll, kAll},
    {"*/20,7/30 0", {0, 7, 20, 40}, {0}, kAll, kAll, kAll},
    // Names of months and weekdays, in any case, alone, in lists and ranges.
    {"0 0 * JAN,jul SuN", {0}, {0}, kAll, {1, 7}, {0}},
    {"0 0 * feb-Apr", {0}, {0}, kAll, {2, 3, 4}, kAll},
    {"0 0 * Dec SAT", {0}, {0}, kAll, {12}, {6}},
    {"0 0 * * sun-sat/3", {0}, {0}, kAll, kAll, {0, 3, 6}},
    // Missing and surplus fields.
    // Values outside the field's range, reversed ranges, bad steps and stray characters.
};

INSTANTIATE_TEST_SUITE_P(Rows, PatternTable, ::testing::ValuesIn(kRows));

// Texts that must be refused: a step after a lone value, names in the wrong field, missing and surplus
// fields, values outside their field, reversed ranges, bad steps and stray characters.
const char* const kRejected[] = {
    "5/10 9",       "7/30,*/20 0", "0 1,2/3 *",      "jan 0", "0 mon",  "0 0 mon",
    "0 0 * janx",   "0 0 * ja",    "0 0 * * monday", "",      "   ",    "0",
    "0 0 1 1 0 0",  "60 0",        "0 24",           "0 0 0", "0 0 32", "0 0 * 0",
    "0 0 * 13",     "0 0 * * 7",   "5-3 0",          "*/0 0", "*/60 0", "0 0 * * */7",
    "1,,2 0",       "1, 0",        ",1 0",           "+5 0",  "-5 0",   "5x 0",
    "0x5 0",        "*5 0",        "*-5 0",          "5- 0",  "5-/2 0", "*/ 0",
    "1234567890 0",
};

class PatternRejected : public ::testing::TestWithParam<const char*> {};

TEST_P(PatternRejected, IsRefused) {
    PatternFlags flags;
    EXPECT_FALSE(ParsePattern(GetParam(), flags)) << '"' << GetParam() << '"';
}

INSTANTIATE_TEST_SUITE_P(Rows, PatternRejected, ::testing::ValuesIn(kRejected));

TEST(PatternFlags, ADayMatchesOnlyWhenMonthDayAndWeekdayAllAllowIt) {
    PatternFlags flags;
    ASSERT_TRUE(ParsePattern("0 12 1 * 1", flags));
    // 1 January 2024 is a Monday (weekday 0 in the calendar's Monday-first counting).
    EXPECT_TRUE(flags.DateMatches(1, 1, 0));
    EXPECT_FALSE(flags.DateMatches(2, 1, 3)) << "the 1st, but a Thursday";
    EXPECT_FALSE(flags.DateMatches(1, 8, 0)) << "a Monday, but not the 1st";
    ASSERT_TRUE(ParsePattern("0 0 * * sun", flags));
    EXPECT_TRUE(flags.DateMatches(3, 3, 6));
    EXPECT_FALSE(flags.DateMatches(3, 4, 0));
    EXPECT_FALSE(flags.DateMatches(13, 1, 0));
    EXPECT_FALSE(flags.DateMatches(1, 1, 7));
}

} // namespace
} // namespace kv
