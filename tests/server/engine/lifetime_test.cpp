// How sessions end on a real server over loopback: expiry (with its locks and a Disconnected that asks
// to reconnect), keep-alives, keep-alives of unknown sessions, and SIGTERM, which tells every session
// to go.

#include "running_server.h"
#include "wire_test_client.h"

#include "netclient/wire/datagram.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/status_text.h"
#include "server/net/shutdown_signals_posix.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace kv::server::test {
namespace {

using wire::CommandCode;
using wire::NoticeKind;
using wire::StatusCode;

// Turns a StatusCode into its wire number so it compares with the number ExpectStatus returns.
constexpr uint16_t Code(StatusCode code) {
    return wire::CodeOf(code);
}

// A keep-alive carries only the session number in its origin; building it cannot fail here, so the
// optional is taken directly.
std::vector<uint8_t> KeepAlive(uint16_t sessionNumber) {
    return *wire::BuildPacket(CommandCode::KeepAlive, wire::PacketOrigin{sessionNumber, 0, 0});
}

// The notice in the next datagram of the socket; Ignored when none comes.
wire::ServerNotice NextNotice(TestUdpSocket& socket) {
    const std::optional<std::vector<uint8_t>> datagram = socket.Receive();
    return datagram ? wire::ReadServerNotice(*datagram) : wire::ServerNotice{};
}

class LifetimeTest : public ::testing::Test {
protected:
    LifetimeTest() {
        store_.AddUser("alice", "a");
        store_.AddUser("bob", "b");
        // x_ is a plain node listed by the common root, so both users may lock it.
        store_.Put(x_, MacroNode{1, {}, {1}}, kCommonRoot, kCommonRoot);
    }

    FakeMacroStore store_;
    const MacroGuid x_ = NewMacroGuid();
};

TEST_F(LifetimeTest, ExpiredSessionIsAskedToReconnectAndLosesItsLocks) {
    ServeOptions options = TestServeOptions();
    // No keep-alive is sent, so the session ends half a second after login while the test waits
    // below.
    options.engine.sessionLifetime = std::chrono::milliseconds(500);
    RunningServer server(store_, options);
    TestSession alice = LogIn(server.Port(), "alice", "a");
    alice.connection.SendGuidCommand(CommandCode::LockMacro, x_, alice.number);
    ASSERT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::Ok));

    // Receive waits for the server's datagram; the notice must name alice's session number in its
    // header.
    const std::optional<std::vector<uint8_t>> datagram = alice.udp->Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(wire::ReadServerNotice(*datagram).kind, NoticeKind::Reconnect);
    EXPECT_EQ(wire::CheckDatagram(*datagram).header.sessionNumber, alice.number);

    alice.connection.SendGuidCommand(CommandCode::GetMacro, x_, alice.number);
    // The TCP connection is still open, but the expired number is refused with LogInFirst.
    EXPECT_EQ(alice.connection.ExpectStatus(), Code(StatusCode::LogInFirst));
    TestSession bob = LogIn(server.Port(), "bob", "b");
    bob.connection.SendGuidCommand(CommandCode::LockMacro, x_, bob.number);
    // Bob can lock x_ only because the expiry released alice's lock.
    EXPECT_EQ(bob.connection.ExpectStatus(), Code(StatusCode::Ok)) << "the expired session's lock is gone";
}

TEST_F(LifetimeTest, KeepAlivesKeepASessionAlive) {
    ServeOptions options = TestServeOptions();
    options.engine.sessionLifetime = std::chrono::seconds(2);
    RunningServer server(store_, options);
    TestSession alice = LogIn(server.Port(), "alice", "a");
    // Keep-alives at a tenth of the lifetime for longer than a lifetime, then a request.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        alice.udp->SendTo(server.Port(), KeepAlive(alice.number));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    alice.connection.SendGuidCommand(CommandCode::GetMacro, x_, alice.number);
    // Had the keep-alives not renewed the session, the reply would be LogInFirst instead of
    // MacroData.
    EXPECT_EQ(alice.connection.Expect().header.code, wire::CodeOf(wire::ServerCode::MacroData));
}

TEST_F(LifetimeTest, KeepAliveOfAnUnknownSessionIsAnsweredWithReconnect) {
    RunningServer server(store_);
    TestUdpSocket stranger;
    // No session was opened on this server, so 4242 belongs to no one, and this address has not
    // been answered before.
    stranger.SendTo(server.Port(), KeepAlive(4242));
    EXPECT_EQ(NextNotice(stranger).kind, NoticeKind::Reconnect);
}

TEST_F(LifetimeTest, SigtermTellsEverySessionToGoAndStops) {
    RunningServer server(store_);
    TestSession alice = LogIn(server.Port(), "alice", "a");
    TestSession bob = LogIn(server.Port(), "bob", "b");
    {
        // The signals object lives only across the raise and the join; it is given the server's
        // stop descriptor, so SIGTERM ends Run and Join returns.
        const net::ShutdownSignals signals(server.StopFd());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        server.Join();
    }
    for (TestSession* session : {&alice, &bob}) {
        const std::optional<std::vector<uint8_t>> datagram = session->udp->Receive();
        ASSERT_TRUE(datagram.has_value());
        const wire::DatagramFrame frame = wire::CheckDatagram(*datagram);
        EXPECT_EQ(frame.header.code, wire::CodeOf(wire::ServerCode::Disconnected));
        EXPECT_EQ(frame.header.sessionNumber, session->number);
        EXPECT_EQ(wire::ReadServerNotice(*datagram).kind, NoticeKind::Disconnect);
        // The Disconnected body is exactly one byte, holding 1.
        ASSERT_EQ(frame.body.size(), 1u);
        EXPECT_EQ(frame.body[0], 1);
        // After the datagram each session's TCP connection is closed by the server as well.
        EXPECT_TRUE(session->connection.WaitClosed());
    }
}

} // namespace
} // namespace kv::server::test
