// The scheduler over the real macro model: macros found in the process's roots, reminders by kind, the
// window-title filter, runs through the model's runner, reminder descriptions, and older event records
// that refer to a macro object of the same archive.

#include "scheduler/macro_model.h"
#include "scheduler/scheduler_tick.h"

#include "macros/macro.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/menu_macro.h"

#include "framework/archive.h"

#include "scheduler_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

using test::At;

// Foreground window whose title each test sets; nullopt stands for no title at all.
class Foreground final : public IForegroundWindow {
public:
    std::optional<std::string> title;
    std::optional<std::string> Title() override { return title; }
};

// Records the guid of each macro it is asked to run, in call order, instead of running it.
class Runner final : public IMacroRunner {
public:
    std::vector<MacroGuid> ran;
    void Run(CMacro& macro) override { ran.push_back(macro.guid); }
};

// Installs a small macro tree into the process-wide macro state: a local root with reminder 1,
// paste 2 limited to listed windows, and folder 3 holding paste 4, plus a server root with paste
// 5.
class SchedulerOverMacros : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMacroClasses();
        ConnectSchedulerToMacroModel();
        MacroProcessState& state = MacroState();
        // MacroState is process-wide and will point at this fixture's members, which die with the
        // test, so the previous roots, foreground and runner are saved here and put back in
        // TearDown.
        saved_ = {state.roots, state.foreground, state.runner};
        auto reminder = std::make_unique<CReminderMacro>();
        reminder->guid = test::Guid(1);
        auto text = std::make_unique<CPasteMacro>();
        text->guid = test::Guid(2);
        text->filterMode = kFilterOnlyListed;
        text->filterList = "Notepad";
        auto folder = std::make_unique<CMenuMacro>();
        folder->guid = test::Guid(3);
        auto inner = std::make_unique<CPasteMacro>();
        inner->guid = test::Guid(4);
        // Paste 4 sits one level down, so finding it needs a search into folders.
        folder->AddChild(std::move(inner));
        local_.AddChild(std::move(reminder));
        local_.AddChild(std::move(text));
        local_.AddChild(std::move(folder));
        auto server = std::make_unique<CPasteMacro>();
        server->guid = test::Guid(5);
        server_.AddChild(std::move(server));
        state.roots = {&local_, &server_};
        state.foreground = &foreground_;
        state.runner = &runner_;
        // The title contains "Notepad", so paste 2's listed-only filter lets it run unless a test
        // changes the title.
        foreground_.title = "Untitled - Notepad";
    }
    void TearDown() override {
        MacroProcessState& state = MacroState();
        state.roots = saved_.roots;
        state.foreground = saved_.foreground;
        state.runner = saved_.runner;
        // Also clears the macro-object guid reader, so none stays set after the fixture.
        SetMacroObjectGuidReader(nullptr);
    }

    struct Saved {
        std::vector<CRootMacro*> roots;
        IForegroundWindow* foreground = nullptr;
        IMacroRunner* runner = nullptr;
    } saved_;
    CRootMacro local_;
    CRootMacro server_;
    Foreground foreground_;
    Runner runner_;
    MacroTreeFinder finder_;
};

// Reminder status follows the macro's class: 1 is a reminder, 4 is not; lookups search nested
// folders and every root, and an unknown or empty guid yields null.
TEST_F(SchedulerOverMacros, FindsMacrosInEveryRootAndTellsRemindersApart) {
    IScheduledMacro* found = finder_.FindMacro(test::Guid(1));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsReminder());
    found = finder_.FindMacro(test::Guid(4));
    ASSERT_NE(found, nullptr) << "inside a folder";
    EXPECT_FALSE(found->IsReminder());
    EXPECT_NE(finder_.FindMacro(test::Guid(5)), nullptr) << "in a server root";
    EXPECT_EQ(finder_.FindMacro(test::Guid(6)), nullptr);
    EXPECT_EQ(finder_.FindMacro(MacroGuid{}), nullptr);
}

TEST_F(SchedulerOverMacros, FiringRespectsTheWindowTitleFilter) {
    // Paste 2 fires under Notepad, under Calculator and with no title; only the first passes the
    // filter, so a missing title counts as not listed.
    CTimerEvent e(test::Guid(2));
    e.Fire(finder_);
    foreground_.title = "Calculator";
    e.Fire(finder_);
    foreground_.title.reset();
    e.Fire(finder_);
    EXPECT_EQ(runner_.ran, (std::vector<MacroGuid>{test::Guid(2)}));
    // An event whose macro cannot be found runs nothing and does not fail.
    CTimerEvent(test::Guid(9)).Fire(finder_); // not found: nothing
    EXPECT_EQ(runner_.ran.size(), 1u);
}

