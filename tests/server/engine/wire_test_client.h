#pragma once
// A small protocol client for the engine's tests: a TCP connection and a UDP socket on loopback that
// send and receive whole packets with kv_wire, every wait bounded. Unexpected answers throw, which
// GoogleTest reports as the test's failure.

#include "framework/macro_guid.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_reader.h"
#include "netclient/wire/wire_constants.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::server::test {

// Generous bounds: they only end a test that has already failed, so a busy machine never trips them.
inline constexpr std::chrono::milliseconds kReplyWait{10'000};

class TestConnection {
public:
    explicit TestConnection(uint16_t port); // connects to 127.0.0.1
    ~TestConnection();
    TestConnection(TestConnection&& other) noexcept;
    TestConnection& operator=(TestConnection&&) = delete;
    TestConnection(const TestConnection&) = delete;

    void SendRaw(std::span<const uint8_t> bytes);
    void Send(uint16_t code, std::span<const uint8_t> body = {}, uint16_t sessionNumber = 0);
    void Send(wire::CommandCode code, std::span<const uint8_t> body = {}, uint16_t sessionNumber = 0) {
        Send(wire::CodeOf(code), body, sessionNumber);
    }
    void SendGuidCommand(wire::CommandCode code, const MacroGuid& id, uint16_t sessionNumber = 0);

    // The next packet; nothing when the server closed first or the wait ran out.
    std::optional<wire::Packet> Receive(std::chrono::milliseconds limit = kReplyWait);
    // The next packet, which must be there (else throws).
    wire::Packet Expect(std::chrono::milliseconds limit = kReplyWait);
    // The code of the next packet, which must be `Status`.
    uint16_t ExpectStatus();

    // True when the server closes the connection within the limit (data before the end is dropped).
    bool WaitClosed(std::chrono::milliseconds limit = kReplyWait);
    // True when the server resets the connection within the limit, seen without reading.
    bool WaitReset(std::chrono::milliseconds limit = kReplyWait);
    void ShutdownSending();

private:
    int fd_ = -1;
    wire::PacketReader reader_;
};

class TestUdpSocket {
public:
    TestUdpSocket(); // bound to 127.0.0.1, a free port
    ~TestUdpSocket();
    TestUdpSocket(const TestUdpSocket&) = delete;
    TestUdpSocket& operator=(const TestUdpSocket&) = delete;

    uint16_t Port() const noexcept { return port_; }
    void SendTo(uint16_t port, std::span<const uint8_t> bytes);
    // The next datagram; nothing when none comes within the limit.
    std::optional<std::vector<uint8_t>> Receive(std::chrono::milliseconds limit = kReplyWait);

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A logged-in client: its request connection, notification socket, session and storage.
struct TestSession {
    TestConnection connection;
    std::unique_ptr<TestUdpSocket> udp;
    uint16_t number = 0;
    MacroGuid personalRoot;
    wire::Challenge challenge{};
};

// Opens a connection and logs in as the client does (a Greeting first is followed by AttachSession 0).
// Throws when the server does not accept.
TestSession LogIn(uint16_t port, const std::string& user, std::string_view password);

// Waits for the first packet of a new connection and, if it is a Greeting, asks for a challenge.
wire::Challenge ExpectChallenge(TestConnection& connection, uint16_t& sessionNumber);

std::vector<uint8_t> LoginBody(const std::string& user, std::string_view password,
                               const wire::Challenge& challenge, uint16_t udpPort);

} // namespace kv::server::test
