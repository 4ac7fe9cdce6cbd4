/*
 * Blocking loopback client used by the engine tests: TestConnection frames and sends packets over
 * TCP and reassembles replies, TestUdpSocket receives notice datagrams, and ExpectChallenge,
 * LoginBody and LogIn chain them into a logged-in TestSession. Sends loop until every byte is
 * written. Receives feed raw TCP bytes into reader_ until it yields a whole packet, waiting with
 * poll against a deadline. Failing to connect or send, or a missing or unexpected reply to an
 * Expect call, throws std::runtime_error, while Receive and the Wait calls report a timeout or
 * closure through their return value. LogIn needs a fresh connection, since it starts by waiting
 * for the server's opening packet.
 */
#include "wire_test_client.h"

#include "netclient/wire/login_body.h"
#include "netclient/wire/packet_builder.h"
#include "netclient/wire/password_digest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::server::test {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits until the descriptor is readable; false when the limit passes.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point until) {
    // The time left is recomputed on each pass and rounded up, so 0.4 ms left still polls for 1 ms
    // instead of 0. EINTR retries with the shorter time left, and any other poll error gives up as
    // a timeout.
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polled{fd, POLLIN, 0};
        const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what);
}

} // namespace

// Connects at once. A failed socket or connect throws with the errno text.
TestConnection::TestConnection(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw Failure(std::string("connect: ") + std::strerror(errno));
    }
}

TestConnection::~TestConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The moved-from object gets fd_ of -1, so its destructor closes nothing. reader_ moves along with
// it, so bytes already read are not lost; this is what lets LogIn return a TestSession by value.
TestConnection::TestConnection(TestConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reader_(std::move(other.reader_)) {}

void TestConnection::SendRaw(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in
        // the test process. A partial send continues from the new offset, and EINTR retries.
        const ssize_t put = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Failure(std::string("send: ") + std::strerror(errno));
        }
        sent += static_cast<size_t>(put);
    }
}

void TestConnection::Send(uint16_t code, std::span<const uint8_t> body, uint16_t sessionNumber) {
    const std::optional<std::vector<uint8_t>> packet =
        wire::BuildPacket(code, wire::PacketOrigin{sessionNumber, 0, 0x10000}, body);
    SendRaw(*packet);
}

void TestConnection::SendGuidCommand(wire::CommandCode code, const MacroGuid& id, uint16_t sessionNumber) {
    SendRaw(wire::BuildGuidCommand(code, wire::PacketOrigin{sessionNumber, 0, 0x10000}, id));
}

// A packet that reader_ already holds is returned before the socket is read, so one recv carrying
// two packets serves two calls. A limit of zero returns at once unless a whole packet is buffered.
// End of stream or a read error gives nullopt like a timeout, while a bad header throws.
std::optional<wire::Packet> TestConnection::Receive(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        wire::Packet packet;
        const wire::ReadStatus status = reader_.Next(packet);
        if (status == wire::ReadStatus::Ready) {
            return packet;
        }
        if (status == wire::ReadStatus::Fault) {
            throw Failure("the server sent an invalid header");
        }
        if (!WaitReadable(fd_, until)) {
            return std::nullopt;
        }
        uint8_t buffer[8192];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        reader_.Feed(std::span(buffer, static_cast<size_t>(got)));
    }
}

wire::Packet TestConnection::Expect(std::chrono::milliseconds limit) {
    std::optional<wire::Packet> packet = Receive(limit);
    if (!packet) {
        throw Failure("no reply from the server");
    }
    return *packet;
}

// Uses Expect's default wait. Any reply that is not a Status with a parsable body throws, naming
// the code received, so the caller gets only the status value.
uint16_t TestConnection::ExpectStatus() {
    const wire::Packet packet = Expect();
    const std::optional<wire::StatusReply> status = wire::ParseStatusBody(packet.body);
    if (packet.header.code != wire::CodeOf(wire::ServerCode::Status) || !status) {
        throw Failure("expected Status, got code " + std::to_string(packet.header.code));
    }
    return status->code;
}

