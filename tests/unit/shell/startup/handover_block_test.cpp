// The handover block: writer, reader, and the reader's refusal of anything malformed.

#include "shell/startup/handover_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {
namespace {

// Each int is truncated to a byte, so tables can be written with chars and hex.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int value : values) {
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

// Little-endian: 0x1234 becomes 34 12 00 00.
std::vector<uint8_t> LengthField(uint32_t length) {
    return Bytes({static_cast<int>(length & 0xFF), static_cast<int>((length >> 8) & 0xFF),
                  static_cast<int>((length >> 16) & 0xFF), static_cast<int>(length >> 24)});
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The block is a 4-byte length, then the body: the kind byte (0xFF here) and three NUL-terminated
// strings. Here the length is 7, made of 1 kind byte plus "Ab\0" (3), "c\0" (2) and "\0" (1).
TEST(HandoverBlock, BuildsTheDocumentedBytes) {
    const std::optional<std::vector<uint8_t>> block = BuildHandoverBlock({kHandoverExport, "Ab", "c", ""});
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, Bytes({7, 0, 0, 0, 0xFF, 'A', 'b', 0, 'c', 0, 0}));
}

// The body is 1 kind byte, (0x1230 + 1) bytes for the first string, and 1 + 1 for the two empty
// strings, giving 0x1234. The whole block is 4 bytes longer.
TEST(HandoverBlock, LengthFieldIsLittleEndian) {
    const std::optional<std::vector<uint8_t>> block =
        BuildHandoverBlock({0, std::string(0x1234 - 4, 'x'), "", ""});
    ASSERT_TRUE(block);
    ASSERT_GE(block->size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(block->begin(), block->begin() + 4), Bytes({0x34, 0x12, 0, 0}));
    EXPECT_EQ(block->size(), 4u + 0x1234u);
}

class HandoverRoundTrip : public testing::TestWithParam<HandoverRequest> {};

// kExact needs the buffer to be exactly 4 + length bytes. kWithin accepts trailing bytes past the
// length, and ParseHandoverBody reads the body alone.
TEST_P(HandoverRoundTrip, ReadsBackWhatWasBuilt) {
    const std::optional<std::vector<uint8_t>> block = BuildHandoverBlock(GetParam());
    ASSERT_TRUE(block);
    EXPECT_EQ(ParseHandoverBlock(*block, HandoverFit::kExact), GetParam());
    EXPECT_EQ(ParseHandoverBlock(*block, HandoverFit::kWithin), GetParam());
    EXPECT_EQ(ParseHandoverBody(std::span<const uint8_t>(*block).subspan(4)), GetParam());
    // A mapped view is longer than the block; the length field decides.
    std::vector<uint8_t> view = *block;
    view.resize(view.size() + 4096, 0xCC);
    EXPECT_EQ(ParseHandoverBlock(view, HandoverFit::kWithin), GetParam());
    EXPECT_EQ(ParseHandoverBlock(view, HandoverFit::kExact), std::nullopt);
}

// The last request makes a body of exactly kHandoverBodyCap: 1 + (cap - 4 + 1) + 1 + 1. The
// non-ASCII bytes and CR LF show that strings pass through as raw bytes.
INSTANTIATE_TEST_SUITE_P(Requests, HandoverRoundTrip,
                         testing::Values(HandoverRequest{0, "", "", ""},
                                         HandoverRequest{kHandoverRunMacro, "Folder\\Macro", "", ""},
                                         HandoverRequest{kHandoverRestore, "C:\\a b\\b.kvb", "OSO", ""},
                                         HandoverRequest{kHandoverImport, "in.kvx", "O", ""},
                                         HandoverRequest{3, "Folder", "", "C:\\Windows"},
                                         HandoverRequest{1, "", "\xE9t\xE9\xFF", std::string("line\r\nnext")},
                                         HandoverRequest{5, std::string(kHandoverBodyCap - 4, 'z'), "", ""}));

// A NUL inside any string would end it early on reading, so building refuses it. cap - 3
// characters make a body of cap + 1. Two halves of cap plus the kind byte and three NULs exceed
// cap.
TEST(HandoverBlock, BuildRefusesWhatCouldNotBeReadBack) {
    EXPECT_EQ(BuildHandoverBlock({0, std::string("a\0b", 3), "", ""}), std::nullopt);
    EXPECT_EQ(BuildHandoverBlock({0, "", "", std::string(1, '\0')}), std::nullopt);
    EXPECT_EQ(BuildHandoverBlock({0, std::string(kHandoverBodyCap - 3, 'z'), "", ""}), std::nullopt);
    EXPECT_EQ(BuildHandoverBlock(
                  {0, std::string(kHandoverBodyCap / 2, 'z'), std::string(kHandoverBodyCap / 2, 'z'), ""}),
              std::nullopt);
}

struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
    HandoverFit fit;
};

class HandoverMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(HandoverMalformed, GivesNoRequest) {
    EXPECT_EQ(ParseHandoverBlock(GetParam().bytes, GetParam().fit), std::nullopt);
}

// Kind 0xFC, "f", and two empty strings: a valid 5-byte body.
const std::vector<uint8_t> kGoodBody = Bytes({0xFC, 'f', 0, 0, 0});

// These cases are rejected: a length below 4, which leaves no room for the kind byte and three
// NULs; a length past the bytes; an exact fit that is short of the bytes; a length above the cap
// even when the bytes are there; missing or unterminated strings; a NUL only past the length; and
// bytes after the third string inside the length.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverMalformed,
    testing::Values(
        MalformedCase{"Empty", {}, HandoverFit::kWithin},
        MalformedCase{"ShortLengthField", Bytes({5, 0, 0}), HandoverFit::kWithin},
        MalformedCase{"ZeroLength", Concat(LengthField(0), kGoodBody), HandoverFit::kWithin},
        MalformedCase{"LengthWithoutRoomForStrings", Concat(LengthField(3), Bytes({0xFC, 0, 0})),
                      HandoverFit::kExact},
        MalformedCase{"LengthBeyondBytes", Concat(LengthField(6), kGoodBody), HandoverFit::kWithin},
        MalformedCase{"LengthShortOfBytesWhenExact", Concat(LengthField(4), kGoodBody), HandoverFit::kExact},
        MalformedCase{"HugeLength", Concat(LengthField(0xFFFFFFFF), kGoodBody), HandoverFit::kWithin},
        MalformedCase{"LengthAboveCapEvenWithBytes",
                      Concat(LengthField(kHandoverBodyCap + 1),
                             Concat(Bytes({0}), std::vector<uint8_t>(kHandoverBodyCap, 0))),
                      HandoverFit::kExact},
        MalformedCase{"OnlyTwoStrings", Concat(LengthField(4), Bytes({0xFC, 'a', 0, 0})),
                      HandoverFit::kExact},
        MalformedCase{"ThirdStringWithoutNul", Concat(LengthField(5), Bytes({0xFC, 0, 0, 'a', 'b'})),
                      HandoverFit::kExact},
        MalformedCase{"NulOnlyAfterTheLength", Concat(LengthField(4), Bytes({0xFC, 0, 0, 'a', 0})),
                      HandoverFit::kWithin},
        MalformedCase{"BytesAfterThirdString", Concat(LengthField(6), Bytes({0xFC, 0, 0, 0, 'x', 0})),
                      HandoverFit::kExact}),
    [](const testing::TestParamInfo<MalformedCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The body reader applies the same rules without a length field. The body must end exactly at the
// third string's NUL, so a fifth zero byte is rejected, and more than kHandoverBodyCap bytes is
// refused outright.
TEST(HandoverBlock, BodyReaderRefusesMalformedBodies) {
    EXPECT_EQ(ParseHandoverBody({}), std::nullopt);
    EXPECT_EQ(ParseHandoverBody(Bytes({0xFA, 0, 0})), std::nullopt);
    EXPECT_EQ(ParseHandoverBody(Bytes({0xFA, 'a', 0, 0, 'b'})), std::nullopt);
    EXPECT_EQ(ParseHandoverBody(Bytes({0xFA, 0, 0, 0, 0})), std::nullopt);
    EXPECT_EQ(ParseHandoverBody(std::vector<uint8_t>(kHandoverBodyCap + 1, 0)), std::nullopt);
    EXPECT_EQ(ParseHandoverBody(Bytes({0xFA, 'a', 0, 'b', 0, 0})), (HandoverRequest{0xFA, "a", "b", ""}));
}

} // namespace
} // namespace kv
