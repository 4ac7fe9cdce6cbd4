// The walk over a sequence: order, waiting for finished reports, repetitions, nesting, links, delays
// and the ways a sequence ends, on a fake queue and clock.

#include "worker_fakes.h"

#include "macros/macro_test_support.h"

#include "macros/macro.h"
#include "shell/app_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh fake queue, clock and flags. Tests that need several independent runs
// build local ones instead.
class SequenceWalkTest : public ::testing::Test {
protected:
    // Runs the sequence from time 0 until the worker has nothing more to do.
    void Walk(SequenceNode menu, const WorkerTimings& timings = {}) {
        // The sequence is queued at time 0. The loop then runs until the fake finds nothing left
        // that could arrive and ends the thread.
        env.RunAt(0, std::move(menu), flags);
        env.RunLoop(flags, timings);
    }
    // Returns the first recorded run with this name. If none exists, it records a failure and
    // hands back the first run so the caller can go on.
    const FakeWorkerEnvironment::Run& RunNamed(const std::string& name) {
        for (const auto& run : env.runs) {
            if (run.name == name) {
                return run;
            }
        }
        ADD_FAILURE() << "no run of " << name;
        return env.runs.front();
    }

    FakeWorkerEnvironment env;
    WorkerFlags flags;
};

TEST_F(SequenceWalkTest, StepsRunInOrderAndWaitedKindsHoldTheNextStepUntilTheyReport) {
    // The fake reports a waited step finished 100 ms after handing it over. This fixes the times
    // below: text at 0, window and play at 100, program at 200, dial at 300, web at 400, volume at
    // 500.
    Walk(MenuNode(1, 1, false,
                  {StepNode(kKindPaste, 10, "text"), StepNode(kKindWndManipulation, 11, "window"),
                   StepNode(kKindPlay, 12, "play"), StepNode(kKindExecute, 13, "program"),
                   StepNode(kKindDial, 14, "dial"), StepNode(kKindBrowse, 15, "web"),
                   StepNode(kKindVolume, 16, "volume")}));

    ASSERT_THAT(RunNames(env), ElementsAre("text", "window", "play", "program", "dial", "web", "volume"));
    // Each waited step reports 100 ms after it was handed over; only then does the next one go.
    EXPECT_EQ(env.runs[1].at, 100u);
    EXPECT_EQ(env.runs[2].at, 100u); // the window macro is not waited for
    EXPECT_EQ(env.runs[3].at, 200u);
    EXPECT_EQ(env.runs[4].at, 300u);
    EXPECT_EQ(env.runs[5].at, 400u);
    EXPECT_EQ(env.runs[6].at, 500u);
    EXPECT_EQ(env.runs[0].guid, GuidOf(10));
    // The sequence ends at 500, when the volume step is handed over, so volume is not waited for
    // either.
    EXPECT_THAT(env.sequenceEnds, ElementsAre(500u));
    EXPECT_FALSE(flags.IsBusy());
}

TEST_F(SequenceWalkTest, ReplaceAndSmartAddMacrosAreSkipped) {
    Walk(MenuNode(1, 1, false,
                  {StepNode(kKindReplace, 10, "replace"), StepNode(kKindOpenFolder, 11, "folder"),
                   StepNode(kKindSmartAdd, 12, "smartadd"), StepNode(kKindReminder, 13, "reminder")}));
    // Replace and smart-add steps are never handed to the main window; the walk steps past them.
    EXPECT_THAT(RunNames(env), ElementsAre("folder", "reminder"));
}

