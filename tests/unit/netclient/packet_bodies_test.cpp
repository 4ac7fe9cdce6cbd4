// The small bodies: Status with and without its own text, identifiers, Challenge, Disconnected.

#include "wire_test_support.h"

#include "netclient/wire/packet_bodies.h"

#include <gtest/gtest.h>

namespace kv::wire {
namespace {

using kvtest::BlockOf;
using kvtest::Bytes;

// Expected values: the first two bytes are a little-endian code, and anything after them is kept
// as text, byte for byte. Fewer than two bytes gives nullopt. Worked row: 0x92, 0x01 reads as
// 0x0192 = 402, with empty text.
TEST(WireStatusBody, ReadsCodeAndText) {
    const struct {
        const char* name;
        Bytes body;
        std::optional<StatusReply> expected;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"one byte", {0xC8}, std::nullopt},
        {"exactly the code", {0x92, 0x01}, StatusReply{402, ""}},
        {"code and text", {0x95, 0x01, 'b', 'u', 's', 'y'}, StatusReply{405, "busy"}},
        {"text with a NUL and a high byte",
         {0xF4, 0x01, 'a', 0, 0xE4},
         StatusReply{500, std::string("a\0\xE4", 3)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseStatusBody(c.body), c.expected) << c.name;
    }
}

TEST(WireStatusBody, BuildsWhatItReads) {
    // The code is written low byte first (0x34, then 0x12), and the text follows with no
    // terminator.
    EXPECT_EQ(BuildStatusBody(0x1234, "why"), (Bytes{0x34, 0x12, 'w', 'h', 'y'}));
    // With no text given, the body is the two code bytes alone.
    EXPECT_EQ(BuildStatusBody(200), (Bytes{0xC8, 0x00}));
    EXPECT_EQ(ParseStatusBody(BuildStatusBody(412, "Invalid client version")),
              (StatusReply{412, "Invalid client version"}));
}

TEST(WireGuidBody, SixteenRawBytes) {
    const MacroGuid guid = kvtest::GuidOfByte(0xA0);
    const auto raw = BlockOf(0xA0);
    EXPECT_EQ(BuildGuidBody(guid), Bytes(raw.begin(), raw.end()));

    Bytes body(raw.begin(), raw.end());
    EXPECT_EQ(ParseGuidBody(body), guid);
    // The parser reads the first 16 bytes only, so a longer body gives the same identifier.
    // Fifteen bytes give nullopt.
    body.push_back(0x77); // extra bytes are not part of the identifier
    EXPECT_EQ(ParseGuidBody(body), guid);
    EXPECT_FALSE(ParseGuidBody(std::span<const uint8_t>(body).first(15)).has_value());
}

TEST(WireChallengeBody, FirstSixteenBytes) {
    const auto raw = BlockOf(0x40);
    Bytes body(raw.begin(), raw.end());
    body.push_back(0xFF);
    // Only the first 16 bytes form the challenge, and the trailing 0xFF is ignored.
    EXPECT_EQ(ParseChallengeBody(body), raw);
    EXPECT_FALSE(ParseChallengeBody(std::span<const uint8_t>(body).first(15)).has_value());
}

// A reconnect request is a single zero byte, and a plain disconnect has an empty body. This
// matches how ReadServerNotice tells Reconnect from Disconnect.
TEST(WireDisconnectedBody, ZeroByteAsksForReconnect) {
    EXPECT_EQ(BuildDisconnectedBody(true), Bytes{0});
    EXPECT_TRUE(BuildDisconnectedBody(false).empty());
}

} // namespace
} // namespace kv::wire
