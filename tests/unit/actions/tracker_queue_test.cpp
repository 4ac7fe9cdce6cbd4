// The tracker's one-slot queues: packing, matching the hook library's confirmations, button swap.

#include "actions/output/tracker_queue.h"

#include "hooklib/hook_protocol.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(TrackerQueueTest, AKeyConfirmationRemovesTheMatchingKeyOnly) {
    ConfirmationQueues queues;
    // PackKeyWord puts the virtual key in the low byte, the scan code at bit 16 and the release
    // flag at bit 31, giving 0x801E0041 for a release of key 0x41 with scan code 0x1E.
    const uint32_t word = PackKeyWord(0x41, 0x1E, false, true);
    EXPECT_EQ(word, 0x801E0041u);
    // PutKey stores the word with a value that Confirm later returns; a second PutKey fails while
    // the slot is full.
    ASSERT_TRUE(queues.PutKey({word, 0x4B56A0FF}));
    EXPECT_FALSE(queues.PutKey({word, 1})) << "one key at a time";

    struct Case {
        const char* name;
        uint32_t message, wParam, lParam;
    };
    // Each miss differs from the queued key in one thing: no release bit, scan code, key, extended
    // bit 24, or message kind. A miss returns 0 and keeps the key waiting.
    const Case misses[] = {
        {"the user's press of the same key", kvhook::kMsgKeyConfirm, 0x41, 0x001E0000},
        {"another scan code", kvhook::kMsgKeyConfirm, 0x41, 0x801F0000},
        {"another key", kvhook::kMsgKeyConfirm, 0x42, 0x801E0000},
        {"extended", kvhook::kMsgKeyConfirm, 0x41, 0x811E0000},
        {"a mouse confirmation", kvhook::kMsgMouseConfirm, 0x41, 0x801E0000},
    };
    for (const Case& c : misses) {
        EXPECT_EQ(queues.Confirm(c.message, c.wParam, c.lParam), 0u) << c.name;
        EXPECT_TRUE(queues.KeyWaiting()) << c.name;
    }
    // Bits outside the key flags (Alt context, repeat count) do not matter.
    EXPECT_EQ(queues.Confirm(kvhook::kMsgKeyConfirm, 0x141, 0xA01E0001), 0x4B56A0FFu);
    // The match returned the stored value and emptied the slot, even though wParam 0x141 carried
    // more than key 0x41.
    EXPECT_FALSE(queues.KeyWaiting());
    EXPECT_EQ(queues.Confirm(kvhook::kMsgKeyConfirm, 0x41, 0x801E0000), 0u) << "confirmed only once";
    EXPECT_TRUE(queues.PutKey({word, 2}));
}

TEST(TrackerQueueTest, AMouseConfirmationMatchesMessageAndPoint) {
    ConfirmationQueues queues;
    // PackPoint keeps x in the low 16 bits and y in the high 16, so -1 becomes 0xFFFF.
    EXPECT_EQ(PackPoint(-1, 2), 0x0002FFFFu);
    ASSERT_TRUE(queues.PutMouse({0x201, PackPoint(10, 20), 7}));
    EXPECT_FALSE(queues.PutMouse({0x202, 0, 8}));
    // Both the mouse message and the packed point must equal the queued ones before the value
    // comes back.
    EXPECT_EQ(queues.Confirm(kvhook::kMsgMouseConfirm, 0x202, PackPoint(10, 20)), 0u);
    EXPECT_EQ(queues.Confirm(kvhook::kMsgMouseConfirm, 0x201, PackPoint(11, 20)), 0u);
    EXPECT_EQ(queues.Confirm(kvhook::kMsgMouseConfirm, 0x201, PackPoint(10, 20)), 7u);
    EXPECT_FALSE(queues.MouseWaiting());
}

TEST(TrackerQueueTest, SwappedButtonsChangeOnlyTheFirstButtonFlag) {
    // Buttons 0x2 and 0x8 trade places, as do 0x4 and 0x10. But 0x0006 becoming 0x000C shows that
    // only the lowest button flag set is swapped. Bits 0x1, 0x20 and 0x8000 pass through.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x0002, 0x0008}, {0x0004, 0x0010}, {0x0008, 0x0002}, {0x0010, 0x0004},
        {0x0001, 0x0001}, {0x8003, 0x8009}, {0x0006, 0x000C}, {0x0020, 0x0020},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(SwapButtonFlags(in), out) << std::hex << in;
    }
}

} // namespace
} // namespace kv
