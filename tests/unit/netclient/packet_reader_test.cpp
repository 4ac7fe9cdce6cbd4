// The incremental packet reader: bodies behind longer headers, any chunking of a stream giving the same
// packets, faults judged as soon as a header is in, the 1 MiB limit and memory that follows the bytes
// received.

#include "wire_test_support.h"

#include "netclient/wire/packet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kv::wire {
namespace {

using kvtest::Bytes;
using kvtest::MatchingPacket;
using kvtest::RawHeader;
using kvtest::RawPacket;

// Keeps just the fields the tests compare from each packet. The defaulted == lets whole vectors be
// compared at once.
struct Taken {
    uint16_t code;
    uint16_t headerLength;
    Bytes body;
    friend bool operator==(const Taken&, const Taken&) = default;
};

// Feeds `stream` in pieces of `piece` bytes, taking every packet as soon as it is complete.
std::vector<Taken> ReadAll(const Bytes& stream, size_t piece, ReadStatus* last = nullptr) {
    PacketReader reader;
    std::vector<Taken> taken;
    ReadStatus status = ReadStatus::NeedMore;
    // The last piece is shorter when the stream length is not a multiple of `piece`.
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.Feed(std::span<const uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
        Packet packet;
        // A single feed can complete several packets, so Next is drained until it stops returning
        // Ready.
        while ((status = reader.Next(packet)) == ReadStatus::Ready) {
            taken.push_back({packet.header.code, packet.header.headerLength, packet.body});
        }
    }
    // The reported status is the last one Next returned. It is NeedMore when the stream ends
    // exactly on a packet boundary.
    if (last != nullptr) {
        *last = status;
    }
    return taken;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Byte i is (seed + 7i) mod 256, so bodies built from different seeds differ from their first
// byte.
Bytes Filled(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

TEST(WirePacketReader, BodyStartsAtTheHeaderLength) {
    const Bytes body = {'b', 'o', 'd', 'y'};
    // Header length 28 puts four filler bytes between the fixed header and the body.
    const std::vector<Taken> taken = ReadAll(MatchingPacket(107, body, 28), 1000);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].headerLength, 28);
    EXPECT_EQ(taken[0].body, body); // the four filler bytes of the header are not in it
}

TEST(WirePacketReader, AnyChunkingGivesTheSamePackets) {
    // The stream mixes header lengths of 24 and 30, an empty body, and a 20000-byte body that
    // spans several 8192-byte feeds.
    const Bytes stream = Concat({
        MatchingPacket(101, Filled(16, 1)),
        MatchingPacket(108, {}),
        MatchingPacket(100, {0xC8, 0x00}, 30),
        MatchingPacket(107, Filled(20000, 3)),
        MatchingPacket(100, {0x95, 0x01, 'x'}),
    });
    const std::vector<Taken> expected = {
        {101, 24, Filled(16, 1)},     {108, 24, {}}, {100, 30, {0xC8, 0x00}}, {107, 24, Filled(20000, 3)},
        {100, 24, {0x95, 0x01, 'x'}},
    };
    for (size_t piece :
         {size_t{1}, size_t{2}, size_t{23}, size_t{24}, size_t{25}, size_t{8192}, stream.size()}) {
        // Starts at Fault, so the check below proves ReadAll really set it.
        ReadStatus last = ReadStatus::Fault;
        EXPECT_EQ(ReadAll(stream, piece, &last), expected) << "pieces of " << piece;
        EXPECT_EQ(last, ReadStatus::NeedMore);
    }
}

TEST(WirePacketReader, RefusesAHeaderAsSoonAsItIsIn) {
    const struct {
        const char* name;
        RawHeader header;
        HeaderCheck fault;
    } cases[] = {
        {"bad magic", {.magic = 0x1234, .total = 1000}, HeaderCheck::BadMagic},
        {"version too new", {.version = 0x0101, .total = 1000}, HeaderCheck::VersionTooNew},
        {"total 0x100001", {.total = 0x100001}, HeaderCheck::TotalLengthTooLarge},
        {"header length 23", {.total = 1000, .headerLength = 23}, HeaderCheck::HeaderLengthTooSmall},
        {"header length past total", {.total = 30, .headerLength = 31}, HeaderCheck::HeaderLengthPastTotal},
    };
    for (const auto& c : cases) {
        const Bytes header = RawPacket(c.header);
        PacketReader reader;
        Packet packet;
        // 23 bytes are one short of a header, so nothing can be judged yet.
        reader.Feed(std::span<const uint8_t>(header).first(23));
        EXPECT_EQ(reader.Next(packet), ReadStatus::NeedMore) << c.name;
        reader.Feed(std::span<const uint8_t>(header).subspan(23, 1));
        // The 24th byte completes the header, and the fault is reported at once, before any of the
        // declared total arrives.
        EXPECT_EQ(reader.Next(packet), ReadStatus::Fault) << c.name;
        EXPECT_EQ(reader.Fault(), c.fault) << c.name;

        // The stream stays refused, whatever follows.
        const Bytes good = MatchingPacket(108, {});
        // Once faulted, the reader refuses even a well-formed packet, and the count of pending
        // bytes stays 0.
        reader.Feed(good);
        EXPECT_EQ(reader.Next(packet), ReadStatus::Fault) << c.name;
        EXPECT_EQ(reader.PendingBytes(), 0u) << c.name;
    }
}

TEST(WirePacketReader, TakesAPacketOfExactlyOneMebibyte) {
    // 24 header bytes plus this body make exactly 0x100000, the largest total the header check
    // accepts.
    const Bytes body = Filled(0x100000 - 24, 9);
    const std::vector<Taken> taken = ReadAll(MatchingPacket(107, body), 8192);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].body, body);
}

