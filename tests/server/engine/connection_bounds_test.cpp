// Connections on a real server over loopback: framing faults, protocol versions, time limits,
// connection bounds, a client that shuts down sending, a peer that never reads, a datagram flood.

#include "running_server.h"
#include "wire_test_client.h"

#include "netclient/wire/byte_order.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/packet_header.h"
#include "netclient/wire/status_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::ServerCode;
using wire::StatusCode;

// Both overloads turn an enum into the number a header carries, so replies can be compared with
// either kind of code.
constexpr uint16_t Code(StatusCode code) {
    return wire::CodeOf(code);
}
constexpr uint16_t Code(ServerCode code) {
    return wire::CodeOf(code);
}

// Encodes only the header, so tests can send it bare or append their own body bytes.
std::vector<uint8_t> Header(const wire::PacketHeader& header) {
    const auto bytes = wire::EncodeHeader(header);
    return {bytes.begin(), bytes.end()};
}

// Alice is added in the constructor and her root is kept for storing macros under it. Each test
// starts the server itself, so it can change the options first.
class ConnectionBoundsTest : public ::testing::Test {
protected:
    ConnectionBoundsTest() { aliceRoot_ = store_.AddUser("alice", "secret"); }
    void StartServer(const ServeOptions& options = TestServeOptions()) {
        server_ = std::make_unique<RunningServer>(store_, options);
    }

    FakeMacroStore store_;
    MacroGuid aliceRoot_;
    std::unique_ptr<RunningServer> server_;
};

TEST_F(ConnectionBoundsTest, HeaderFaultsAreAnsweredThenClosed) {
    StartServer();
    struct Case {
        const char* what;
        wire::PacketHeader header;
        uint16_t status;
    };
    // Each case starts from a default Logout header and changes exactly one field, so the status
    // reflects that one fault.
    const auto with = [](auto change) {
        wire::PacketHeader header;
        header.code = wire::CodeOf(CommandCode::Logout);
        change(header);
        return header;
    };
    const Case cases[] = {
        {"newer version", with([](auto& h) { h.version = 0x0101; }), Code(StatusCode::InvalidClientVersion)},
        {"bad magic", with([](auto& h) { h.magic = 0x564B; }), Code(StatusCode::InvalidPacket)},
        {"total over 1 MiB", with([](auto& h) { h.totalLength = 0x100001; }),
         Code(StatusCode::InvalidPacket)},
        {"header length 23", with([](auto& h) { h.headerLength = 23; }), Code(StatusCode::InvalidPacket)},
        {"header past total", with([](auto& h) { h.headerLength = 25; }), Code(StatusCode::InvalidPacket)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestConnection connection(server_->Port());
        // Reads the server's opening packet first, so that ExpectStatus reads the reply to the bad
        // header.
        connection.Expect();
        connection.SendRaw(Header(c.header));
        EXPECT_EQ(connection.ExpectStatus(), c.status);
        EXPECT_TRUE(connection.WaitClosed());
    }
}

// Bad bodies here are answered with InvalidPacket, but the same connection carries on to the next
// command, so it must stay open after each of them.
TEST_F(ConnectionBoundsTest, LongerHeadersAndBadBodiesKeepTheConnection) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    // A 28-byte header: the body starts after the 4 extra bytes.
    wire::PacketHeader header;
    header.code = wire::CodeOf(CommandCode::GetMacro);
    header.sessionNumber = alice.number;
    header.headerLength = 28;
    header.totalLength = 28 + 16;
    std::vector<uint8_t> packet = Header(header);
    packet.insert(packet.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    wire::AppendGuid(packet, alice.personalRoot);
    // A 28-byte header with totalLength 28 + 16 leaves a 16-byte body. The server must skip the 4
    // filler bytes and read the root identifier, which MacroData echoes back.
    alice.connection.SendRaw(packet);
    const wire::Packet reply = alice.connection.Expect();
    EXPECT_EQ(reply.header.code, Code(ServerCode::MacroData));
    EXPECT_EQ(wire::ParseGuidBody(reply.body), alice.personalRoot);

    for (const CommandCode code : {CommandCode::GetMacro, CommandCode::LockMacro, CommandCode::UnlockMacro,
                                   CommandCode::DeleteMacro, CommandCode::StoreMacro}) {
        SCOPED_TRACE(wire::CodeOf(code));
        alice.connection.Send(code, std::vector<uint8_t>(15, 1), alice.number);
        EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::InvalidPacket));
    }
    // A menu node that announces more children than its body holds.
    std::vector<uint8_t> node;
    wire::AppendGuid(node, NewMacroGuid());
    wire::AppendU16(node, 5);
    // 0x10000001 children at 16 bytes each would need 0x100000010 bytes, which wraps to 16 in
    // 32-bit arithmetic. The body holds no child bytes at all, so the store must still be refused.
    wire::AppendU32(node, 0x10000001);
    alice.connection.Send(CommandCode::StoreMacro, node, alice.number);
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::InvalidPacket));
}

