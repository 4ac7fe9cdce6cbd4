// The plan of a playback pass: delays scaled by the speed in wide arithmetic, which records are played
// in which mode, the end tags that mark the last key and mouse event of a pass or segment, the move
// before a first click, and where mouse points land on the present screen.

#include "actions/playback/playback_schedule.h"

#include "hooklib/injection_tags.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// These are the two injection tags a planned step carries here: the end tag on the last key or
// mouse event, the ordinary tag on the rest.
constexpr uint32_t kEnd = kvhook::kInjectTagEnd;
constexpr uint32_t kOrd = kvhook::kInjectTagOrdinary;

// Key records carry scan 0x1E in bits 8 to 15 of paramL, with the key below it, and paramH 1, not
// extended.
EventMsg Key(uint32_t message, uint32_t vk, uint32_t time) {
    return {message, 0x1E00 | vk, 1, time, 0};
}
// Mouse records keep x in paramL, y in the low 16 bits of paramH and `high` in the top 16, where
// the wheel amount goes.
EventMsg Mouse(uint32_t message, uint32_t x, uint32_t y, uint32_t time, uint32_t high = 0) {
    return {message, x, high << 16 | y, time, 0};
}
// Pseudo records store two signed values as their 32-bit patterns.
EventMsg Pseudo(uint32_t message, int32_t a, int32_t b, uint32_t time) {
    return {message, static_cast<uint32_t>(a), static_cast<uint32_t>(b), time, 0};
}

std::vector<int64_t> Delays(const std::vector<PlayStep>& steps) {
    std::vector<int64_t> delays;
    for (const PlayStep& step : steps) {
        delays.push_back(step.delayMs);
    }
    return delays;
}

// Each delay is the time since the previous record, and the first is 0. So 1100 − 1000 = 100 and
// 1350 − 1100 = 250, 1200 after 1350 goes backwards and gives 0, and 0xFFFFFFFF − 1200 hits the
// cap. The numerator multiplies before the division, so 1/3 gives 33 and 83, and
// 0xFFFFFFFF/0xFFFFFFFF gives 100 and 250 back.
TEST(PlaybackScheduleTest, DelaysFollowTheSpeedInWideArithmetic) {
    const EventArray records = {Key(0x100, 0x41, 1000), Key(0x101, 0x41, 1100), Key(0x100, 0x42, 1350),
                                Key(0x101, 0x42, 1200), Key(0x100, 0x43, 0xFFFFFFFF)};
    struct Case {
        const char* name;
        PlaybackSpeed speed;
        std::vector<int64_t> delays;
    };
    const int64_t cap = kMaxPlaybackDelayMs;
    const Case cases[] = {
        {"1:1 as recorded, backwards as 0, the huge gap capped", {1, 1}, {0, 100, 250, 0, cap}},
        {"2/1 doubles", {2, 1}, {0, 200, 500, 0, cap}},
        {"1/2 halves", {1, 2}, {0, 50, 125, 0, cap}},
        {"0/1 plays without delays", {0, 1}, {0, 0, 0, 0, 0}},
        {"a zero denominator is 0/1", {7, 0}, {0, 0, 0, 0, 0}},
        {"a huge numerator does not wrap", {0xFFFFFFFF, 1}, {0, cap, cap, 0, cap}},
        {"huge numerator and denominator cancel", {0xFFFFFFFF, 0xFFFFFFFF}, {0, 100, 250, 0, cap}},
        {"integer division", {1, 3}, {0, 33, 83, 0, cap}},
    };
    for (const Case& c : cases) {
        PlaybackSettings settings;
        settings.speed = c.speed;
        EXPECT_EQ(Delays(PlanPlaybackPass(records, settings)), c.delays) << c.name;
    }
    // A product beyond 64 bits is capped, not wrapped to a small or negative value.
    EXPECT_EQ(ScaledDelay(0, 0xFFFFFFFF, {0xFFFFFFFF, 1}), kMaxPlaybackDelayMs);
    EXPECT_EQ(ScaledDelay(0, 0xFFFFFFFF, {0xFFFFFFFF, 0xFFFFFFFF}), kMaxPlaybackDelayMs);
    // From 0x7FFFFFFF to 0x80000010 is 0x11 ms: times on both sides of 2^31 subtract without a
    // sign change.
    EXPECT_EQ(ScaledDelay(0x7FFFFFFF, 0x80000010, {1, 1}), 0x11);
}

