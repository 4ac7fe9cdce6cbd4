#include "dead_key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace kvhook {
namespace {

// A layout model with dead keys. Like the system, a dead key stays pending in the translation state;
// the next translation consumes it and then reports no dead key, whatever it translates.
class FakeProbe final : public DeadKeyProbe {
public:
    std::map<std::uint32_t, std::set<std::pair<std::uint32_t, std::uint32_t>>> dead; // layout -> (vk, combo)
    std::set<std::uint32_t> withoutScan{0x00, 0xFF};
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> clearingCalls; // after a dead key

    std::uint32_t ScanCode(std::uint32_t, std::uint32_t vk) override {
        return withoutScan.count(vk) != 0 ? 0 : (vk & 0x7F) + 1;
    }
    bool TranslateIsDead(std::uint32_t layout, std::uint32_t vk, std::uint32_t scan,
                         std::uint32_t combo) override {
        EXPECT_EQ(scan, ScanCode(layout, vk));
        if (pending_) {
            pending_ = false;
            clearingCalls.emplace_back(layout, vk, combo);
            return false;
        }
        pending_ = dead[layout].count({vk, combo}) != 0;
        return pending_;
    }

private:
    bool pending_ = false;
};

constexpr std::uint32_t kGerman = 0x04070407;
constexpr std::uint32_t kFrench = 0x040C040C;
constexpr std::uint32_t kUs = 0x04090409;

TEST(DeadKeyTables, LayoutsWithoutDeadKeysLeaveEverythingZero) {
    FakeProbe probe;
    const std::vector<std::uint32_t> layouts{kUs, 0x08090809};
    const DeadKeyTables t = BuildDeadKeyTables(layouts, probe);
    for (const std::uint32_t l : t.layouts) {
        EXPECT_EQ(l, 0u);
    }
    for (const std::uint8_t b : t.table) {
        ASSERT_EQ(b, 0);
    }
}

TEST(DeadKeyTables, EachCombinationOfADeadKeySetsItsBitAndLayoutsPackIntoTheFirstSlots) {
    FakeProbe probe;
    probe.dead[kGerman] = {{0xDC, 0}, {0xDC, kDeadComboShift}, {0xDD, kDeadComboControl | kDeadComboAlt}};
    probe.dead[kFrench] = {{0xDD, 0}};
    const std::vector<std::uint32_t> layouts{kUs, kGerman, kFrench};
    const DeadKeyTables t = BuildDeadKeyTables(layouts, probe);

    EXPECT_EQ(t.layouts[0], kGerman);
    EXPECT_EQ(t.layouts[1], kFrench);
    EXPECT_EQ(t.layouts[2], 0u);
    EXPECT_EQ(t.table[0xDC], 0x11);
    EXPECT_EQ(t.table[0xDD], 0x08);
    EXPECT_EQ(t.table[256 + 0xDD], 0x01);
    EXPECT_EQ(t.table[256 + 0xDC], 0x00);

    // Every dead key is followed by the translation of a plain "A", which clears the pending state:
    // without it the next combination of the same key would not be seen as dead.
    ASSERT_EQ(probe.clearingCalls.size(), 4u);
    for (const auto& [layout, vk, combo] : probe.clearingCalls) {
        EXPECT_EQ(vk, 0x41u);
        EXPECT_EQ(combo, 0u);
    }

    EXPECT_TRUE(IsDeadKey(t, kGerman, 0xDC, 0));
    EXPECT_TRUE(IsDeadKey(t, kGerman, 0xDC, kDeadComboShift));
    EXPECT_FALSE(IsDeadKey(t, kGerman, 0xDC, kDeadComboControl));
    EXPECT_TRUE(IsDeadKey(t, kFrench, 0xDD, 0));
    EXPECT_FALSE(IsDeadKey(t, kUs, 0xDC, 0));
    EXPECT_FALSE(IsDeadKey(t, 0, 0xDC, 0)); // an empty slot is no layout
}

TEST(DeadKeyTables, KeysWithoutScanCodeAreNotProbedAndOnlyFourLayoutsFit) {
    FakeProbe probe;
    std::vector<std::uint32_t> layouts;
    for (std::uint32_t i = 1; i <= 5; ++i) {
        layouts.push_back(0x04000400 + i);
        probe.dead[layouts.back()] = {{0xC0, 0}, {0xFF, 0}};
    }
    const DeadKeyTables t = BuildDeadKeyTables(layouts, probe);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(t.layouts[slot], layouts[slot]);
        EXPECT_EQ(t.table[slot * 256 + 0xC0], 0x01);
        EXPECT_EQ(t.table[slot * 256 + 0xFF], 0x00);
    }
    EXPECT_FALSE(IsDeadKey(t, layouts[4], 0xC0, 0));
}

} // namespace
} // namespace kvhook