// The header promises 40 bytes but only the header is sent. With a 200 ms read limit, the
// unfinished packet must close the connection.
TEST_F(ConnectionBoundsTest, StartedPacketMustFinishWithinTheReadLimit) {
    ServeOptions options = TestServeOptions();
    options.engine.readLimit = std::chrono::milliseconds(200);
    StartServer(options);
    TestConnection connection(server_->Port());
    connection.Expect();
    wire::PacketHeader header;
    header.code = wire::CodeOf(CommandCode::GetMacro);
    header.totalLength = 40;
    connection.SendRaw(Header(header)); // 16 body bytes never come
    EXPECT_TRUE(connection.WaitClosed());
}

// Only the opening packet is read and nothing is sent, so the 200 ms idle limit closes the
// connection.
TEST_F(ConnectionBoundsTest, IdleConnectionCloses) {
    ServeOptions options = TestServeOptions();
    options.engine.idleLimit = std::chrono::milliseconds(200);
    StartServer(options);
    TestConnection connection(server_->Port());
    connection.Expect();
    EXPECT_TRUE(connection.WaitClosed());
}

TEST_F(ConnectionBoundsTest, ServerClosesAsSoonAsTheClientShutsDownSending) {
    StartServer(); // idle and read limits are minutes: only the shutdown can close it
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    // Only the client's sending side is shut down; the server sees its input end and closes, which
    // WaitClosed observes on the still-open receiving side.
    alice.connection.ShutdownSending();
    EXPECT_TRUE(alice.connection.WaitClosed());
}

// Both clients connect from loopback, so with a bound of 2 the third one is refused. The first two
// read their opening packets so that both are surely accepted before the third connects.
TEST_F(ConnectionBoundsTest, ConnectionsPerAddressAreBounded) {
    ServeOptions options = TestServeOptions();
    options.engine.maxConnectionsPerAddress = 2;
    StartServer(options);
    TestConnection first(server_->Port());
    TestConnection second(server_->Port());
    ASSERT_TRUE(first.Receive().has_value());
    ASSERT_TRUE(second.Receive().has_value());
    TestConnection third(server_->Port());
    EXPECT_FALSE(third.Receive().has_value());
    EXPECT_TRUE(third.WaitClosed());
}

// 400 requests for a 256 KiB macro ask for about 100 MiB of replies, far above the 2 MiB output
// bound. Since the client never reads, the server must drop it with a reset, and a fresh login
// must still work afterwards.
TEST_F(ConnectionBoundsTest, PeerThatNeverReadsIsDropped) {
    ServeOptions options = TestServeOptions();
    options.maxOutputBytes = 2u * 1024 * 1024;
    options.writeStall = std::chrono::milliseconds(300);
    const MacroGuid big = NewMacroGuid();
    store_.Put(big, MacroNode{1, {}, std::vector<uint8_t>(256 * 1024, 7)}, aliceRoot_, aliceRoot_);
    StartServer(options);
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    std::vector<uint8_t> requests;
    for (int i = 0; i < 400; ++i) {
        const auto one = wire::BuildGuidCommand(CommandCode::GetMacro, {alice.number, 0, 0}, big);
        requests.insert(requests.end(), one.begin(), one.end());
    }
    alice.connection.SendRaw(requests);
    EXPECT_TRUE(alice.connection.WaitReset());
    // The server goes on serving others.
    EXPECT_NO_THROW(LogIn(server_->Port(), "alice", "secret"));
}

// Another thread sends 512-byte junk datagrams to the server's port while alice makes 50 requests;
// each request must still get its MacroData reply.
TEST_F(ConnectionBoundsTest, DatagramFloodDoesNotStarveRequests) {
    StartServer();
    TestSession alice = LogIn(server_->Port(), "alice", "secret");
    std::atomic<bool> flooding{true};
    const uint16_t port = server_->Port();
    std::thread flood([&] {
        TestUdpSocket socket;
        const std::vector<uint8_t> junk(512, 0x56);
        while (flooding) {
            socket.SendTo(port, junk);
        }
    });
    for (int i = 0; i < 50; ++i) {
        alice.connection.SendGuidCommand(CommandCode::GetMacro, alice.personalRoot, alice.number);
        const std::optional<wire::Packet> reply = alice.connection.Receive();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->header.code, Code(ServerCode::MacroData));
    }
    // Clears the atomic flag and joins the thread before the socket and the captured locals go out
    // of scope.
    flooding = false;
    flood.join();
}

} // namespace
} // namespace kv::server::test