TEST(WirePacketReader, MemoryFollowsTheBytesReceivedNotTheDeclaredLength) {
    // The header declares 1 MiB but only 124 bytes arrive. Capacity stays below 4096, so the
    // buffer is not sized to the declared total.
    const Bytes start = RawPacket({.total = 0x100000}, Bytes(100, 0x11));
    PacketReader reader;
    reader.Feed(start);
    Packet packet;
    EXPECT_EQ(reader.Next(packet), ReadStatus::NeedMore);
    EXPECT_EQ(reader.PendingBytes(), 124u);
    EXPECT_LT(reader.BufferCapacity(), 4096u);
}

TEST(WirePacketReader, PendingBytesCountWhatIsNotYetTaken) {
    // The first packet is 24 + 4 = 28 bytes, and only 10 bytes of the 24-byte second packet are
    // fed at first.
    const Bytes first = MatchingPacket(100, {0xC8, 0x00, 'o', 'k'});
    const Bytes second = MatchingPacket(108, {});
    PacketReader reader;
    Packet packet;
    EXPECT_EQ(reader.PendingBytes(), 0u);

    reader.Feed(Concat({first, Bytes(second.begin(), second.begin() + 10)}));
    EXPECT_EQ(reader.PendingBytes(), first.size() + 10);
    ASSERT_EQ(reader.Next(packet), ReadStatus::Ready);
    EXPECT_EQ(reader.PendingBytes(), 10u);
    // The 10 leftover bytes are less than a header, so the reader waits.
    EXPECT_EQ(reader.Next(packet), ReadStatus::NeedMore);

    // The remaining 14 bytes complete the second packet, which has an empty body.
    reader.Feed(std::span<const uint8_t>(second).subspan(10));
    ASSERT_EQ(reader.Next(packet), ReadStatus::Ready);
    EXPECT_EQ(packet.header.code, 108);
    EXPECT_TRUE(packet.body.empty());
    EXPECT_EQ(reader.PendingBytes(), 0u);
}

} // namespace
} // namespace kv::wire
