// Datagram checks and server notifications: judged by the bytes that arrived, not by the header's
// total length.

#include "wire_test_support.h"

#include "netclient/wire/datagram.h"

#include <gtest/gtest.h>

namespace kv::wire {
namespace {

using kvtest::BlockOf;
using kvtest::Bytes;
using kvtest::MatchingPacket;
using kvtest::RawHeader;
using kvtest::RawPacket;

// Copies the 16-byte block from BlockOf into a vector, so it can stand as a body holding one
// identifier.
Bytes GuidBytes(uint8_t first) {
    const auto block = BlockOf(first);
    return Bytes(block.begin(), block.end());
}

// Appends `extra` bytes of `fill` after everything already there, even past the header's total
// length. This models a datagram that carries more bytes than the packet it declares.
Bytes WithTrailing(Bytes bytes, size_t extra, uint8_t fill = 0x99) {
    bytes.insert(bytes.end(), extra, fill);
    return bytes;
}

// Cuts the bytes to their first `count`, modelling a datagram that arrived short. Callers only
// shrink with it, so resize never pads here.
Bytes FirstBytes(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

// Each row pairs the received bytes with the expected fault, header check and body size. The body
// is empty whenever there is a fault. Worked row: a 24-byte header plus a 16-byte identifier is 40
// bytes received, so a total of 41 is TotalPastReceived. With 60 declared but only 40 received,
// the header's own length of 60 is still within total, so the check is Ok and only the framing
// fails.
TEST(WireDatagram, FrameChecks) {
    const struct {
        const char* name;
        Bytes received;
        DatagramFault fault;
        HeaderCheck headerCheck;
        size_t bodySize;
    } cases[] = {
        {"23 bytes", FirstBytes(MatchingPacket(8, {}), 23), DatagramFault::TooShort, HeaderCheck::Ok, 0},
        {"header only", MatchingPacket(8, {}), DatagramFault::None, HeaderCheck::Ok, 0},
        {"identifier", MatchingPacket(103, GuidBytes(1)), DatagramFault::None, HeaderCheck::Ok, 16},
        {"bytes after the total length", WithTrailing(MatchingPacket(103, GuidBytes(1)), 30),
         DatagramFault::None, HeaderCheck::Ok, 16},
        {"total one past the bytes received", RawPacket({.total = 41, .code = 103}, GuidBytes(1)),
         DatagramFault::TotalPastReceived, HeaderCheck::Ok, 0},
        {"total 1 MiB in 40 bytes", RawPacket({.total = 0x100000, .code = 103}, GuidBytes(1)),
         DatagramFault::TotalPastReceived, HeaderCheck::Ok, 0},
        {"header length past the bytes received",
         FirstBytes(RawPacket({.total = 60, .code = 103, .headerLength = 60}), 40),
         DatagramFault::TotalPastReceived, HeaderCheck::Ok, 0},
        {"header length past total", RawPacket({.total = 24, .code = 103, .headerLength = 25}),
         DatagramFault::BadHeader, HeaderCheck::HeaderLengthPastTotal, 0},
        {"header length 23", RawPacket({.total = 40, .code = 103, .headerLength = 23}, GuidBytes(1)),
         DatagramFault::BadHeader, HeaderCheck::HeaderLengthTooSmall, 0},
        {"bad magic", RawPacket({.magic = 0x4B57, .total = 40, .code = 103}, GuidBytes(1)),
         DatagramFault::BadHeader, HeaderCheck::BadMagic, 0},
        {"version 0x0101", RawPacket({.version = 0x0101, .total = 40, .code = 103}, GuidBytes(1)),
         DatagramFault::BadHeader, HeaderCheck::VersionTooNew, 0},
        {"version 0x0001", RawPacket({.version = 0x0001, .total = 40, .code = 103}, GuidBytes(1)),
         DatagramFault::None, HeaderCheck::Ok, 16},
    };
    // Every row is checked on its own, and its name is streamed so a failure shows which row it
    // was.
    for (const auto& c : cases) {
        const DatagramFrame frame = CheckDatagram(c.received);
        EXPECT_EQ(frame.fault, c.fault) << c.name;
        EXPECT_EQ(frame.headerCheck, c.headerCheck) << c.name;
        // The row with 30 trailing bytes still expects 16 here: the body ends at the total length,
        // not at the end of what arrived.
        EXPECT_EQ(frame.body.size(), c.bodySize) << c.name;
    }
}

// The third argument of MatchingPacket moves the body to offset 28. Four extra header bytes
// therefore sit before the identifier.
TEST(WireDatagram, BodyLiesBehindALongerHeader) {
    const Bytes received = MatchingPacket(104, GuidBytes(0x50), 28);
    const DatagramFrame frame = CheckDatagram(received);
    // ASSERT stops the test, so a rejected frame's empty body is never compared by pointer.
    ASSERT_TRUE(frame.Accepted());
    // Comparing addresses shows the body is a view into `received` that starts at the header
    // length, not a copy.
    EXPECT_EQ(frame.body.data(), received.data() + 28);
    EXPECT_EQ(Bytes(frame.body.begin(), frame.body.end()), GuidBytes(0x50));
}

// Codes 103 and 104 carry an identifier, and 106 decides between Disconnect and Reconnect from its
// first body byte. Worked rows: an empty body or a first byte of 1 gives Disconnect, a first byte
// of 0 gives Reconnect, and a 15-byte body is too short for an identifier, so it is Ignored. A
// datagram that fails the frame check, or any other code, is also Ignored.
TEST(WireDatagram, ServerNotices) {
    // Byte 0x60 matches the GuidBytes(0x60) bodies in the table, so every changed or deleted row
    // expects this identifier.
    const MacroGuid guid = kvtest::GuidOfByte(0x60);
    const struct {
        const char* name;
        Bytes received;
        NoticeKind kind;
    } cases[] = {
        {"changed", MatchingPacket(103, GuidBytes(0x60)), NoticeKind::MacroChanged},
        {"deleted, header of 28", MatchingPacket(104, GuidBytes(0x60), 28), NoticeKind::MacroDeleted},
        {"changed, extra body bytes", MatchingPacket(103, WithTrailing(GuidBytes(0x60), 4)),
         NoticeKind::MacroChanged},
        {"changed, 15 body bytes", MatchingPacket(103, Bytes(15, 1)), NoticeKind::Ignored},
        // The identifier would lie past the bytes that arrived.
        {"changed, total past received", RawPacket({.total = 40, .code = 103}), NoticeKind::Ignored},
        {"disconnected, empty body", MatchingPacket(106, {}), NoticeKind::Disconnect},
        {"disconnected, byte 0", MatchingPacket(106, {0}), NoticeKind::Reconnect},
        {"disconnected, byte 1", MatchingPacket(106, {1}), NoticeKind::Disconnect},
        {"disconnected, 0 and more", MatchingPacket(106, {0, 7}), NoticeKind::Reconnect},
        // A zero after the total length is not part of the body.
        {"disconnected, 0 only after total", WithTrailing(MatchingPacket(106, {}), 1, 0),
         NoticeKind::Disconnect},
        {"disconnected, total past received", RawPacket({.total = 25, .code = 106}), NoticeKind::Ignored},
        {"status", MatchingPacket(100, {0xC8, 0}), NoticeKind::Ignored},
        {"keep-alive", MatchingPacket(8, {}), NoticeKind::Ignored},
        {"bad magic", RawPacket({.magic = 0, .total = 40, .code = 103}, GuidBytes(0x60)),
         NoticeKind::Ignored},
    };
    for (const auto& c : cases) {
        const ServerNotice notice = ReadServerNotice(c.received);
        EXPECT_EQ(notice.kind, c.kind) << c.name;
        // Only these two kinds carry an identifier, so the guid of the other kinds is left
        // unchecked.
        if (c.kind == NoticeKind::MacroChanged || c.kind == NoticeKind::MacroDeleted) {
            EXPECT_EQ(notice.guid, guid) << c.name;
        }
    }
}

} // namespace
} // namespace kv::wire
