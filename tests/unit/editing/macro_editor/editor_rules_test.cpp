// The macro editor's portable rules: validation order, default names, line breaks rewritten into key
// variables, speed pairs, the volume command text, the filter list, menu repeat counts, the delay
// spin, the link chain (with circles that do not touch the edited macro), the tree's menu paths and
// the reminder's "in N minutes" schedule.

#include "editing/macro_editor/editor_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "editing/macro_editor/volume_command.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "resources/macro_editor_ids.h"
#include "scheduler/timer_event.h"
#include "scheduler/scheduler_test_support.h"

namespace kv {
namespace {

using test::At;
using test::Guid;

// --- Validation -----------------------------------------------------------------------------------

EditorFields Valid(uint32_t kind) {
    // Every field gets a value that passes for every kind, so each case below breaks only the
    // rules it changes on purpose.
    EditorFields f;
    f.kind = kind;
    f.name = "name";
    f.text = "hello";
    f.hasEvents = true;
    f.command = "notepad.exe";
    f.windowTitle = "Editor";
    f.left = 0;
    f.top = 0;
    f.right = 10;
    f.bottom = 10;
    f.folderPath = "C:\\";
    f.volumeControl = 3;
    f.volumeText = "+10%";
    f.abbreviation = "abbr";
    f.url = "http://example.org";
    f.reminderText = "tea";
    return f;
}

TEST(EditorValidation, EachRuleGivesItsStringAndEveryKindPassesWithSoundFields) {
    for (const uint32_t kind : kEditorKindOrder) {
        EXPECT_EQ(ValidateEditorFields(Valid(kind)), 0u) << "kind " << kind;
    }
    // Each case applies change to a fresh Valid copy of its kind. 0 means the fields pass;
    // anything else is the string id of the first rule that fails.
    struct Case {
        const char* what;
        uint32_t kind;
        std::function<void(EditorFields&)> change;
        uint32_t expected;
    };
    const Case cases[] = {
        {"no name and no default", 0, [](EditorFields& f) { f.name.clear(); }, IDS_ED_NO_NAME},
        {"default name stands in", 0,
         [](EditorFields& f) {
             f.name.clear();
             f.defaultName = "Macro";
         },
         0},
        {"filter list ends in ;", 0,
         [](EditorFields& f) {
             // A trailing ';' leaves an empty last entry, which fails; filter mode 2 with no list
             // fails the same way.
             f.filterMode = 1;
             f.filterList = "Editor;";
         },
         IDS_ED_EMPTY_FILTER_ENTRY},
        {"filter list empty", 0, [](EditorFields& f) { f.filterMode = 2; }, IDS_ED_EMPTY_FILTER_ENTRY},
        {"filter list of two", 0,
         [](EditorFields& f) {
             f.filterMode = 1;
             f.filterList = "Editor; Mail";
         },
         0},
        {"filter list ignored in mode 0", 0, [](EditorFields& f) { f.filterList = ";"; }, 0},
        {"empty text", kKindPaste, [](EditorFields& f) { f.text.clear(); }, IDS_ED_NO_TEXT},
        {"unknown variable", kKindPaste, [](EditorFields& f) { f.text = "a $(Nonsense) b"; }, IDS_ED_BAD_TEXT},
        {"unclosed variable", kKindPaste, [](EditorFields& f) { f.text = "a $(Enter"; }, IDS_ED_BAD_TEXT},
        {"known variables", kKindPaste, [](EditorFields& f) { f.text = "a$(Enter)b$(Tab)"; }, 0},
        {"no recording", kKindPlay, [](EditorFields& f) { f.hasEvents = false; }, IDS_ED_NO_RECORDING},
        {"no command", kKindExecute, [](EditorFields& f) { f.command.clear(); }, IDS_ED_NO_COMMAND},
        {"title for operation 6", kKindWndManipulation,
         [](EditorFields& f) {
             f.windowOperation = 6;
             f.windowTitle.clear();
         },
         IDS_ED_NO_WINDOW_TITLE},
        {"title not needed by operation 1", kKindWndManipulation,
         [](EditorFields& f) {
             f.windowOperation = 1;
             f.windowTitle.clear();
         },
         0},
        {"left not below right", kKindWndManipulation,
         [](EditorFields& f) {
             // Left equal to right already fails, so left must be strictly less than right; the
             // next case moves top past bottom.
             f.windowOperation = 8;
             f.left = 10;
         },
         IDS_ED_BAD_RECTANGLE},
        {"top not below bottom", kKindWndManipulation,
         [](EditorFields& f) {
             f.windowOperation = 8;
             f.top = 11;
         },
         IDS_ED_BAD_RECTANGLE},
        {"no folder", kKindOpenFolder, [](EditorFields& f) { f.folderPath.clear(); }, IDS_ED_NO_FOLDER},
        {"shell folder without its list", kKindOpenFolder, [](EditorFields& f) { f.folderPath = "<< Printers >>"; },
         IDS_ED_NO_FOLDER},
        {"shell folder with its list", kKindOpenFolder,
         [](EditorFields& f) {
             // A shell folder written between << and >> passes only when its item list is present.
             f.folderPath = "<< Printers >>";
             f.hasItemList = true;
         },
         0},
        {"no volume line", kKindVolume, [](EditorFields& f) { f.volumeControl = -1; }, IDS_ED_NO_VOLUME_LINE},
        {"line checked before text", kKindVolume,
         [](EditorFields& f) {
             // When both the line and the text are wrong, only the line is reported.
             f.volumeControl = -1;
             f.volumeText = "x";
         },
         IDS_ED_NO_VOLUME_LINE},
        {"bad volume", kKindVolume, [](EditorFields& f) { f.volumeText = "256"; }, IDS_ED_BAD_VOLUME},
        {"no abbreviation", kKindReplace, [](EditorFields& f) { f.abbreviation.clear(); }, IDS_ED_NO_ABBREVIATION},
        {"bad replacement", kKindReplace, [](EditorFields& f) { f.text = "$(Date:"; }, IDS_ED_BAD_TEXT},
        {"empty replacement allowed", kKindReplace, [](EditorFields& f) { f.text.clear(); }, 0},
        {"no url", kKindBrowse, [](EditorFields& f) { f.url.clear(); }, IDS_ED_NO_URL},
        {"no reminder text", kKindReminder, [](EditorFields& f) { f.reminderText.clear(); }, IDS_ED_NO_REMINDER_TEXT},
        {"name checked first", kKindPaste,
         [](EditorFields& f) {
             // Name, text and filter are all wrong here and the name is reported. With the next
             // case this fixes the order: name, then filter, then the kind's own fields.
             f.name.clear();
             f.text.clear();
             f.filterMode = 1;
         },
         IDS_ED_NO_NAME},
        {"filter before the kind's fields", kKindPaste,
         [](EditorFields& f) {
             f.text.clear();
             f.filterMode = 1;
         },
         IDS_ED_EMPTY_FILTER_ENTRY},
    };
    for (const Case& c : cases) {
        EditorFields f = Valid(c.kind);
        c.change(f);
        EXPECT_EQ(ValidateEditorFields(f), c.expected) << c.what;
    }
}

// --- Default name ---------------------------------------------------------------------------------

TEST(EditorDefaultName, KindNameWithDetailAndCutAtForty) {
    // The kind and the detail fill %1 and %2 of the pattern; FirstLine keeps the text up to the
    // first line break, so only Hello is used.
    EXPECT_EQ(DefaultMacroName("Text", FirstLine("Hello\r\nWorld"), "%1: %2", "..."), "Text: Hello");
    // An empty detail leaves the kind alone, without the separator.
    EXPECT_EQ(DefaultMacroName("Link", "", "%1: %2", "..."), "Link");
    // 6 + 35 = 41 characters: one too many.
    const std::string detail(35, 'x');
    const std::string cut = DefaultMacroName("Text", detail, "%1: %2", "...");
    // The name is cut to 40 with the ellipsis counted in: 6 + 31 + 3 = 40.
    EXPECT_EQ(cut, "Text: " + std::string(31, 'x') + "...");
    // Exactly 40 stays whole.
    EXPECT_EQ(DefaultMacroName("Text", std::string(34, 'y'), "%1: %2", "...").size(), 40u);
    EXPECT_EQ(FirstLine("only\nline"), "only");
    EXPECT_EQ(FirstLine("\r\nx"), "");
}

// --- Line breaks typed as keys --------------------------------------------------------------------

TEST(EditorLineBreaks, VariablesGoInFrontOfLineBreaksNotAlreadyTyped) {
    // Every line break, whether \r\n, \n\r, a lone \r or a lone \n, gets one variable in front of
    // it. A break is skipped when the variable just before it is taken as a line-break key, such
    // as $(ent), $(Tab) or $(CTRL+E). $(Tabulator) and $(Date:d) are not taken, and a space in
    // between undoes the skip. Worked case: a\r\n\r\nb becomes a$(Enter)\r\n$(Enter)\r\nb.
    const std::map<std::string, std::string> cases = {
        {"a\r\nb", "a$(Enter)\r\nb"},
        {"a$(Tab)\r\nb", "a$(Tab)\r\nb"},
        {"a\r\n\r\nb", "a$(Enter)\r\n$(Enter)\r\nb"},
        {"a\n\rb", "a$(Enter)\n\rb"},
        {"a\r\rb", "a$(Enter)\r$(Enter)\rb"},
        {"a\nb", "a$(Enter)\nb"},
        // Prefixes of the names count, in any case; other variables do not.
        {"a$(ent)\r\nb", "a$(ent)\r\nb"},
        {"a$(CTRL+E)\r\nb", "a$(CTRL+E)\r\nb"},
        {"a$(Tabulator)\r\nb", "a$(Tabulator)$(Enter)\r\nb"},
        {"a$(Date:d)\r\nb", "a$(Date:d)$(Enter)\r\nb"},
        {"a$(Enter) \r\nb", "a$(Enter) $(Enter)\r\nb"},
        // A variable's argument is copied as it is, line breaks and all.
        {"$(File:c:\\x\r\ny)", "$(File:c:\\x\r\ny)"},
        // An unclosed variable runs to the end.
        {"a\r\n$(Enter", "a$(Enter)\r\n$(Enter"},
        {"$", "$"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(InsertLineBreakVariables(text, "$(Enter)"), expected) << text;
    }
    // The inserted variable comes from LineBreakVariable, so Ctrl+Enter can be placed the same
    // way; a value with no variable gives an empty string.
    EXPECT_EQ(InsertLineBreakVariables("a\r\nb", LineBreakVariable(kLineBreakCtrlEnter)), "a$(Ctrl+Enter)\r\nb");
    EXPECT_EQ(LineBreakVariable(kLineBreakTab), "$(Tab)");
    EXPECT_EQ(LineBreakVariable(2), "");
    EXPECT_TRUE(HasCarriageReturn("a\r\nb"));
    EXPECT_FALSE(HasCarriageReturn("a\nb"));
}

// --- Speed, lists, counts -------------------------------------------------------------------------

TEST(EditorSpeed, PairsAndPositionsRoundTrip) {
    // Each of the 16 positions maps to a pair and back to the same position.
    for (int p = 0; p < 16; ++p) {
        const auto pair = SpeedAt(p);
        ASSERT_TRUE(pair);
        EXPECT_EQ(SpeedPosition(*pair), p);
    }
    EXPECT_FALSE(SpeedAt(-1));
    EXPECT_FALSE(SpeedAt(16));
    // A pair that is not in the table has no position.
    EXPECT_FALSE(SpeedPosition({7, 3}));
    // With 16 positions the default is the {1,1} pair, and the last position, 15, is {0,1}; a
    // count of 0 gives default 0.
    EXPECT_EQ(SpeedAt(DefaultSpeedPosition(16)), (SpeedPair{1, 1}));
    EXPECT_EQ(SpeedAt(15), (SpeedPair{0, 1}));
    EXPECT_EQ(DefaultSpeedPosition(0), 0);
    const std::vector<std::string> labels = {"fast", "slow"};
    EXPECT_EQ(SpeedLabel(labels, 1), "slow");
    // Labels are looked up by position; an out-of-range position gives an empty string.
    EXPECT_EQ(SpeedLabel(labels, 2), "");
    EXPECT_EQ(SpeedLabel(labels, -1), "");
}

TEST(EditorLists, ResourceListsSplitAtBarsElseSlashes) {
    EXPECT_EQ(SplitListItems("a/b/c"), (std::vector<std::string>{"a", "b", "c"}));
    // A '|' anywhere switches the separator, so slashes inside items survive. Empty items between
    // separators are kept, but an empty string gives no items.
    EXPECT_EQ(SplitListItems("1/2 x|3"), (std::vector<std::string>{"1/2 x", "3"}));
    EXPECT_EQ(SplitListItems("a//b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitListItems("").empty());
}

TEST(EditorCounts, MenuRepeatIsClampedAndDelayStepsStayInRange) {
    EXPECT_EQ(ParseMenuRepeat("5"), 5u);
    // Surrounding spaces are trimmed. Values above 1000, even beyond 64-bit range, clamp to 1000,
    // and negatives clamp to 0. Text that is not a whole number gives no value.
    EXPECT_EQ(ParseMenuRepeat(" 1000 "), 1000u);
    EXPECT_EQ(ParseMenuRepeat("1001"), 1000u);
    EXPECT_EQ(ParseMenuRepeat("99999999999999999999"), 1000u);
    EXPECT_EQ(ParseMenuRepeat("-3"), 0u);
    EXPECT_FALSE(ParseMenuRepeat(""));
    EXPECT_FALSE(ParseMenuRepeat("1x"));
    EXPECT_FALSE(ParseMenuRepeat("-"));

    EXPECT_DOUBLE_EQ(StepDelaySeconds(0.1, -1), 0.1);
    // Each step moves 0.1 seconds, never below 0.1 and never above 100000: 1.0 three steps down is
    // 0.7, and 0.0 five steps down stops at 0.1.
    EXPECT_DOUBLE_EQ(StepDelaySeconds(0.0, -5), 0.1);
    EXPECT_DOUBLE_EQ(StepDelaySeconds(1.0, 1), 1.1);
    EXPECT_DOUBLE_EQ(StepDelaySeconds(1.0, -3), 0.7);
    EXPECT_DOUBLE_EQ(StepDelaySeconds(100000.0, 1), 100000.0);
    // Two steps up from 0.1 must print as 0.3, whatever error the sums carry, and whole values
    // print without a fraction.
    EXPECT_EQ(FormatDelaySeconds(StepDelaySeconds(StepDelaySeconds(0.1, 1), 1)), "0.3");
    EXPECT_EQ(FormatDelaySeconds(1.0), "1");
    EXPECT_EQ(ParseDelaySeconds(" 2.5 "), 2.5);
    // Negative values, exponent form, values above 100000 and a lone point are refused.
    EXPECT_FALSE(ParseDelaySeconds("-1"));
    EXPECT_FALSE(ParseDelaySeconds("1e3"));
    EXPECT_FALSE(ParseDelaySeconds("100001"));
    EXPECT_FALSE(ParseDelaySeconds("."));
}

TEST(EditorVolume, CommandTextParsesAndPrintsBack) {
    struct Case {
        const char* text;
        std::optional<uint32_t> bits;
        const char* printed;
    };
    // The cases pair a leading '+' with 0x10000, a leading '-' with 0x30000, a trailing '%' with
    // 0x40000 and a lone '*' with 0x80000, with the number in the low bits. Spaces and tabs around
    // the text are trimmed and not printed back. Values above 255, an empty text, a bare sign or
    // '%', a doubled '%' or '*', an inner space and two signs all fail.
    const Case cases[] = {
        {"40", 40u, "40"},
        {" \t+10 ", 0x10000u | 10, "+10"},
        {"-5%", 0x30000u | 0x40000u | 5, "-5%"},
        {"255", 255u, "255"},
        {"*", 0x80000u, "*"},
        {"0%", 0x40000u, "0%"},
        {"256", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
        {"+", std::nullopt, nullptr},
        {"%", std::nullopt, nullptr},
        {"5%%", std::nullopt, nullptr},
        {"**", std::nullopt, nullptr},
        {"1 0", std::nullopt, nullptr},
        {"+-1", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseVolumeCommand(c.text), c.bits) << c.text;
        // Only parsed commands are printed back, so the nullptr entries are never compared.
        if (c.bits) {
            EXPECT_EQ(FormatVolumeCommand(*c.bits), c.printed) << c.text;
        }
    }
    EXPECT_EQ(FormatVolumeCommand(CVolumeMacro::kNoCommand), "");
}

// --- The tree -------------------------------------------------------------------------------------

template <class T> T* Add(CMenuMacro& menu, const char* name, uint32_t id) {
    // Builds a child of type T with a name and the test guid for id, adds it to menu and hands
    // back a typed pointer, so the tests can set link targets.
    auto macro = std::make_unique<T>();
    macro->name = name;
    macro->guid = Guid(id);
    return static_cast<T*>(menu.AddChild(std::move(macro)));
}

TEST(EditorTree, MenuPathsDepthFirst) {
    CRootMacro root;
    auto* tools = Add<CMenuMacro>(root, "Tools", 1);
    Add<CPasteMacro>(*tools, "Hello", 2);
    auto* deep = Add<CMenuMacro>(*tools, "Deep", 3);
    Add<CMenuMacro>(*deep, "Deeper", 4);
    Add<CMenuMacro>(root, "Mail", 5);
    // Paths come depth-first, with a backslash between levels, and only menus appear: the paste
    // macro Hello is left out.
    EXPECT_EQ(MenuMacroPaths(root),
              (std::vector<std::string>{"Tools", "Tools\\Deep", "Tools\\Deep\\Deeper", "Mail"}));
}

TEST(EditorLinkChain, RefusesChainsBackToTheEditedMacroAndEndsEveryOtherCircle) {
    CRootMacro root;
    auto* text = Add<CPasteMacro>(root, "Text", 1);
    auto* toText = Add<CLinkMacro>(root, "to text", 2);
    toText->target = text->guid;
    auto* edited = Add<CLinkMacro>(root, "edited", 3);
    auto* toEdited = Add<CLinkMacro>(root, "to edited", 4);
    toEdited->target = edited->guid;
    auto* a = Add<CLinkMacro>(root, "A", 5);
    auto* b = Add<CLinkMacro>(root, "B", 6);
    a->target = b->guid;
    b->target = a->guid;
    auto* dangling = Add<CLinkMacro>(root, "dangling", 7);
    dangling->target = Guid(99);

    // Every lookup is counted, so each case can check that the walk stops within kMaxLinkSteps.
    int lookups = 0;
    const auto lookup = [&](const MacroGuid& id) -> const CMacro* {
        ++lookups;
        return root.FindByGuid(id);
    };
    struct Case {
        const char* what;
        const CMacro* picked;
        bool refused;
        const CMacro* final;
    };
    // A chain that reaches the edited macro is refused. A circle that does not touch it, here A
    // and B pointing at each other, is not refused but ends with no final macro, and so does a
    // link to a missing macro.
    const Case cases[] = {
        {"a plain macro", text, false, text},
        {"a link to it", toText, false, text},
        {"the edited macro itself", edited, true, nullptr},
        {"a link to the edited macro", toEdited, true, nullptr},
        {"a circle beside it", a, false, nullptr},
        {"a link to nothing", dangling, false, nullptr},
    };
    for (const Case& c : cases) {
        lookups = 0;
        const LinkChain chain = CheckLinkChain(c.picked, edited->guid, lookup);
        EXPECT_EQ(chain.refused, c.refused) << c.what;
        EXPECT_EQ(chain.final, c.final) << c.what;
        EXPECT_LE(lookups, kMaxLinkSteps) << c.what;
    }
    // A plain macro being turned into a link cannot become its own target either.
    EXPECT_TRUE(CheckLinkChain(toText, text->guid, lookup).refused);
}

// --- Reminder -------------------------------------------------------------------------------------

TEST(EditorReminder, InMinutesSchedulesOnceFromNowAcrossMidnight) {
    test::FakeClock clock;
    // Starting ten minutes before midnight on the last day of the year, 15 minutes later lands
    // five minutes past midnight in the next year.
    clock.now = At(2024, 12, 31, 23, 50);
    test::FakeLocale locale;
    CTimerEvent event;
    event.kind = EventKind::Weekly;
    event.repeat = true;
    event.endYear = 2025;
    // The weekly, repeating event with an end year becomes a single run: kind Once, start and next
    // both at now plus the minutes, repeat off, no end date, and the given macro.
    ScheduleOnceIn(event, Guid(42), 15, clock, locale);
    EXPECT_EQ(event.kind, EventKind::Once);
    EXPECT_EQ(event.start, At(2025, 1, 1, 0, 5));
    EXPECT_EQ(event.next, event.start);
    EXPECT_FALSE(event.repeat);
    EXPECT_FALSE(event.HasEndDate());
    EXPECT_EQ(event.macro, Guid(42));
}

} // namespace
} // namespace kv
