// Packet header: the byte layout, the receiver's checks and their classification, and whole packets
// as the builder writes them.

#include "wire_test_support.h"

#include "netclient/wire/packet_builder.h"
#include "netclient/wire/packet_header.h"

#include <gtest/gtest.h>

namespace kv::wire {
namespace {

using kvtest::Bytes;
using kvtest::RawHeader;
using kvtest::RawPacket;

// Every field distinct, so that a field written at the wrong offset or width shows.
RawHeader DistinctRaw() {
    RawHeader raw;
    raw.version = 0x00FE;
    raw.total = 0x000A0B0C;
    raw.session = 0x1D1E;
    raw.reserved = 0x2F20;
    raw.build = 0x31323334;
    raw.version32 = 0x45464748;
    raw.code = 0x5A5B;
    raw.headerLength = 0x6C6D;
    return raw;
}

// The same values as DistinctRaw, under the decoded header's field names, so encoding and decoding
// can be compared in both directions.
PacketHeader DistinctHeader() {
    PacketHeader header;
    header.version = 0x00FE;
    header.totalLength = 0x000A0B0C;
    header.sessionNumber = 0x1D1E;
    header.reserved = 0x2F20;
    header.clientBuild = 0x31323334;
    header.clientVersion = 0x45464748;
    header.code = 0x5A5B;
    header.headerLength = 0x6C6D;
    return header;
}

// Takes the fixed 24-byte header. The packet must hold at least 24 bytes.
Bytes FirstHeaderBytes(const Bytes& packet) {
    return Bytes(packet.begin(), packet.begin() + 24);
}

TEST(WireHeader, EncodesFieldsLittleEndianInOrder) {
    const auto encoded = EncodeHeader(DistinctHeader());
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), FirstHeaderBytes(RawPacket(DistinctRaw())));
    // The magic is stored low byte first, so swapping its two bytes makes BadMagic in the checks
    // below.
    EXPECT_EQ(encoded[0], 0x56); // the magic's first byte on the wire
    EXPECT_EQ(encoded[1], 0x4B);
}

TEST(WireHeader, DecodesWhatWasEncoded) {
    const Bytes raw = FirstHeaderBytes(RawPacket(DistinctRaw()));
    // The span's static extent of 24 matches what DecodeHeader takes.
    EXPECT_EQ(DecodeHeader(std::span<const uint8_t, 24>(raw.data(), 24)), DistinctHeader());
}

TEST(WireHeader, ChecksClassifyEachFault) {
    // Starts from a default raw header with total 100, which passes every check, and applies one
    // change. Each case then tests a single fault.
    auto with = [](auto change) {
        RawHeader raw;
        raw.total = 100;
        change(raw);
        const Bytes bytes = FirstHeaderBytes(RawPacket(raw));
        return ValidateHeader(DecodeHeader(std::span<const uint8_t, 24>(bytes.data(), 24)));
    };
    using enum HeaderCheck;
    // Worked limits: total 0x100000 passes and 0x100001 is too large. Header length 24 is the
    // smallest allowed, 23 fails, and 101 is past the total of 100. A total of 10 is shorter than
    // the default header, so it fails as HeaderLengthPastTotal.
    const struct {
        const char* name;
        HeaderCheck result;
        HeaderCheck expected;
    } cases[] = {
        {"plain", with([](RawHeader&) {}), Ok},
        {"older version", with([](RawHeader& h) { h.version = 0x00FF; }), Ok},
        {"header length equal to total", with([](RawHeader& h) { h.headerLength = 100; }), Ok},
        {"total 0x100000", with([](RawHeader& h) { h.total = 0x100000; }), Ok},
        {"bytes of the magic swapped", with([](RawHeader& h) { h.magic = 0x564B; }), BadMagic},
        {"version 0x0101", with([](RawHeader& h) { h.version = 0x0101; }), VersionTooNew},
        {"total 0x100001", with([](RawHeader& h) { h.total = 0x100001; }), TotalLengthTooLarge},
        {"total 0xFFFFFFFF", with([](RawHeader& h) { h.total = 0xFFFFFFFF; }), TotalLengthTooLarge},
        {"header length 23", with([](RawHeader& h) { h.headerLength = 23; }), HeaderLengthTooSmall},
        {"header length 0", with([](RawHeader& h) { h.headerLength = 0; }), HeaderLengthTooSmall},
        {"header length past total", with([](RawHeader& h) { h.headerLength = 101; }), HeaderLengthPastTotal},
        {"total shorter than a header", with([](RawHeader& h) { h.total = 10; }), HeaderLengthPastTotal},
        // The version is judged before the framing, so that a server can answer it with 412.
        {"new version, huge total", with([](RawHeader& h) {
             h.version = 0x0200;
             h.total = 0x7FFFFFFF;
         }),
         VersionTooNew},
        {"bad magic, new version", with([](RawHeader& h) {
             h.magic = 0;
             h.version = 0x0200;
         }),
         BadMagic},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
}

TEST(WirePacketBuilder, WritesHeaderAndBody) {
    // The three values land in the session, build and 32-bit version fields of the header, as the
    // raw header below shows.
    const PacketOrigin origin{0x0102, 0x00030004, 0x00050006};
    const Bytes body = {'a', 'b', 'c', 0};
    const std::optional<Bytes> packet = BuildPacket(CommandCode::StoreMacro, origin, body);
    ASSERT_TRUE(packet.has_value());

    RawHeader raw;
    // 24 header bytes plus the 4-byte body make 28. The expected code 6 is what StoreMacro encodes
    // to.
    raw.total = 28;
    raw.session = 0x0102;
    raw.build = 0x00030004;
    raw.version32 = 0x00050006;
    raw.code = 6;
    EXPECT_EQ(*packet, RawPacket(raw, body));
}

TEST(WirePacketBuilder, GuidCommandIs40Bytes) {
    const MacroGuid guid = kvtest::GuidOfByte(0x30);
    const Bytes packet = BuildGuidCommand(CommandCode::LockMacro, PacketOrigin{7, 0, 0}, guid);
    RawHeader raw;
    // 24 header bytes plus the 16-byte identifier make 40. LockMacro is written as code 4.
    raw.total = 40;
    raw.session = 7;
    raw.code = 4;
    const auto id = guid.ToBytes();
    EXPECT_EQ(packet, RawPacket(raw, Bytes(id.begin(), id.end())));
}

TEST(WirePacketBuilder, BodyMustFitInOnePacket) {
    // A body of kMaxPacketLength − 24 makes a packet of exactly kMaxPacketLength, which the
    // builder still accepts. One byte more is refused.
    const Bytes largest(kMaxPacketLength - 24, 0x5A);
    const std::optional<Bytes> packet = BuildPacket(ServerCode::MacroData, PacketOrigin{}, largest);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->size(), kMaxPacketLength);
    // A packet built at the limit passes the receiver's own header checks.
    EXPECT_EQ(ValidateHeader(DecodeHeader(std::span<const uint8_t>(*packet).first<24>())), HeaderCheck::Ok);

    const Bytes tooLarge(kMaxPacketLength - 23, 0x5A);
    EXPECT_FALSE(BuildPacket(ServerCode::MacroData, PacketOrigin{}, tooLarge).has_value());
}

} // namespace
} // namespace kv::wire
