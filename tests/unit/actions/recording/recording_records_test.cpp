// Records built from the hook library's key and mouse reports, the leading pseudo-records, the
// window-context rule, the stop key and the array's growth.

#include "actions/recording/recording_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kv {
namespace {

// The hook library's key word: vk 0-7, scan 16-23, extended 24, Alt 29, released 31.
constexpr uint32_t Word(uint32_t vk, uint32_t scan, bool extended = false, bool alt = false,
                        bool up = false) {
    return vk | scan << 16 | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) | (up ? 1u << 31 : 0);
}

TEST(RecordingRecordsTest, KeyRecordsFollowAltReleaseAndExtendedBits) {
    struct Case {
        const char* name;
        uint32_t word;
        EventMsg expected;
    };
    const Case cases[] = {
        {"plain press", Word('A', 0x1E), {0x100, 0x1E41, 1, 77, 0}},
        {"plain release", Word('A', 0x1E, false, false, true), {0x101, 0x1E41, 1, 77, 0}},
        {"press with Alt held keeps the scan code",
         Word('F', 0x21, false, true),
         {0x104, 0x2146, 0x21, 77, 0}},
        {"release with Alt held", Word('F', 0x21, false, true, true), {0x105, 0x2146, 0x21, 77, 0}},
        {"extended key", Word(0x25, 0x4B, true), {0x100, 0x4B25, 0x8001, 77, 0}},
        {"extended release with Alt", Word(0x2E, 0x53, true, true, true), {0x105, 0x532E, 0x8053, 77, 0}},
        // The typed character in bits 8-15 is no part of the record.
        {"character bits ignored", Word('A', 0x1E) | 0x6100, {0x100, 0x1E41, 1, 77, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyRecordOf(c.word, 77), c.expected) << c.name;
    }
}

TEST(RecordingRecordsTest, MouseRecordsCarryThePointAndTheHighData) {
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t point;
        EventMsg expected;
    };
    const Case cases[] = {
        {"move", 0x200, 300u << 16 | 120, {0x200, 120, 300, 5, 0}},
        {"wheel down keeps its delta above y",
         0x20A | 0xFF88u << 16,
         20u << 16 | 10,
         {0x20A, 10, 0xFF880014u, 5, 0}},
        {"second X button", 0x20B | 2u << 16, 7u << 16 | 8, {0x20B, 8, 0x00020007u, 5, 0}},
        {"x left of the primary screen stays negative",
         0x201,
         40u << 16 | 0xFFF6u,
         {0x201, static_cast<uint32_t>(-10), 40, 5, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseRecordOf(c.code, c.point, 5), c.expected) << c.name;
    }
}

TEST(RecordingRecordsTest, ARecordingStartsWithPointerScreenAndWindow) {
    EventArray events;
    RecordingBuffer buffer;
    EXPECT_FALSE(buffer.Active());
    buffer.Begin(events, 15, 25, 1024, 768, 900);
    EXPECT_TRUE(buffer.Active());
    EXPECT_TRUE(buffer.RecordWindowContext({0x1234, 50, 60}, 901));
    const EventArray expected = {
        {0x80C9, 15, 25, 900, 0}, {0x80C8, 1024, 768, 900, 0}, {0x80CA, 50, 60, 901, 0}};
    EXPECT_EQ(events, expected);
}

TEST(RecordingRecordsTest, WindowContextIsRecordedOnlyWhenWindowOrPositionChanged) {
    EventArray events;
    RecordingBuffer buffer;
    buffer.Begin(events, 0, 0, 800, 600, 0);
    struct Step {
        WindowContext context;
        bool recorded;
    };
    const Step steps[] = {
        {{0, 0, 0}, true},     // no foreground window still gives the first context
        {{0, 0, 0}, false},    // the same again
        {{0x10, 0, 0}, true},  // another window at the same place
        {{0x10, 0, 0}, false}, //
        {{0x10, 5, 0}, true},  // moved left edge
        {{0x10, 5, -3}, true}, // moved top edge
        {{0x20, 5, -3}, true}, // another window at the same place
        {{0x10, 5, -3}, true}, // back to the first one: only the last context counts
    };
    uint32_t time = 1;
    size_t expectedSize = 2;
    for (const Step& s : steps) {
        EXPECT_EQ(buffer.RecordWindowContext(s.context, time), s.recorded) << "step at " << time;
        expectedSize += s.recorded ? 1 : 0;
        ASSERT_EQ(events.size(), expectedSize);
        if (s.recorded) {
            EXPECT_EQ(events.back(), (EventMsg{0x80CA, static_cast<uint32_t>(s.context.left),
                                               static_cast<uint32_t>(s.context.top), time, 0}));
        }
        ++time;
    }

    // A new recording forgets the last context.
    EventArray second;
    buffer.Begin(second, 0, 0, 800, 600, 0);
    EXPECT_TRUE(buffer.RecordWindowContext({0x10, 5, -3}, 99));
}

TEST(RecordingRecordsTest, KeysAndMouseFillTheTargetUntilTheStopKey) {
    EventArray events;
    RecordingBuffer buffer;
    // Reports that arrive when no recording runs are dropped.
    EXPECT_EQ(buffer.RecordKey(Word('A', 0x1E), 1), RecordingBuffer::KeyResult::Ignored);
    EXPECT_FALSE(buffer.RecordMouse(0x200, 0));

    buffer.Begin(events, 0, 0, 800, 600, 100);
    EXPECT_EQ(buffer.RecordKey(Word('A', 0x1E), 110), RecordingBuffer::KeyResult::Recorded);
    EXPECT_TRUE(buffer.RecordMouse(0, 120));     // the time of the next mouse record
    EXPECT_FALSE(buffer.RecordMouse(1, 0x5678)); // an activation is the system side's
    EXPECT_TRUE(buffer.RecordMouse(0x201, 4u << 16 | 3));
    EXPECT_TRUE(buffer.RecordMouse(0x202, 4u << 16 | 3)); // no new time: the remembered one again
    // Control+Break (with Control held, pressed or released) asks for the stop and is not recorded.
    EXPECT_EQ(buffer.RecordKey(Word(3, 0x46, true), 130), RecordingBuffer::KeyResult::Stop);
    EXPECT_EQ(buffer.RecordKey(Word(3, 0x46, true, false, true), 131), RecordingBuffer::KeyResult::Stop);
    const EventArray expected = {{0x80C9, 0, 0, 100, 0},
                                 {0x80C8, 800, 600, 100, 0},
                                 {0x100, 0x1E41, 1, 110, 0},
                                 {0x201, 3, 4, 120, 0},
                                 {0x202, 3, 4, 120, 0}};
    EXPECT_EQ(events, expected);

    buffer.End();
    EXPECT_FALSE(buffer.Active());
    EXPECT_EQ(buffer.RecordKey(Word('B', 0x30), 140), RecordingBuffer::KeyResult::Ignored);
    EXPECT_EQ(events.size(), expected.size());
}

TEST(RecordingRecordsTest, ArraysGrowInStepsOf4000Records) {
    EventArray events;
    std::vector<size_t> capacities;
    for (uint32_t i = 0; i < 8001; ++i) {
        const size_t before = events.capacity();
        AppendRecord(events, {0x100, i, 1, i, 0});
        if (events.capacity() != before) {
            capacities.push_back(events.capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{4000, 8000, 12000}));
    EXPECT_EQ(events[8000].paramL, 8000u);
}

} // namespace
} // namespace kv
