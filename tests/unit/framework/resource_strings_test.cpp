// The message inserts %1 to %9.

#include "framework/resource_strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

struct InsertCase {
    const char* pattern;
    std::vector<std::string> inserts;
    const char* expected;
};

// Each %n with one digit from 1 to 9 takes insert n, or nothing when there are fewer inserts. %%
// gives one %, while a trailing %, %0 or a non-digit stays as text. Only one digit is read, so %10
// is insert 1 followed by 0, and inserted text is not scanned again.
TEST(FormatInserts, Table) {
    const InsertCase cases[] = {
        {"Cannot open %1.", {"a.kvm"}, "Cannot open a.kvm."},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%1%1", {"ab"}, "abab"},
        {"last %9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "last nine"},
        {"missing [%3]", {"a", "b"}, "missing []"},
        {"none [%1]", {}, "none []"},
        {"100%%", {"x"}, "100%"},
        {"%%1 stays", {"x"}, "%1 stays"},
        {"at the end %", {"x"}, "at the end %"},
        {"%", {}, "%"},
        {"%0 and %a are text", {"x"}, "%0 and %a are text"},
        {"%10", {"one"}, "one0"},
        {"inserts are not scanned: %1", {"%2", "no"}, "inserts are not scanned: %2"},
        {"", {"x"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatInserts(c.pattern, c.inserts.data(), c.inserts.size()), c.expected) << c.pattern;
    }
    // A null insert array with count 0 makes every %n expand to nothing.
    EXPECT_EQ(FormatInserts("a%1b", nullptr, 0), "ab");
}

} // namespace
} // namespace kv