// Default settings skip mouse records, so the system key-up at index 4 is the last key played and
// takes the end tag.
TEST(PlaybackScheduleTest, KeysAreTaggedAndTheLastOneCarriesTheEndTag) {
    const EventArray records = {Pseudo(kRecPointerAtStart, 5, 6, 0),
                                Pseudo(kRecScreenSize, 1024, 768, 0),
                                Pseudo(kRecWindowContext, 10, 20, 0),
                                Key(0x104, 0x41, 10),
                                EventMsg{0x105, 0x3800 | 0x12, 0x38 | 0x8000, 20, 0},
                                Mouse(0x201, 1, 2, 30)};
    const std::vector<PlayStep> steps = PlanPlaybackPass(records, PlaybackSettings{});
    ASSERT_EQ(steps.size(), records.size());
    for (int i : {0, 1, 2, 5}) {
        EXPECT_EQ(steps[i].action, PlayAction::Skip) << "without mouse, record " << i;
    }
    EXPECT_EQ(steps[3].action, PlayAction::Key);
    EXPECT_EQ(steps[3].key, (KeyStroke{0x41, 0x1E, false, false}));
    EXPECT_EQ(steps[3].tag, kOrd);
    // paramL 0x3812 gives key 0x12 and scan 0x38, and the 0x8000 in paramH comes out as extended.
    EXPECT_EQ(steps[4].key, (KeyStroke{0x12, 0x38, true, true})) << "system key-up, extended";
    EXPECT_EQ(steps[4].tag, kEnd);
    EXPECT_TRUE(steps[4].endsKeys);
    EXPECT_FALSE(steps[5].endsMouse) << "mouse records are not played without mouse";

    EXPECT_TRUE(PlanPlaybackPass({}, PlaybackSettings{}).empty());
}

// Settings here are {speed, mouse on, mode}. The window context plays in modes 1 and 2, screen
// size only in 3 and pointer-at-start only in 4; none of them plays in 0 or 9. The mouse record
// plays in every mode.
TEST(PlaybackScheduleTest, PseudoRecordsAreUsedOnlyByTheirModes) {
    const EventArray records = {Pseudo(kRecPointerAtStart, 5, 6, 0), Pseudo(kRecScreenSize, 1024, 768, 0),
                                Pseudo(kRecWindowContext, 10, 20, 0), Mouse(0x200, 7, 8, 5)};
    struct Case {
        uint32_t mode;
        PlayAction pointer, screen, window;
    };
    const Case cases[] = {
        {0, PlayAction::Skip, PlayAction::Skip, PlayAction::Skip},
        {1, PlayAction::Skip, PlayAction::Skip, PlayAction::WindowContext},
        {2, PlayAction::Skip, PlayAction::Skip, PlayAction::WindowContext},
        {3, PlayAction::Skip, PlayAction::ScreenSize, PlayAction::Skip},
        {4, PlayAction::PointerAtStart, PlayAction::Skip, PlayAction::Skip},
        {9, PlayAction::Skip, PlayAction::Skip, PlayAction::Skip},
    };
    for (const Case& c : cases) {
        const std::vector<PlayStep> steps = PlanPlaybackPass(records, {{1, 1}, true, c.mode});
        EXPECT_EQ(steps[0].action, c.pointer) << "mode " << c.mode;
        EXPECT_EQ(steps[1].action, c.screen) << "mode " << c.mode;
        EXPECT_EQ(steps[2].action, c.window) << "mode " << c.mode;
        // The window-context step carries its record's two values as x and y whatever its action.
        EXPECT_EQ(steps[2].x, 10);
        EXPECT_EQ(steps[2].y, 20);
        EXPECT_EQ(steps[3].action, PlayAction::Mouse) << "mode " << c.mode;
        EXPECT_EQ(steps[3].tag, kEnd) << "the one mouse event ends the pass, mode " << c.mode;
    }
}