TEST_F(SequenceWalkTest, PassesFollowTheRepeatCount) {
    struct Case {
        uint32_t repeatCount;
        size_t runs;
    };
    // Each pass runs both steps, so the run count is twice the repeat count. A count of 0 runs
    // nothing, yet the sequence still ends once.
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{3, 6}}) {
        SCOPED_TRACE(c.repeatCount);
        FakeWorkerEnvironment local;
        WorkerFlags localFlags;
        local.RunAt(0,
                    MenuNode(1, c.repeatCount, false,
                             {StepNode(kKindPaste, 10, "a"), StepNode(kKindShutdown, 11, "b")}),
                    localFlags);
        local.RunLoop(localFlags);
        ASSERT_EQ(local.runs.size(), c.runs);
        for (size_t i = 0; i < local.runs.size(); ++i) {
            EXPECT_EQ(local.runs[i].name, i % 2 == 0 ? "a" : "b");
        }
        EXPECT_EQ(local.sequenceEnds.size(), 1u);
    }
}

TEST_F(SequenceWalkTest, ForeverRepeatsUntilAnAbortEndsIt) {
    // Passes start every 100 ms, when the paste step reports. The abort at 1050 arrives while the
    // pass started at 1000 is still waiting for its report due at 1100.
    env.RequestAt(1050, kWorkerAbort);
    env.RequestAt(5000, kWorkerMainWindow, 7); // after the sequence: the worker still takes requests
    Walk(MenuNode(1, 0, true, {StepNode(kKindPaste, 10, "text")}));

    ASSERT_EQ(env.runs.size(), 11u); // every 100 ms from 0 to 1000; the abort comes during the last wait
    EXPECT_EQ(env.runs.back().at, 1000u);
    EXPECT_THAT(env.sequenceEnds, ElementsAre(1050u));
    // The abort flag stays set after the sequence ends, while busy is cleared.
    EXPECT_TRUE(flags.abort);
    EXPECT_FALSE(flags.busy);
    EXPECT_THAT(env.mainWindows, ElementsAre(7u));
}

