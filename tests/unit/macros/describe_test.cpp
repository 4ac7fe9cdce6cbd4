// DescribeAction of every kind: which string is used with which inserts, and the texts built around them.

#include "macro_test_support.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include "kv_macros_rc_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kv::test {
namespace {

// One parameter of DescribeTest: a label for test names, a factory that builds a fresh macro for
// each run, and the exact text DescribeAction must return under the echo strings.
struct DescribeCase {
    const char* label;
    std::function<std::unique_ptr<CMacro>()> make;
    const char* expected;
};

// Prints only the label, so a failing parameter is reported by name rather than as the raw bytes
// gtest would show.
void PrintTo(const DescribeCase& c, std::ostream* os) {
    *os << c.label;
}

// Deriving from MacroStateTest gives every case the echo strings and a reset process-wide macro
// state.
class DescribeTest : public MacroStateTest, public ::testing::WithParamInterface<DescribeCase> {};

// The setup function is copied into the returned lambda, so it stays valid after Make returns. T
// must be written out at each call, because a lambda argument can't deduce
// std::function<void(T&)>.
template <class T> std::function<std::unique_ptr<CMacro>()> Make(std::function<void(T&)> setup) {
    return [setup] {
        auto macro = std::make_unique<T>();
        setup(*macro);
        return macro;
    };
}

TEST_P(DescribeTest, Describes) {
    // These ids get real texts because DescribeAction places them inside other strings. Every
    // other id echoes as <id:%1|%2|%3|%4>, so each expected value shows which string a kind picked
    // and which inserts filled it.
    strings.texts[10139] = "Shut down/Restart/Log off";
    strings.texts[10198] = " (forced)";
    strings.texts[10176] = "no delay";
    strings.texts[10179] = "min";
    strings.texts[10180] = "switch";
    strings.texts[10197] = "new";
    EXPECT_EQ(GetParam().make()->DescribeAction(), GetParam().expected);
}

// Unfilled inserts echo as nothing between the bars, so "<10159:|||>" is the fallback string with
// no inserts. The plain and menu kinds use it, as do the out-of-range and target-less cases below.
const DescribeCase kCases[] = {
    {"plain", Make<CMacro>([](CMacro&) {}), "<10159:|||>"},
    {"menu", Make<CMenuMacro>([](CMenuMacro&) {}), "<10159:|||>"},
    {"text", Make<CPasteMacro>([](CPasteMacro& m) { m.text = "Dear Sir"; }), "<10174:Dear Sir|||>"},
    {"long text is cut at 100",
     Make<CPasteMacro>([](CPasteMacro& m) { m.text = std::string(100, 'a') + "bcd"; }),
     "<10174:"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..|"
     "||>"},
    {"replace", Make<CReplaceMacro>([](CReplaceMacro& m) {
         // The abbreviation fills %1 and the replacement text fills %2.
         m.abbreviation = "btw";
         m.text = "by the way";
     }),
     "<10193:btw|by the way||>"},
    {"play 1:1", Make<CPlayMacro>([](CPlayMacro&) {}), "<10175:1:1|||>"},
    {"play without delays, repeated", Make<CPlayMacro>([](CPlayMacro& m) {
         // speedNum 0 puts the "no delay" text from 10176 into %1. The repeat count of 3 nests a
         // 10177 string carrying the count into %2.
         m.speedNum = 0;
         m.repeatCount = 3;
     }),
     "<10175:no delay|<10177:3|||>||>"},
    {"play slower", Make<CPlayMacro>([](CPlayMacro& m) {
         // speedNum 5 over speedDen 2 prints as 1/2.5x, while the next case, speedDen 4 with the
         // default speedNum, prints as 4x.
         m.speedNum = 5;
         m.speedDen = 2;
     }),
     "<10175:1/2.5x|||>"},
    {"play faster", Make<CPlayMacro>([](CPlayMacro& m) { m.speedDen = 4; }), "<10175:4x|||>"},
    {"program with quotes and options", Make<CExecuteMacro>([](CExecuteMacro& m) {
         // The spaces around the command are trimmed and the quoted path is cut to its file name,
         // giving "ed.exe -n". The two flags append "(min, switch)", built from 10179 and 10180,
         // after the described string.
         m.command = "  \"C:\\Program Files\\Ed\\ed.exe\" -n  ";
         m.minimized = 1;
         m.activateRunning = 1;
     }),
     "<10178:ed.exe -n|||> (min, switch)"},
    {"program activate only", Make<CExecuteMacro>([](CExecuteMacro& m) {
         // Only the activate flag is set, so only "(switch)" is appended.
         m.command = "notepad";
         m.activateRunning = 1;
     }),
     "<10178:notepad|||> (switch)"},
    {"window close", Make<CWndManipulationMacro>([](CWndManipulationMacro& m) { m.operation = 1; }),
     "<10181:|||>"},
    {"window screen saver", Make<CWndManipulationMacro>([](CWndManipulationMacro& m) { m.operation = 7; }),
     "<10187:|||>"},
    {"window activate", Make<CWndManipulationMacro>([](CWndManipulationMacro& m) {
         // In each window case shown, the string id is 10180 plus the operation: 1 gives 10181, 6
         // gives 10186, 7 gives 10187 and 8 gives 10188. Operation 9 falls back to 10159.
         m.operation = 6;
         m.titleText = "Mail";
     }),
     "<10186:Mail|||>"},
    {"window move", Make<CWndManipulationMacro>([](CWndManipulationMacro& m) {
         // The rectangle fills all four inserts in order, and the negative left prints with its
         // minus sign.
         m.operation = 8;
         m.left = -5;
         m.top = 10;
         m.right = 800;
         m.bottom = 600;
     }),
     "<10188:-5|10|800|600>"},
    {"window unknown operation",
     Make<CWndManipulationMacro>([](CWndManipulationMacro& m) { m.operation = 9; }), "<10159:|||>"},
    {"folder", Make<COpenFolderMacro>([](COpenFolderMacro& m) { m.path = "C:\\Temp"; }),
     "<10173:C:\\Temp|||>"},
    {"volume mute", Make<CVolumeMacro>([](CVolumeMacro& m) { m.volumeCommand = 0x80000; }), "<10162:|||>"},
    {"volume absolute", Make<CVolumeMacro>([](CVolumeMacro& m) { m.volumeCommand = 200; }), "<10163:200|||>"},
    {"volume up", Make<CVolumeMacro>([](CVolumeMacro& m) { m.volumeCommand = 0x50000 | 10; }),
     "<10164:10|%||>"},
    {"volume down", Make<CVolumeMacro>([](CVolumeMacro& m) { m.volumeCommand = 0x30000 | 16; }),
     "<10165:16|||>"},
    {"dial", Make<CDialMacro>([](CDialMacro& m) { m.connection = "Office"; }), "<10194:Office|||>"},
    {"hang up", Make<CDialMacro>([](CDialMacro& m) {
         // The same connection with hangUp set moves from 10194 to 10195.
         m.connection = "Office";
         m.hangUp = 1;
     }),
     "<10195:Office|||>"},
    {"browse", Make<CBrowseMacro>([](CBrowseMacro& m) { m.url = "http://x"; }), "<10196:http://x|||>"},
    {"browse new window", Make<CBrowseMacro>([](CBrowseMacro& m) {
         // newWindow puts the 10197 text "new" into %2.
         m.url = "http://x";
         m.newWindow = 1;
     }),
     "<10196:http://x|new||>"},
    {"shutdown forced", Make<CShutdownMacro>([](CShutdownMacro& m) {
         // Operation 2 picks the third slash-separated part of 10139, and force appends 10198 to
         // it. The next case, operation 3, lies past the three parts and falls back to 10159.
         m.operation = 2;
         m.force = 1;
     }),
     "Log off (forced)"},
    {"shutdown past the list", Make<CShutdownMacro>([](CShutdownMacro& m) { m.operation = 3; }),
     "<10159:|||>"},
    {"CD stop", Make<CCDPlayerMacro>([](CCDPlayerMacro& m) { m.operation = 2; }), "<10203:|||>"},
    {"CD rewind", Make<CCDPlayerMacro>([](CCDPlayerMacro& m) { m.operation = 7; }), "<10206:|||>"},
    {"CD unknown", Make<CCDPlayerMacro>([](CCDPlayerMacro& m) { m.operation = 8; }), "<10159:|||>"},
    {"player stop", Make<CWinampMacro>([](CWinampMacro& m) { m.operation = 2; }), "<10170:|||>"},
    {"player previous", Make<CWinampMacro>([](CWinampMacro& m) { m.operation = 3; }), "<10168:|||>"},
    {"reminder without event", Make<CReminderMacro>([](CReminderMacro& m) { m.message = "Call"; }),
     "<10208:Call|||>"},
    {"smart add", Make<CSmartAddMacro>([](CSmartAddMacro& m) { m.targetFolder = "Inbox\\New"; }),
     "<10209:Inbox\\New|||>"},
    {"delay seconds", Make<CDelayMacro>([](CDelayMacro& m) { m.seconds = 2.5; }), "<10160:2.5|||>"},
    {"delay window", Make<CDelayMacro>([](CDelayMacro& m) {
         // Waiting for a window switches from the seconds string 10160 to 10161, with the titles
         // passed through as written.
         m.waitForWindow = 1;
         m.windowTitles = "Save;Open";
     }),
     "<10161:Save;Open|||>"},
    {"link without target", Make<CLinkMacro>([](CLinkMacro&) {}), "<10159:|||>"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DescribeTest, ::testing::ValuesIn(kCases));

TEST_F(MacroStateTest, ReminderNamesItsFirstEventAndFolderItsShellName) {
    struct Events : IReminderEvents {
        MacroGuid macro;
        std::optional<std::string> FirstEventDescription(const MacroGuid& id) override {
            // Answers only for the configured guid, so a reminder with any other guid gets no
            // event text.
            return id == macro ? std::optional<std::string>("daily at 9:00") : std::nullopt;
        }
    } events;
    events.macro = GuidOf(7);
    // Installed in the process-wide state, which MacroStateTest restores in TearDown.
    MacroState().reminders = &events;
    CReminderMacro reminder;
    reminder.message = "Stand-up";
    EXPECT_EQ(reminder.DescribeAction(), "<10208:Stand-up|||>");
    // With a matching guid, 10207 takes the event text as %1 and the message as %2.
    reminder.guid = GuidOf(7);
    EXPECT_EQ(reminder.DescribeAction(), "<10207:daily at 9:00|Stand-up||>");

    struct Shell : IShellLocations {
        std::vector<uint8_t> SpecialFolderItemList(int) override { return {}; }
        std::string ItemListDisplayName(std::span<const uint8_t> list) override {
            return "items of " + std::to_string(list.size());
        }
    } shell;
    MacroState().shell = &shell;
    COpenFolderMacro folder;
    // With no path, the folder is described by the shell's display name for its item list. The
    // stub answers with the list size, so four bytes give "items of 4".
    folder.itemList = {2, 0, 0, 0};
    EXPECT_EQ(folder.DescribeAction(), "<10173:items of 4|||>");
}

// The shipped string table holds every string the macro model loads.
TEST(MacroStringTableTest, HoldsEveryStringTheModelUses) {
    const std::string rc = kMacrosRcText;
    std::set<uint32_t> ids;
    // Examines each line after a newline and takes any line whose first non-blank character is a
    // digit as a table entry, with its leading number as the id. The text's first line is never
    // examined, because the scan starts at the first newline.
    for (size_t pos = rc.find('\n'); pos != std::string::npos; pos = rc.find('\n', pos + 1)) {
        size_t i = rc.find_first_not_of(" \t", pos + 1);
        if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(rc[i]))) {
            continue;
        }
        const uint32_t id = static_cast<uint32_t>(std::stoul(rc.substr(i)));
        // insert returns false for an id already seen, which catches ids defined twice.
        EXPECT_TRUE(ids.insert(id).second) << "twice: " << id;
    }
    // Ids the model loads. The loops below add the ranges for the player, window and CD operation
    // strings.
    std::vector<uint32_t> used = {10001, 10002, 10008, 10139, 10159, 10160, 10161, 10162, 10163, 10164,
                                  10165, 10173, 10174, 10175, 10176, 10177, 10178, 10179, 10180, 10193,
                                  10194, 10195, 10196, 10197, 10198, 10207, 10208, 10209, 10250};
    for (uint32_t id = 10166; id <= 10172; ++id) {
        used.push_back(id);
    }
    for (uint32_t id = 10181; id <= 10188; ++id) {
        used.push_back(id);
    }
    for (uint32_t id = 10199; id <= 10206; ++id) {
        used.push_back(id);
    }
    for (uint32_t id : used) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
}

} // namespace
} // namespace kv::test
