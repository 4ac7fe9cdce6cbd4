// The command line's token walk and options.

#include "shell/startup/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {
namespace {

// Calls Next until it gives nullopt. Each view is copied into a string because the views point
// into line.
std::vector<std::string> Tokens(std::string_view line) {
    std::vector<std::string> tokens;
    TokenWalk walk(line);
    while (const std::optional<std::string_view> token = walk.Next()) {
        tokens.emplace_back(*token);
    }
    return tokens;
}

// name becomes the generated test's name suffix.
struct WalkCase {
    const char* name;
    std::string line;
    std::vector<std::string> tokens;
};

class CommandLineTokenWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(CommandLineTokenWalk, GivesTheTokens) {
    EXPECT_EQ(Tokens(GetParam().line), GetParam().tokens);
}

// Only space and tab separate tokens; other whitespace stays inside a token. A quote at the start
// of a token runs to the next quote or the end of the line. A quote inside a token is kept, and
// text right after a closing quote starts a new token. An empty quoted token, or a lone quote at
// the end, ends the whole walk, so later text is lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTokenWalk,
    testing::Values(
        WalkCase{"Empty", "", {}}, WalkCase{"OnlySeparators", " \t  \t", {}},
        WalkCase{"Plain", "a bc def", {"a", "bc", "def"}},
        WalkCase{"LeadingAndRepeatedSeparators", " \t a \t\t b  ", {"a", "b"}},
        WalkCase{"TabSeparates", "a\tb", {"a", "b"}},
        WalkCase{"OtherWhiteSpaceIsPartOfToken", "a\nb\rc", {"a\nb\rc"}},
        WalkCase{"QuotedKeepsBlanks", "\"C:\\My Files\\a b.kvx\" next", {"C:\\My Files\\a b.kvx", "next"}},
        WalkCase{"QuotedKeepsTabs", "\"a\tb\"", {"a\tb"}},
        WalkCase{"UnclosedQuoteRunsToEnd", "x \"a b  c", {"x", "a b  c"}},
        WalkCase{"QuoteInsideTokenIsKept", "ab\"c d", {"ab\"c", "d"}},
        WalkCase{"TextRightAfterClosingQuoteStartsNextToken", "\"a b\"c d", {"a b", "c", "d"}},
        WalkCase{"EmptyQuotedEndsWalk", "a \"\" b", {"a"}},
        WalkCase{"LoneQuoteAtEndEndsWalk", "a \"", {"a"}}),
    [](const testing::TestParamInfo<WalkCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Once the walk has ended, Next keeps returning nullopt, and "b" and "c" are never reached.
TEST(CommandLineTokenWalk, StaysEndedAfterAnEmptyToken) {
    TokenWalk walk("a \"\" b c");
    EXPECT_EQ(walk.Next(), std::optional<std::string_view>("a"));
    EXPECT_EQ(walk.Next(), std::nullopt);
    EXPECT_EQ(walk.Next(), std::nullopt);
}

// 3000 leading blanks and a 5000-character quoted path must come through whole. The request's
// first string is the file and its second is the letters.
TEST(CommandLineTokenWalk, WalksALineFarLongerThanAnyFixedBuffer) {
    const std::string path(5000, 'p');
    const std::string tail = "-restore \"C:\\" + path + "\\x.kvb\" OOO";
    const std::string line = std::string(3000, ' ') + tail;
    const CommandLineOptions options = ParseCommandLineArguments(line);
    ASSERT_EQ(options.requests.size(), 1u);
    EXPECT_EQ(options.requests[0].first, "C:\\" + path + "\\x.kvb");
    EXPECT_EQ(options.requests[0].second, "OOO");
}

// Sets only the four flags; no requests, and activate stays at its default.
CommandLineOptions Flags(bool minimized, bool setupWizard, bool tutorial, bool noTray) {
    CommandLineOptions options;
    options.minimized = minimized;
    options.setupWizard = setupWizard;
    options.tutorial = tutorial;
    options.noTray = noTray;
    return options;
}

// activate is passed explicitly because it depends on which requests were made.
CommandLineOptions WithRequests(CommandLineOptions options, std::vector<HandoverRequest> requests,
                                bool activate) {
    options.requests = std::move(requests);
    options.activate = activate;
    return options;
}

const CommandLineOptions kNone = Flags(false, false, false, false);

struct OptionCase {
    const char* name;
    std::string arguments;
    CommandLineOptions expected;
};

class CommandLineOptionsTest : public testing::TestWithParam<OptionCase> {};

// The whole option set must match, including request order and activate.
TEST_P(CommandLineOptionsTest, Parses) {
    EXPECT_EQ(ParseCommandLineArguments(GetParam().arguments), GetParam().expected);
}

// Options are whole tokens starting with '-', matched in any case; "/minimized" and "-minimizedx"
// do nothing. A token after an option is taken verbatim even if it looks like an option. An import
// missing its file sends nothing and stops the parse, so "-notray -import O" keeps only notray. A
// lone import or restore sets activate, but import followed by backup ends false, so a later
// request can clear it. An empty quoted argument ends the walk, so "-minimized -backup \"\" …"
// keeps only minimized.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineOptionsTest,
    testing::Values(
        OptionCase{"Nothing", "", kNone},
        OptionCase{"UnknownTokensIgnored", "foo -bar /minimized minimized", kNone},
        OptionCase{"Minimized", "-minimized", Flags(true, false, false, false)},
        OptionCase{"SetupWizard", "-setupwizard", Flags(false, true, false, false)},
        OptionCase{"Tutorial", "-tutorial", Flags(false, false, true, false)},
        OptionCase{"NoTray", "-notray", Flags(false, false, false, true)},
        OptionCase{"AllFlagsAnyCase", "-MINIMIZED -SetupWizard -Tutorial -noTRAY",
                   Flags(true, true, true, true)},
        OptionCase{"OptionMustBeWholeToken", "-minimizedx -notray2 x-tutorial", kNone},
        OptionCase{"QuotedOptionStillMatches", "\"-notray\"", Flags(false, false, false, true)},
        OptionCase{"ImportLetterFirstFileSecond", "-import O \"C:\\My Macros\\in.kvx\"",
                   WithRequests(kNone, {{kHandoverImport, "C:\\My Macros\\in.kvx", "O", ""}}, true)},
        OptionCase{"ImportWithOneTokenSendsNothingAndStops", "-notray -import O",
                   Flags(false, false, false, true)},
        OptionCase{"ImportFileMayLookLikeAnOption", "-import O -notray",
                   WithRequests(kNone, {{kHandoverImport, "-notray", "O", ""}}, true)},
        OptionCase{"ImportWithNoTokenSendsNothing", "-import", kNone},
        OptionCase{"ExportNameAndFile", "-export Work out.kvx",
                   WithRequests(kNone, {{kHandoverExport, "Work", "out.kvx", ""}}, false)},
        OptionCase{"ExportOnlyNameGivesEmptyFile", "-export \"My Folder\"",
                   WithRequests(kNone, {{kHandoverExport, "My Folder", "", ""}}, false)},
        OptionCase{"ExportWithoutNameIgnoredActivateStays", "-export", kNone},
        OptionCase{"Backup", "-backup b.kvb",
                   WithRequests(kNone, {{kHandoverBackup, "b.kvb", "", ""}}, false)},
        OptionCase{"BackupWithoutFileIgnored", "-backup", kNone},
        OptionCase{"RestoreFileAndLetters", "-restore b.kvb OSO",
                   WithRequests(kNone, {{kHandoverRestore, "b.kvb", "OSO", ""}}, true)},
        OptionCase{"RestoreWithoutLetters", "-restore b.kvb",
                   WithRequests(kNone, {{kHandoverRestore, "b.kvb", "", ""}}, true)},
        OptionCase{"RestoreWithoutFileIgnored", "-restore", kNone},
        OptionCase{"RunMacroInCapitals", "-RUNMACRO \"Greetings\\Hello there\"",
                   WithRequests(kNone, {{kHandoverRunMacro, "Greetings\\Hello there", "", ""}}, false)},
        OptionCase{"RunMacroWithoutNameIgnored", "-runmacro", kNone},
        OptionCase{"ArgumentThatLooksLikeOptionIsTakenAsArgument", "-runmacro -notray",
                   WithRequests(kNone, {{kHandoverRunMacro, "-notray", "", ""}}, false)},
        OptionCase{"MissingArgumentStopsLaterOptions", "-minimized -backup \"\" -notray -runmacro x",
                   Flags(true, false, false, false)},
        OptionCase{"SeveralRequestsInOrder", "-import S in.kvx -backup b.kvb -tutorial",
                   WithRequests(Flags(false, false, true, false),
                                {{kHandoverImport, "in.kvx", "S", ""}, {kHandoverBackup, "b.kvb", "", ""}},
                                false)}),
    [](const testing::TestParamInfo<OptionCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The first token is the program path and is always skipped, so "-notray" alone yields nothing. A
// leading "" ends the walk before -notray is seen.
TEST(CommandLineOptionsTest, FullLineSkipsTheProgramPath) {
    // A program file named like an option must not act as one.
    EXPECT_EQ(ParseFullCommandLine("\"C:\\Program Files\\-notray\" -minimized"),
              Flags(true, false, false, false));
    EXPECT_EQ(ParseFullCommandLine("-notray"), kNone);
    EXPECT_EQ(ParseFullCommandLine("  prog.exe\t-runmacro m"),
              WithRequests(kNone, {{kHandoverRunMacro, "m", "", ""}}, false));
    EXPECT_EQ(ParseFullCommandLine(""), kNone);
    EXPECT_EQ(ParseFullCommandLine("\"\" -notray"), kNone);
}

} // namespace
} // namespace kv