TEST_F(SequenceWalkTest, ForeverWithoutAnythingToWaitForStaysAbortable) {
    struct Case {
        const char* what;
        std::vector<SequenceNode> steps;
    };
    const Case cases[] = {
        {"empty", {}},
        {"only skipped steps", {StepNode(kKindReplace, 10, "replace")}},
        {"unwaited step", {StepNode(kKindWndManipulation, 10, "window")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWorkerEnvironment local;
        WorkerFlags localFlags;
        // None of these cases gives the walk a report to wait for, so only this abort can end the
        // forever repetition.
        local.RequestAt(200, kWorkerAbort);
        local.RunAt(0, MenuNode(1, 0, true, c.steps), localFlags);
        local.RunLoop(localFlags);
        EXPECT_THAT(local.sequenceEnds, ElementsAre(200u));
        // Passes that wait for nothing pause between them, so the main window is not flooded.
        EXPECT_LE(local.runs.size(), 41u);
    }
}

TEST_F(SequenceWalkTest, NestedSequencesRepeatTheirOwnCountOnEveryOuterPass) {
    // The outer menu runs twice. Each time, the nested menu runs its own three passes of B, and
    // the nested menu with count 0 never runs.
    Walk(MenuNode(1, 2, false,
                  {StepNode(kKindPaste, 10, "A"), MenuNode(2, 3, false, {StepNode(kKindPaste, 20, "B")}),
                   MenuNode(3, 0, false, {StepNode(kKindPaste, 30, "never")}),
                   StepNode(kKindVolume, 11, "C")}));
    EXPECT_THAT(RunNames(env), ElementsAre("A", "B", "B", "B", "C", "A", "B", "B", "B", "C"));
    EXPECT_EQ(env.sequenceEnds.size(), 1u);
}

TEST_F(SequenceWalkTest, NestedSequenceRunsOnlyWhenItsFilterAdmitsTheForegroundWindow) {
    // Every foreground query returns the same window. The "notepad" filter admits it despite the
    // different case, so this filter match ignores case, unlike the delay titles below.
    env.foreground = [](uint64_t) { return ForegroundWindowInfo{5, "Untitled - Notepad"}; };
    SequenceNode admitted = MenuNode(2, 1, false, {StepNode(kKindVolume, 20, "admitted")});
    admitted.filterMode = kFilterOnlyListed;
    admitted.filterList = "notepad";
    SequenceNode refused = MenuNode(3, 1, false, {StepNode(kKindVolume, 30, "refused")});
    refused.filterMode = kFilterOnlyListed;
    refused.filterList = "Calculator";
    Walk(MenuNode(1, 1, false, {admitted, refused, StepNode(kKindVolume, 11, "after")}));
    EXPECT_THAT(RunNames(env), ElementsAre("admitted", "after"));
}

TEST_F(SequenceWalkTest, LinksRunTheirTargetAsItIsWhenReached) {
    env.links.push_back({GuidOf(50), StepNode(kKindPaste, 60, "target")});
    env.links.push_back({GuidOf(51), MenuNode(61, 2, false, {StepNode(kKindVolume, 62, "in linked menu")})});
    Walk(MenuNode(
        1, 1, false,
        {LinkNode(50), LinkNode(52) /* target deleted */, LinkNode(51), StepNode(kKindVolume, 11, "last")}));
    EXPECT_THAT(RunNames(env), ElementsAre("target", "in linked menu", "in linked menu", "last"));
    // The linked text macro is waited for like any other.
    EXPECT_EQ(RunNamed("in linked menu").at, 100u);
}

TEST_F(SequenceWalkTest, LinkBackIntoItsOwnSequenceEndsAtTheNestingLimit) {
    SequenceNode self = MenuNode(1, 1, false, {StepNode(kKindVolume, 10, "step"), LinkNode(50)});
    env.links.push_back({GuidOf(50), self});
    // The link at the end of each level re-enters the same sequence one level deeper. Every level
    // runs "step" once, so the run count equals the nesting limit, and a diagnostic follows when
    // the limit stops the descent.
    Walk(self);
    EXPECT_EQ(env.runs.size(), static_cast<size_t>(kMaxSequenceNesting));
    ASSERT_FALSE(env.diagnostics.empty());
    EXPECT_THAT(env.diagnostics.back(), HasSubstr("nested too deeply"));
    EXPECT_EQ(env.sequenceEnds.size(), 1u);
}

TEST(DelayDuration, SecondsAreClampedAndTruncatedToMilliseconds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        uint64_t ms;
    };
    for (const Case& c :
         {Case{0.0, 0}, Case{0.0015, 1}, Case{1.5, 1500}, Case{2.0, 2000}, Case{nan, 0}, Case{-1.0, 0},
          Case{-inf, 0}, Case{100000.0, 100000000}, Case{1e12, 100000000}, Case{inf, 100000000}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(DelayMilliseconds(c.seconds), c.ms);
    }
}

TEST_F(SequenceWalkTest, TimeDelayHoldsTheNextStepForItsDurationAndAtLeastOneMinimumWait) {
    struct Case {
        double seconds;
        uint64_t nextAt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A delay that rounds to zero still holds the next step until 5 ms. A delay of 0.25 s lets the
    // next step go at 251, and 2 s lets it go at 2001.
    for (const Case& c :
         {Case{0.0, 5}, Case{0.0015, 5}, Case{nan, 5}, Case{-3.0, 5}, Case{0.25, 251}, Case{2.0, 2001}}) {
        SCOPED_TRACE(c.seconds);
        FakeWorkerEnvironment local;
        WorkerFlags localFlags;
        local.RunAt(0, MenuNode(1, 1, false, {DelayNode(2, c.seconds), StepNode(kKindVolume, 10, "next")}),
                    localFlags);
        local.RunLoop(localFlags);
        ASSERT_EQ(local.runs.size(), 1u);
        EXPECT_EQ(local.runs[0].at, c.nextAt);
    }
}

TEST_F(SequenceWalkTest, HugeDelayEndsOnAbortWithoutRunningTheRest) {
    env.RequestAt(3000, kWorkerAbort);
    // The delay is capped rather than overflowing, and the abort at 3000 ends the sequence before
    // "next" is reached.
    Walk(MenuNode(1, 1, false, {DelayNode(2, 1e300), StepNode(kKindVolume, 10, "next")}));
    EXPECT_TRUE(env.runs.empty());
    EXPECT_THAT(env.sequenceEnds, ElementsAre(3000u));
}

TEST(DelayTitles, AnyFragmentFoundCaseSensitively) {
    struct Case {
        const char* fragments;
        const char* title;
        bool match;
    };
    // The fragments are split at ';', and any one found in the title is a match. "foo" matches
    // "food", while "Bar" does not match "bar". An empty fragment matches any title, as the one
    // after the trailing ';' in "x;" shows.
    for (const Case& c : {Case{"foo;bar", "my bar window", true}, Case{"foo;bar", "food", true},
                          Case{"foo;bar", "Bar", false}, Case{"Notepad;Word", "notepad", false},
                          Case{"Notepad;Word", "Word - doc", true}, Case{"", "anything", true},
                          Case{"x;", "anything", true}, Case{"long fragment", "long", false}}) {
        SCOPED_TRACE(std::string(c.fragments) + " / " + c.title);
        EXPECT_EQ(DelayTitleMatches(c.fragments, c.title), c.match);
    }
}

TEST_F(SequenceWalkTest, WindowDelayWaitsForAMatchingForegroundTitleAndAdoptsThatWindow) {
    // There is no foreground window before 100 ms. Until 400 ms the title only differs in case.
    // From 400 ms a matching title appears, with window 77.
    env.foreground = [](uint64_t now) -> std::optional<ForegroundWindowInfo> {
        if (now < 100) {
            return std::nullopt;
        }
        if (now < 400) {
            return ForegroundWindowInfo{3, "Bar in the wrong case"};
        }
        return ForegroundWindowInfo{77, "a bar window"};
    };
    Walk(MenuNode(1, 1, false, {WindowDelayNode(2, "foo;bar"), StepNode(kKindVolume, 10, "next")}));
    ASSERT_EQ(env.runs.size(), 1u);
    // The walk checks the title periodically, so the next step follows the match within 10 ms. The
    // matching window is the one the walk adopts.
    EXPECT_GE(env.runs[0].at, 400u);
    EXPECT_LE(env.runs[0].at, 410u);
    EXPECT_THAT(env.adopted, ElementsAre(77u));
}

TEST_F(SequenceWalkTest, WindowDelayHasNoTimeLimitButEndsOnAbortOrQuit) {
    env.foreground = [](uint64_t) { return ForegroundWindowInfo{3, "something else"}; };
    env.RequestAt(600000, kWorkerAbort);
    Walk(MenuNode(1, 1, false, {WindowDelayNode(2, "foo;bar"), StepNode(kKindVolume, 10, "next")}));
    EXPECT_TRUE(env.runs.empty());
    EXPECT_THAT(env.sequenceEnds, ElementsAre(600000u));

    FakeWorkerEnvironment quitting;
    WorkerFlags quittingFlags;
    quitting.foreground = env.foreground;
    // Quitting ends the thread at 700 while the window delay still waits. The clock stops there,
    // and the request queued for 800 is never read.
    quitting.QuitAt(700);
    quitting.RequestAt(800, kWorkerMainWindow, 9); // never taken: the thread has ended
    quitting.RunAt(0, MenuNode(1, 1, false, {WindowDelayNode(2, "foo")}), quittingFlags);
    quitting.RunLoop(quittingFlags);
    EXPECT_EQ(quitting.now, 700u);
    EXPECT_TRUE(quitting.mainWindows.empty());
    EXPECT_FALSE(quittingFlags.busy);
}

TEST_F(SequenceWalkTest, AbortWhileWaitingForAReportEndsTheWholeSequence) {
    // With no automatic reports, the text step waits until the abort at 500. The abort then ends
    // the nested passes, the outer passes and "after".
    env.finishAfterMs.reset();
    env.RequestAt(500, kWorkerAbort);
    Walk(MenuNode(
        1, 3, false,
        {MenuNode(2, 2, false, {StepNode(kKindPaste, 10, "text")}), StepNode(kKindVolume, 11, "after")}));
    EXPECT_THAT(RunNames(env), ElementsAre("text"));
    EXPECT_THAT(env.sequenceEnds, ElementsAre(500u));
}

TEST_F(SequenceWalkTest, OnlyTheStepsOwnReportEndsItsWait) {
    env.finishAfterMs.reset();
    // Reports are matched by token, so these two, with tokens that no step of the walk holds, do
    // not end the wait.
    env.RequestAt(50, kWorkerMacroFinished, 0);   // a report of a run outside the sequence
    env.RequestAt(60, kWorkerMacroFinished, 999); // a report of an earlier, abandoned step
    env.RequestAt(300, kWorkerMacroFinished, 1);  // the first step's token
    Walk(MenuNode(1, 1, false, {StepNode(kKindPaste, 10, "text"), StepNode(kKindVolume, 11, "after")}));
    ASSERT_EQ(env.runs.size(), 2u);
    EXPECT_EQ(env.runs[0].token, 1u);
    EXPECT_EQ(env.runs[1].at, 300u);
}

TEST_F(SequenceWalkTest, MissingReportIsNotedPeriodicallyWhileTheWaitGoesOn) {
    env.finishAfterMs = 2500;
    WorkerTimings timings;
    timings.finishWatchdogMs = 1000;
    // The report comes at 2500 ms. With the watchdog at 1000 ms, a diagnostic naming the step is
    // written at 1000 and 2000, and the wait goes on until the report arrives.
    Walk(
        MenuNode(1, 1, false, {StepNode(kKindPlay, 10, "slow playback"), StepNode(kKindVolume, 11, "after")}),
        timings);
    ASSERT_EQ(env.diagnostics.size(), 2u); // at 1000 and 2000 ms
    EXPECT_THAT(env.diagnostics[0], HasSubstr("slow playback"));
    ASSERT_EQ(env.runs.size(), 2u);
    EXPECT_EQ(env.runs[1].at, 2500u);
}

TEST_F(SequenceWalkTest, StepThatCannotBeHandedOverIsNotWaitedFor) {
    env.hasMainWindow = false;
    // With no main window, each hand-over fails and is not recorded. Each step writes a diagnostic
    // and is not waited for, so the sequence ends at time 0.
    Walk(MenuNode(1, 1, false, {StepNode(kKindPaste, 10, "text"), StepNode(kKindPaste, 11, "text2")}));
    EXPECT_EQ(env.diagnostics.size(), 2u);
    EXPECT_THAT(env.sequenceEnds, ElementsAre(0u));
}

TEST_F(SequenceWalkTest, SequencePostedWhileOneRunsIsDroppedAndTheRunningOneGoesOn) {
    // This sequence arrives at 150 while the first one waits for its report, so it is dropped.
    env.RunAt(150, MenuNode(9, 1, false, {StepNode(kKindVolume, 90, "other")}), flags);
    env.RequestAt(160, kWorkerMainWindow, 4);
    Walk(MenuNode(1, 1, false, {StepNode(kKindPaste, 10, "first"), StepNode(kKindPaste, 11, "second")}));
    EXPECT_THAT(RunNames(env), ElementsAre("first", "second"));
    EXPECT_THAT(env.mainWindows, ElementsAre(4u)); // requests during a sequence are still taken
    // Both RunAt calls raised the queued count. Taking the first sequence and dropping the second
    // bring it back to 0.
    EXPECT_EQ(flags.queued.load(), 0);
    EXPECT_EQ(env.sequenceEnds.size(), 1u);
}

TEST_F(SequenceWalkTest, NewSequenceClearsAnEarlierAbort) {
    // The abort is read at 0, before any sequence runs. The sequence taken at 10 clears it and
    // runs normally.
    env.RequestAt(0, kWorkerAbort);
    env.RunAt(10, MenuNode(1, 1, false, {StepNode(kKindVolume, 10, "runs")}), flags);
    env.RunLoop(flags);
    EXPECT_THAT(RunNames(env), ElementsAre("runs"));
    EXPECT_FALSE(flags.abort);
}

} // namespace
} // namespace kv::test
