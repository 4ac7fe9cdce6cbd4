// The memory block of the own thread's requests: the body at its front, whatever follows ignored.

#include "shell/handover/received_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv {
namespace {

// Copies the characters without adding a terminator, so every NUL in a block has to be written out
// explicitly.
std::vector<uint8_t> BytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A block is a code byte followed by three NUL-terminated strings. Here they are 0x01, "Folder",
// an empty string and "some text".
TEST(HandoverMemoryBlock, ReadsTheBodyAndIgnoresTheRestOfTheBlock) {
    const HandoverRequest expected{0x01, "Folder", "", "some text"};
    std::vector<uint8_t> block = BytesOf(std::string("\x01") + "Folder" + '\0' + '\0' + "some text" + '\0');
    EXPECT_EQ(ParseHandoverMemoryBlock(block), expected);
    // A block may be larger than what was asked for: zeros, or anything, after the third NUL.
    block.resize(block.size() + 13, 0);
    EXPECT_EQ(ParseHandoverMemoryBlock(block), expected);
    block.insert(block.end(), {'x', 'y', 'z'});
    EXPECT_EQ(ParseHandoverMemoryBlock(block), expected);
}

TEST(HandoverMemoryBlock, RefusesStringsThatRunPastTheBlockOrTheCap) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    // The three terminators come after kHandoverBodyCap + 15 non-NUL bytes, so the strings end
    // past the cap.
    std::vector<uint8_t> overCap(kHandoverBodyCap + 16, 'a');
    overCap[0] = 0;
    overCap.push_back(0);
    overCap.push_back(0);
    overCap.push_back(0);
    // Here the third terminator is the block's last byte, at index kHandoverBodyCap - 1, and the
    // block is accepted.
    std::vector<uint8_t> atCap(kHandoverBodyCap, 'a');
    atCap[0] = 0;
    atCap[kHandoverBodyCap - 3] = 0;
    atCap[kHandoverBodyCap - 2] = 0;
    atCap[kHandoverBodyCap - 1] = 0;
    const Case cases[] = {
        {"empty block", {}},
        {"code byte only", {0xFA}},
        {"two strings", BytesOf(std::string("\xFA") + "a" + '\0' + "b" + '\0')},
        {"third string unterminated", BytesOf(std::string("\xFA") + "a" + '\0' + "b" + '\0' + "c")},
        {"strings end past the cap", overCap},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHandoverMemoryBlock(c.block), std::nullopt) << c.what;
    }
    EXPECT_NE(ParseHandoverMemoryBlock(atCap), std::nullopt) << "a body of exactly the cap";
}

} // namespace
} // namespace kv