// Data that arrives is read and dropped. Only end of stream or ECONNRESET counts as closed, so a
// peer that keeps the connection open until the limit yields false.
bool TestConnection::WaitClosed(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!WaitReadable(fd_, until)) {
            return false;
        }
        uint8_t buffer[8192];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            return true;
        }
    }
}

// Unread replies do not end this wait, since only POLLHUP or POLLERR returns true. Any other
// wake-up loops again with the time left.
bool TestConnection::WaitReset(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd polled{fd_, 0, 0}; // no events asked: only a hang-up or an error wakes it
        if (::poll(&polled, 1, static_cast<int>(left.count())) > 0 &&
            (polled.revents & (POLLHUP | POLLERR)) != 0) {
            return true;
        }
    }
}

// Half-closes the connection: the server reads end of stream, while this side can still receive
// its replies.
void TestConnection::ShutdownSending() {
    ::shutdown(fd_, SHUT_WR);
}

// After binding loopback with port 0, getsockname reads back the port the kernel chose. LogIn
// passes that port in the login body.
TestUdpSocket::TestUdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw Failure(std::string("UDP socket: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
}

TestUdpSocket::~TestUdpSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TestUdpSocket::SendTo(uint16_t port, std::span<const uint8_t> bytes) {
    const sockaddr_in address = Loopback(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// The buffer is sized to wire::kDatagramBufferSize and then shrunk to the length recv returned, so
// each call yields one datagram with its exact length.
std::optional<std::vector<uint8_t>> TestUdpSocket::Receive(std::chrono::milliseconds limit) {
    if (!WaitReadable(fd_, std::chrono::steady_clock::now() + limit)) {
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(wire::kDatagramBufferSize);
    const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0) {
        return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(got));
    return buffer;
}

// When the address already has a live session, the server opens with a Greeting. Sending
// AttachSession without a number then asks for a new session, whose Challenge follows. The session
// number is taken from the Challenge's header.
wire::Challenge ExpectChallenge(TestConnection& connection, uint16_t& sessionNumber) {
    wire::Packet first = connection.Expect();
    if (first.header.code == wire::CodeOf(wire::ServerCode::Greeting)) {
        connection.Send(wire::CommandCode::AttachSession);
        first = connection.Expect();
    }
    const std::optional<wire::Challenge> challenge = wire::ParseChallengeBody(first.body);
    if (first.header.code != wire::CodeOf(wire::ServerCode::Challenge) || !challenge) {
        throw Failure("expected Challenge, got code " + std::to_string(first.header.code));
    }
    sessionNumber = first.header.sessionNumber;
    return *challenge;
}

// The response is derived from the password's digest and the challenge, so a body only works with
// the challenge it was built for. A udpPort of 0 is passed through unchanged.
std::vector<uint8_t> LoginBody(const std::string& user, std::string_view password,
                               const wire::Challenge& challenge, uint16_t udpPort) {
    wire::LoginRequest request;
    request.userName = user;
    request.response = wire::LoginResponse(wire::PasswordDigest(password), challenge);
    request.udpPort = udpPort;
    return *wire::BuildLoginBody(request);
}

TestSession LogIn(uint16_t port, const std::string& user, std::string_view password) {
    // The number and challenge start empty and are filled by ExpectChallenge, and the personal
    // root is set only after the reply is checked.
    TestSession session{TestConnection(port), std::make_unique<TestUdpSocket>(), 0, {}, {}};
    session.challenge = ExpectChallenge(session.connection, session.number);
    session.connection.Send(wire::CommandCode::Login,
                            LoginBody(user, password, session.challenge, session.udp->Port()),
                            session.number);
    const wire::Packet reply = session.connection.Expect();
    const std::optional<MacroGuid> root = wire::ParseGuidBody(reply.body);
    // On refusal, the message carries the status code from the reply body, or 0 when the body is
    // not a status.
    if (reply.header.code != wire::CodeOf(wire::ServerCode::LoginAccepted) || !root) {
        const std::optional<wire::StatusReply> status = wire::ParseStatusBody(reply.body);
        throw Failure("login refused with status " + std::to_string(status ? status->code : 0));
    }
    session.personalRoot = *root;
    return session;
}

} // namespace kv::server::test
