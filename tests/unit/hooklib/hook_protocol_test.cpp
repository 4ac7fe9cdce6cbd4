#include "hook_protocol.h"
#include "injection_tags.h"

#include <gtest/gtest.h>

namespace kvhook {
namespace {

struct FlagsCase {
    std::uint32_t before, value, mask, after;
};

TEST(HookFlags, ChangeAppliesValueAndMaskAndKeepsTheReadOnlyBit) {
    const FlagsCase cases[] = {
        {0x000, 0x001, 0x000, 0x001},      // set a bit
        {0x0FF, 0x000, 0x001, 0x0FE},      // clear a bit
        {0x013, 0x004, 0xFFFFFFFF, 0x004}, // set to exactly one value
        {0x012, 0x028, 0x028, 0x03A},      // mask and value overlap
        {0x1C0, 0x000, 0x1C0, 0x000},      // clear several
        {0x0F0, 0x00F, 0x0F0, 0x00F},      // mask clears what value does not set again
        {0x400, 0x000, 0xFFFFFFFF, 0x400}, // the hook-off bit survives a full clear
        {0x000, 0x400, 0x000, 0x000},      // and cannot be set from outside
        {0x401, 0x200, 0x001, 0x600},
    };
    for (const FlagsCase& c : cases) {
        EXPECT_EQ(ChangeFlags(c.before, c.value, c.mask), c.after)
            << std::hex << c.before << " " << c.value << " " << c.mask;
    }
}

TEST(HookFlags, OnlyTheAvailabilityTestSwallowsEverything) {
    EXPECT_TRUE(SwallowsEverything(0x04));
    EXPECT_TRUE(SwallowsEverything(0x04 | 0x10 | 0x400));
    EXPECT_FALSE(SwallowsEverything(0x24)); // greedy mode
    EXPECT_FALSE(SwallowsEverything(0x28)); // hotkey entry capture
    EXPECT_FALSE(SwallowsEverything(0x00));
}

TEST(HookHotkeyKey, NormalisesBothFormsOfKeysWithoutVirtualKey) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x41, 0x41},   {0x6AFF, 0x6AFF}, {0x16A, 0x6AFF}, {0x15E, 0x5EFF}, {0x100, 0x00},
        {0x1FF, 0x1FF}, {0x00, 0x00},     {0xFF, 0x00},    {0x2041, 0x00},  {0x12345AFF, 0x5AFF},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormaliseHotkeyKey(in), out) << std::hex << in;
    }
}

TEST(InjectionTags, OwnEventsAreRecognisedByTheSharedMarkOnly) {
    EXPECT_NE(kInjectTagOrdinary, kInjectTagEnd);
    EXPECT_TRUE(IsOwnInjection(kInjectTagOrdinary));
    EXPECT_TRUE(IsOwnInjection(kInjectTagEnd));
    EXPECT_FALSE(IsOwnInjection(0));
    EXPECT_FALSE(IsOwnInjection(kInjectTagOrdinary ^ 0x00010000));             // another mark
    EXPECT_FALSE(IsOwnInjection(std::uint64_t{1} << 32 | kInjectTagOrdinary)); // a pointer that ends alike
    EXPECT_TRUE(IsEndOfOwnSequence(kInjectTagEnd));
    EXPECT_FALSE(IsEndOfOwnSequence(kInjectTagOrdinary));
    EXPECT_EQ(InjectTagFor(0, 3), kInjectTagOrdinary);
    EXPECT_EQ(InjectTagFor(2, 3), kInjectTagEnd);
    EXPECT_EQ(InjectTagFor(0, 1), kInjectTagEnd);
}

} // namespace
} // namespace kvhook
