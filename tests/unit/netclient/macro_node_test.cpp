// The macro node codec: layout, round trips, refusals of short menus and of child counts the bytes
// cannot hold (without overflow), and the identifier-and-node body of StoreMacro and MacroData.

#include "wire_test_support.h"

#include "netclient/wire/macro_node.h"

#include <gtest/gtest.h>

namespace kv::wire {
namespace {

using kvtest::BlockOf;
using kvtest::Bytes;
using kvtest::GuidOfByte;

void Append(Bytes& out, const std::array<uint8_t, 16>& block) {
    out.insert(out.end(), block.begin(), block.end());
}

// A menu node written by hand: kind 5, `count` as given, `children` identifiers, then `record`.
Bytes MenuBytes(uint32_t count, size_t children, const Bytes& record = {}) {
    Bytes out = {5,
                 0,
                 static_cast<uint8_t>(count),
                 static_cast<uint8_t>(count >> 8),
                 static_cast<uint8_t>(count >> 16),
                 static_cast<uint8_t>(count >> 24)};
    for (size_t i = 0; i < children; ++i) {
        Append(out, BlockOf(static_cast<uint8_t>(0x10 * (i + 1))));
    }
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

TEST(WireMacroNode, MenuLayout) {
    const MacroNode node{5, {GuidOfByte(0x10), GuidOfByte(0x20)}, {'r', 'e', 'c'}};
    EXPECT_EQ(EncodeMacroNode(node), MenuBytes(2, 2, {'r', 'e', 'c'}));
}

TEST(WireMacroNode, OtherKindsHaveNoChildCount) {
    const MacroNode node{0x0102, {GuidOfByte(0x10)}, {'x'}};
    EXPECT_EQ(EncodeMacroNode(node), (Bytes{0x02, 0x01, 'x'})); // the stray child is not written
}

TEST(WireMacroNode, RoundTrips) {
    const MacroNode nodes[] = {
        {5, {GuidOfByte(0x10), GuidOfByte(0x20), GuidOfByte(0x30)}, {1, 2, 3, 4}},
        {5, {}, {9}},                                  // an empty menu
        {5, {GuidOfByte(0xAA), GuidOfByte(0x10)}, {}}, // a storage root, its data record first
        {254, {}, Bytes(100, 0x42)},                   // an additional data record
        {1, {}, {5, 0, 0xFF, 0xFF, 0xFF, 0xFF}},       // a record that looks like a menu's count
        {7, {}, {}},
    };
    for (const MacroNode& node : nodes) {
        const NodeDecode decoded = DecodeMacroNode(EncodeMacroNode(node));
        EXPECT_EQ(decoded.error, NodeError::None) << "kind " << node.kind;
        EXPECT_EQ(decoded.node, node) << "kind " << node.kind;
    }
}

TEST(WireMacroNode, ChildCountAtTheLimitLeavesTheRestAsRecord) {
    // 6 + 2 × 16 + 15 bytes: two children fit, the record is the 15 bytes after them.
    const NodeDecode decoded = DecodeMacroNode(MenuBytes(2, 2, Bytes(15, 0x77)));
    ASSERT_EQ(decoded.error, NodeError::None);
    EXPECT_EQ(decoded.node.children, (std::vector<MacroGuid>{GuidOfByte(0x10), GuidOfByte(0x20)}));
    EXPECT_EQ(decoded.node.record, Bytes(15, 0x77));
    EXPECT_FALSE(decoded.node.IsStorageRoot());
}

TEST(WireMacroNode, RefusesWhatTheBytesCannotHold) {
    const struct {
        const char* name;
        Bytes bytes;
        NodeError error;
    } cases[] = {
        {"empty", {}, NodeError::Truncated},
        {"half a kind", {5}, NodeError::Truncated},
        {"menu, no count", {5, 0}, NodeError::Truncated},
        {"menu, 3 bytes of count", {5, 0, 0, 0, 0}, NodeError::Truncated},
        {"one child, 15 bytes",
         [] {
             Bytes b = MenuBytes(1, 0);
             b.insert(b.end(), 15, uint8_t{1});
             return b;
         }(),
         NodeError::ChildCountTooLarge},
        {"three children announced, two there", MenuBytes(3, 2, Bytes(15, 0)), NodeError::ChildCountTooLarge},
        // count × 16 wraps to 16 in 32 bits: one child's bytes must not pass for 0x10000001 children.
        {"0x10000001 children, one there", MenuBytes(0x10000001, 1), NodeError::ChildCountTooLarge},
        {"0x10000000 children, none there", MenuBytes(0x10000000, 0), NodeError::ChildCountTooLarge},
        {"0xFFFFFFFF children", MenuBytes(0xFFFFFFFF, 3), NodeError::ChildCountTooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeMacroNode(c.bytes).error, c.error) << c.name;
    }
}

TEST(WireMacroBody, IdentifierThenNode) {
    const MacroGuid guid = GuidOfByte(0xC0);
    const MacroNode node{5, {GuidOfByte(0x10)}, {}};
    Bytes expected;
    Append(expected, BlockOf(0xC0));
    const Bytes nodeBytes = MenuBytes(1, 1);
    expected.insert(expected.end(), nodeBytes.begin(), nodeBytes.end());
    EXPECT_EQ(EncodeMacroBody(guid, node), expected);

    const std::optional<MacroBody> decoded = DecodeMacroBody(expected);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->guid, guid);
    EXPECT_EQ(decoded->node, node);
    EXPECT_TRUE(decoded->node.IsStorageRoot());
}

TEST(WireMacroBody, NeedsIdentifierAndKind) {
    Bytes body;
    Append(body, BlockOf(0xC0));
    body.push_back(1);
    EXPECT_FALSE(DecodeMacroBody(body).has_value()) << "17 bytes";
    body.push_back(0);
    const std::optional<MacroBody> smallest = DecodeMacroBody(body);
    ASSERT_TRUE(smallest.has_value()) << "18 bytes";
    EXPECT_EQ(smallest->node, (MacroNode{1, {}, {}}));

    Bytes badMenu;
    Append(badMenu, BlockOf(0xC0));
    const Bytes menu = MenuBytes(0x10000001, 1);
    badMenu.insert(badMenu.end(), menu.begin(), menu.end());
    EXPECT_FALSE(DecodeMacroBody(badMenu).has_value()) << "refused node";
}

} // namespace
} // namespace kv::wire