// Wheel data 0xFF88 comes out sign-extended to 0xFFFFFF88, the second wheel's 2 stays unchanged,
// and a y of 0xFFFF becomes −1. The double-click record at index 4 plays as a plain move (0x200).
// Only the first record, a click, gets moveFirst, and the last one takes the end tag.
TEST(PlaybackScheduleTest, MouseRecordsGiveTheirFlagsDataAndAMoveBeforeTheFirstClick) {
    const EventArray records = {
        Mouse(0x201, 100, 200, 0), Mouse(0x202, 100, 200, 0), Mouse(0x20A, 3, 4, 0, 0xFF88 /* -120 */),
        Mouse(0x20B, 3, 4, 0, 2),  Mouse(0x203, 9, 9, 0),     Mouse(0x200, 1, 0xFFFF /* -1 */, 0),
    };
    const std::vector<PlayStep> steps = PlanPlaybackPass(records, {{1, 1}, true, 0});
    struct Expect {
        uint32_t message, flags, data;
        bool moveFirst;
        int32_t x, y;
        uint32_t tag;
    };
    const Expect expected[] = {
        {0x201, 0x0002, 0, true, 100, 200, kOrd},       {0x202, 0x0004, 0, false, 100, 200, kOrd},
        {0x20A, 0x0800, 0xFFFFFF88, false, 3, 4, kOrd}, {0x20B, 0x0080, 2, false, 3, 4, kOrd},
        {0x200, 0x0001, 0, false, 9, 9, kOrd},          {0x200, 0x0001, 0, false, 1, -1, kEnd},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(steps[i].action, PlayAction::Mouse) << i;
        EXPECT_EQ(steps[i].message, e.message) << i;
        EXPECT_EQ(steps[i].mouseFlags, e.flags) << i;
        EXPECT_EQ(steps[i].mouseData, e.data) << i;
        EXPECT_EQ(steps[i].moveFirst, e.moveFirst) << i;
        EXPECT_EQ(steps[i].x, e.x) << i;
        EXPECT_EQ(steps[i].y, e.y) << i;
        EXPECT_EQ(steps[i].tag, e.tag) << i;
    }
    // A pass that starts with a move needs no extra one.
    EXPECT_FALSE(
        PlanPlaybackPass({Mouse(0x200, 1, 1, 0), Mouse(0x201, 1, 1, 0)}, {{1, 1}, true, 0})[0].moveFirst);
    EXPECT_EQ(MouseEventFlags(0x204), 0x0008u);
    EXPECT_EQ(MouseEventFlags(0x205), 0x0010u);
    EXPECT_EQ(MouseEventFlags(0x207), 0x0020u);
    EXPECT_EQ(MouseEventFlags(0x208), 0x0040u);
    EXPECT_EQ(MouseEventFlags(0x20C), 0x0100u);
    // Double-click messages have no flag of their own and map to 0.
    for (uint32_t doubleClick : {0x203u, 0x206u, 0x209u, 0x20Du}) {
        EXPECT_EQ(MouseEventFlags(doubleClick), 0u) << doubleClick;
    }
}