TEST_F(SchedulerOverMacros, AMissedMinuteRunsOnlyTheReminderMacro) {
    test::FakeLocale locale;
    EventLists lists;
    SchedulerTick tick(lists, finder_, locale);
    // Two daily events at 10:00 from 2024-01-01, one for reminder 1 and one for paste 4.
    for (uint32_t n : {1u, 4u}) {
        CTimerEvent e(test::Guid(n));
        e.kind = EventKind::EveryNDays;
        e.everyNDays = 1;
        e.start = At(2024, 1, 1, 10, 0);
        lists.Add(EventStorage::Local, e);
    }
    // The tick at 09:59 fires nothing; the one at 10:03 passes 10:00 without landing on it, and
    // only the reminder's event runs for that missed minute.
    tick.Tick(At(2024, 5, 1, 9, 59), false);
    tick.Tick(At(2024, 5, 1, 10, 3), false);
    EXPECT_EQ(runner_.ran, (std::vector<MacroGuid>{test::Guid(1)}));
    // A tick exactly at 10:00 the next day runs both, in the order their events were added.
    tick.Tick(At(2024, 5, 2, 10, 0), false);
    EXPECT_EQ(runner_.ran, (std::vector<MacroGuid>{test::Guid(1), test::Guid(1), test::Guid(4)}));

    // After the macro is deleted, the orphan purge removes its event.
    local_.children.pop_back();
    // The purge reports one removed event and keeps the reminder's.
    EXPECT_EQ(lists.PurgeOrphans(finder_, false), 1u);
    ASSERT_EQ(lists.List(EventStorage::Local).size(), 1u);
    EXPECT_EQ(lists.List(EventStorage::Local)[0].macro, test::Guid(1));
}

TEST_F(SchedulerOverMacros, RemindersDescribeTheirFirstLocalEvent) {
    test::RcStrings strings(test::SchedulerRcText());
    test::FakeLocale locale;
    EventLists lists;
    LocalEventDescriptions descriptions(lists, strings, locale);
    // With no events, a reminder has no description.
    EXPECT_FALSE(descriptions.FirstEventDescription(test::Guid(1)).has_value());
    CTimerEvent other(test::Guid(2));
    other.kind = EventKind::Pattern;
    other.pattern = "0 8 * *";
    CTimerEvent first(test::Guid(1));
    first.kind = EventKind::Once;
    first.start = At(2024, 3, 15, 9, 5);
    CTimerEvent second = first;
    second.start.hour = 11;
    // The Personal copy at 11:05 is added first but does not count; in the Local list macro 2's
    // event is passed over and the first event for macro 1 is the 09:05 one.
    lists.Add(EventStorage::Personal, second);
    lists.Add(EventStorage::Local, other);
    lists.Add(EventStorage::Local, first);
    lists.Add(EventStorage::Local, second);
    EXPECT_EQ(descriptions.FirstEventDescription(test::Guid(1)), "At 09:05 on Friday, 15 March 2024");
}

// An older record names its macro by a reference to the macro object written before it in the archive.
TEST_F(SchedulerOverMacros, OlderRecordsTakeTheGuidOfTheMacroTheyReferTo) {
    // An archive built by hand: a real macro object first, then an event list in the older layout
    // appended byte by byte.
    std::vector<uint8_t> bytes;
    {
        CArchive out(&bytes);
        CReminderMacro macro;
        macro.guid = test::Guid(77);
        macro.name = "Stand up";
        out.WriteObject(&macro); // class 1, object 2
        ASSERT_TRUE(out.Ok());
    }
    // Appends the low 32 bits of v little-endian, so -1 becomes four 0xFF bytes.
    auto dword = [&](int64_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
    };
    // Appends a 16-bit value little-endian.
    auto word = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    // The leading dword of one matches the single event the read must return; then 0xFFFF, a word
    // of 1 and the name length 11 introduce the CTimerEvent class by name.
    dword(1);
    word(0xFFFF);
    word(1);
    word(11);
    for (char c : std::string("CTimerEvent")) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    word(2); // the macro object
    // 7 and 45 come back as the start's hour and minute in the assertions below.
    for (int v : {7, 45, -1, -1, -1, 0}) {
        dword(v);
    }

    CArchive in(bytes);
    // The macro is read first, so object 2 exists when the event record refers back to it.
    ObjectRead macro = in.ReadObject(nullptr, BackReference::Refuse);
    ASSERT_NE(macro.get(), nullptr) << ArchiveErrorName(in.Error());
    TimerEventArray events;
    // The start's date comes out as the CalendarDate passed here, 2024-06-10.
    ASSERT_TRUE(ReadEventList(in, events, CalendarDate{2024, 6, 10})) << ArchiveErrorName(in.Error());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].macro, test::Guid(77));
    EXPECT_EQ(events[0].kind, EventKind::EveryNDays);
    EXPECT_EQ(events[0].start, At(2024, 6, 10, 7, 45));
    // A null object maps to the empty guid.
    EXPECT_EQ(GuidOfMacroObject(nullptr), MacroGuid{});
}

} // namespace
} // namespace kv
