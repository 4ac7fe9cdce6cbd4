// Write -> read -> write of random trees gives the same bytes, and the trees read are equal in content.

#include "macro_test_support.h"
#include "random_tree.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Checks that macro serialization is stable by writing random trees to bytes, reading them back
// and writing them again, where the second byte stream must match the first. The read tree's macro
// count, kinds and parent links are checked as well. A second test does the same for each macro on
// its own through the single-record writer and reader, which must consume exactly the bytes
// written. Fixed seeds make every failure reproducible.
class RoundTripTest : public MacroStateTest {};

// Counts the root and every macro below it, as visited by ForEachMacro.
size_t CountMacros(CMacro& root) {
    size_t count = 0;
    ForEachMacro(root, [&](CMacro&) { ++count; });
    return count;
}

TEST_F(RoundTripTest, RandomTreesWriteReadWriteIdentically) {
    // Forty fixed seeds give forty reproducible trees, and the seed goes into every failure
    // message.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        auto tree = MakeRandomTree(random);
        ArchiveError error = ArchiveError::None;
        const std::vector<uint8_t> first = MacroTreeToBytes(*tree, &error);
        ASSERT_EQ(error, ArchiveError::None) << "seed " << seed;
        auto read = MacroTreeFromBytes(first, &error);
        ASSERT_TRUE(read) << "seed " << seed << ": " << ArchiveErrorName(error);
        EXPECT_EQ(CountMacros(*read), CountMacros(*tree)) << "seed " << seed;
        // Equal bytes on the second write serve as the content check, since the trees themselves
        // are compared only by count.
        EXPECT_EQ(MacroTreeToBytes(*read), first) << "seed " << seed;

        // Parents and kinds are set on every macro read.
        ForEachMacro(*read, [&](CMacro& macro) {
            EXPECT_EQ(macro.kind, macro.ClassKind());
            if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
                for (auto& child : menu->children) {
                    EXPECT_EQ(child->parent, menu);
                }
            }
        });
    }
}

TEST_F(RoundTripTest, SingleMacrosRoundTripInSingleRecordMode) {
    std::mt19937 random(99);
    auto tree = MakeRandomTree(random, RandomTreeShape(300, 6, 40, true));
    size_t checked = 0;
    ForEachMacro(*tree, [&](CMacro& macro) {
        std::vector<uint8_t> bytes;
        CArchive out(&bytes);
        WriteSingleMacro(out, macro);
        ASSERT_TRUE(out.Ok());
        CArchive in(std::span<const uint8_t>(bytes.data(), bytes.size()));
        auto read = ReadSingleMacro(in);
        ASSERT_TRUE(read);
        // AtEnd shows the reader took the whole record and stopped exactly at its end.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(read->GetRuntimeClass(), macro.GetRuntimeClass());
        EXPECT_EQ(read->guid, macro.guid);
        EXPECT_EQ(read->name, macro.name);
        std::vector<uint8_t> again;
        CArchive out2(&again);
        WriteSingleMacro(out2, *read);
        EXPECT_EQ(again, bytes);
        ++checked;
    });
    // Guards that the tree shape produced enough macros for the per-macro checks to mean
    // something.
    EXPECT_GT(checked, 300u);
}

} // namespace
} // namespace kv::test