TEST(PlaybackScheduleTest, ActiveWindowModeMarksEverySegment) {
    // Segments: [0,2) before the first window context, [2,6), [6,8) without keys, [8,10).
    const EventArray records = {
        Pseudo(kRecPointerAtStart, 0, 0, 0),
        Pseudo(kRecScreenSize, 800, 600, 0),
        Pseudo(kRecWindowContext, 10, 10, 0),
        Mouse(0x201, 20, 20, 1),
        Key(0x100, 0x41, 2),
        Key(0x101, 0x41, 3),
        Pseudo(kRecWindowContext, 50, 50, 4),
        Mouse(0x202, 60, 60, 5),
        Pseudo(kRecWindowContext, 70, 70, 6),
        Key(0x100, 0x42, 7),
    };
    const auto steps = PlanPlaybackPass(records, {{1, 1}, true, kMouseActiveWindow});
    // The marks read K for endsKeys, else M for endsMouse, else f for moveFirst. Each segment's
    // last mouse event gets M and its last key gets K; the segment without keys gets only M.
    std::string marks;
    for (const PlayStep& step : steps) {
        marks += step.endsKeys ? 'K' : step.endsMouse ? 'M' : step.moveFirst ? 'f' : '.';
    }
    // The click of segment 2 both moves first and ends the segment's mouse events.
    EXPECT_EQ(marks, "...M.K.M.K");
    // Index 3 shows as M only because M is checked before f.
    EXPECT_TRUE(steps[3].moveFirst);
    EXPECT_TRUE(steps[7].moveFirst) << "the first click of each segment";

    // Without mouse, or in another mode, there is one segment.
    std::string plain;
    for (const PlayStep& step : PlanPlaybackPass(records, {{1, 1}, false, kMouseActiveWindow})) {
        plain += step.endsKeys ? 'K' : step.endsMouse ? 'M' : '.';
    }
    // Without mouse every mouse step is skipped, so the whole pass has one end, on the last key.
    EXPECT_EQ(plain, ".........K");
    std::string firstWindow;
    for (const PlayStep& step : PlanPlaybackPass(records, {{1, 1}, true, kMouseFirstWindow})) {
        firstWindow += step.endsKeys ? 'K' : step.endsMouse ? 'M' : '.';
    }
    // kMouseFirstWindow makes the pass one segment, ending mouse at index 7 and keys at index 9.
    EXPECT_EQ(firstWindow, ".......M.K");
}

// A point moves by the offset's third value minus its first (x) and its fourth minus its second
// (y): 110, 220 with {100, 200, 300, 150} lands at 310, 170. It is clamped to width − 1 and height
// − 1, then normalised to the pixel's centre as round((2x + 1) × 32768 / size). So 512 on 1024
// gives 1025 × 32 = 32800, and 384 on 768 gives about 32810.7, rounded to 32811.
TEST(PlaybackScheduleTest, MousePointsAreShiftedClampedAndNormalised) {
    struct Case {
        const char* name;
        int32_t x, y;
        MouseOffset offset;
        ScreenSize screen;
        PlacedPoint expected;
    };
    const Case cases[] = {
        {"absolute", 512, 384, {}, {1024, 768}, {512, 384, 32800, 32811}},
        {"origin", 0, 0, {}, {1024, 768}, {0, 0, 32, 43}},
        {"10 px left of the corner of 1024x768 on 1280x1024",
         1013,
         767,
         {1024, 768, 1280, 1024},
         {1280, 1024},
         {1269, 1023, 64998, 65504}},
        {"window moved right and up", 110, 220, {100, 200, 300, 150}, {1024, 768}, {310, 170, 19872, 14549}},
        {"left of and above the screen", -40, -1, {}, {1024, 768}, {0, 0, 32, 43}},
        {"beyond the right and bottom edge", 5000, 900, {}, {1024, 768}, {1023, 767, 65504, 65493}},
        {"pointer at start: shifted by the pointer's move",
         10,
         10,
         {5, 5, 105, 55},
         {800, 600},
         {110, 60, 9052, 6608}},
        {"a degenerate screen stays in bounds", 5, 5, {}, {0, 0}, {0, 0, 32767, 32767}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceMousePoint(c.x, c.y, c.offset, c.screen), c.expected) << c.name;
    }
}

// Zero and 0xFFFFFFFF both mean playing until stopped, and other counts play as given.
TEST(PlaybackScheduleTest, RepeatCountZeroPlaysUntilStopped) {
    EXPECT_EQ(PlaybackPasses(0), kPassesUntilStopped);
    EXPECT_EQ(PlaybackPasses(1), 1u);
    EXPECT_EQ(PlaybackPasses(3), 3u);
    EXPECT_EQ(PlaybackPasses(0xFFFFFFFF), kPassesUntilStopped);
}

} // namespace
} // namespace kv
