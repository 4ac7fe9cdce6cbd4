// The engine driven by a script of events read from the input: connections open, send arbitrary bytes,
// end their input or close; datagrams arrive; time passes; a connection may log in properly (the
// harness answers its challenge), so that the bytes after it reach the logged-in requests. The network
// below the engine only records; every reply is checked to be a well-formed packet.

#include "fake_macro_store.h"

#include "netclient/wire/datagram.h"
#include "netclient/wire/login_body.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_header.h"
#include "netclient/wire/packet_reader.h"
#include "netclient/wire/password_digest.h"
#include "server/engine/server_engine.h"
#include "server/engine/server_log.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace kv;
using namespace kv::server;

// Prints which property failed before aborting, so libFuzzer keeps the input and the log says why
// it was kept.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "engine fuzzer: %s\n", what);
        std::abort();
    }
}

// Keeps what the engine sends per connection, cut into packets, and the last challenge of each.
class RecordingNetwork final : public net::INetwork {
public:
    // Bytes for a connection this network has already closed are refused with false. Otherwise
    // they are fed to that connection's reader, so a packet split over several sends would still
    // be joined. After each send, though, the reader must stop at NeedMore with nothing pending:
    // each Send call must carry whole, valid packets.
    bool Send(net::ConnectionId id, std::span<const uint8_t> bytes) override {
        if (closed_.contains(id)) {
            return false;
        }
        wire::PacketReader& reader = replies_[id];
        reader.Feed(bytes);
        wire::Packet packet;
        wire::ReadStatus status;
        while ((status = reader.Next(packet)) == wire::ReadStatus::Ready) {
            if (packet.header.code == wire::CodeOf(wire::ServerCode::Challenge)) {
                const std::optional<wire::Challenge> challenge = wire::ParseChallengeBody(packet.body);
                Check(challenge.has_value(), "a challenge without 16 bytes");
                // Keeps the session number from the header together with the 16-byte challenge, so
                // that case 6 can answer with both; a later challenge on the same connection
                // replaces the earlier one.
                challenges_[id] = {packet.header.sessionNumber, *challenge};
            }
        }
        Check(status == wire::ReadStatus::NeedMore, "the engine sent an invalid packet");
        Check(reader.PendingBytes() == 0, "the engine sent part of a packet");
        return true;
    }
    // Closing only records the id; Closed() then makes the script treat the connection as no
    // longer live.
    void Close(net::ConnectionId id) override { closed_.insert(id); }
    void SetReading(net::ConnectionId, bool) override {}
    void SendDatagram(const net::Endpoint&, std::span<const uint8_t> bytes) override {
        Check(wire::CheckDatagram(bytes).Accepted(), "the engine sent an invalid datagram");
    }

    std::optional<std::pair<uint16_t, wire::Challenge>> ChallengeOf(net::ConnectionId id) const {
        const auto found = challenges_.find(id);
        if (found == challenges_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool Closed(net::ConnectionId id) const { return closed_.contains(id); }

private:
    std::map<net::ConnectionId, wire::PacketReader> replies_;
    std::map<net::ConnectionId, std::pair<uint16_t, wire::Challenge>> challenges_;
    std::set<net::ConnectionId> closed_;
};

// Reads the input in order. Past the end, Byte gives 0 and Bytes gives a shorter or empty span, so
// a cut-off event still runs with what is left.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::span<const uint8_t> Bytes(size_t count) {
        // at_ never exceeds size_, so this subtraction cannot wrap.
        count = std::min(count, size_ - at_);
        const std::span<const uint8_t> bytes(data_ + at_, count);
        at_ += count;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process, so the log sink is replaced before the first
    // run and left in place.
    static const bool quiet = [] {
        SetLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;

    test::FakeMacroStore store;
    store.AddUser("alice", "a");
    store.AddUser("bob", "b", false);
    RecordingNetwork network;
    EngineLimits limits;
    // Small limits that the script can reach. There are six connection targets and two addresses,
    // so the per-address bound of 4 can also be hit.
    limits.maxConnections = 6;
    limits.maxConnectionsPerAddress = 4;
    limits.maxSessionsPerUser = 2;
    limits.maxLocksPerSession = 4;
    // The clock callback always returns the same value, so a run depends only on the input bytes.
    ServerEngine engine(store, network, limits, [] { return int64_t{1'700'000'000}; });

    net::TimePoint now{};
    std::set<net::ConnectionId> open;
    // Raised on every open attempt, even a refused one, so no id is offered to the engine twice.
    // Targets only range over 1..6, so connections from the seventh attempt on get no further
    // events.
    net::ConnectionId nextId = 1;
    const std::array<net::IpAddress, 2> addresses = {net::IpAddress::FromIpv4(0x7F000001),
                                                     net::IpAddress::FromIpv4(0x0A000002)};
    Script script(data, size);
    while (!script.Done()) {
        const uint8_t op = script.Byte();
        // A target byte is read for every event, even for opens, datagrams and time, so each event
        // takes two bytes plus any payload.
        const net::ConnectionId target = 1 + script.Byte() % 6;
        // Live means the script opened the connection and the network has not recorded a close for
        // it.
        const bool live = open.contains(target) && !network.Closed(target);
        // op % 7 picks the event, and op / 7 % 2 picks the address or user. For example, op 7
        // opens from the second address, and op 13 logs in as bob.
        switch (op % 7) {
        case 0:
            if (engine.OnConnectionOpened(nextId, net::Endpoint{addresses[op / 7 % 2], 4000}, now)) {
                open.insert(nextId);
            }
            ++nextId;
            break;
        case 1:
            if (live) {
                engine.OnConnectionData(target, script.Bytes(script.Byte()), now);
            }
            break;
        case 2:
            if (live) {
                engine.OnConnectionInputEnded(target, now);
            }
            break;
        case 3:
            // erase reports the id at most once, so OnConnectionClosed is never repeated for an
            // id. It still runs when the engine itself closed the connection, because open keeps
            // the id until this event.
            if (open.erase(target) > 0) {
                engine.OnConnectionClosed(target, now);
            }
            break;
        case 4:
            engine.OnDatagram(net::Endpoint{addresses[op / 7 % 2], 5000}, script.Bytes(script.Byte()), now);
            break;
        case 5:
            // Adds 0 to 255 seconds; with 0, OnTime still runs at an unchanged time.
            now += std::chrono::seconds(script.Byte());
            engine.OnTime(now);
            break;
        case 6:
            // Login happens only after the engine has sent this connection a challenge. The reply
            // uses that user's right password and the challenge's session number, so the bytes
            // that follow reach the logged-in requests.
            if (const auto challenge = network.ChallengeOf(target); live && challenge) {
                const bool asBob = op / 7 % 2 == 1;
                wire::LoginRequest request;
                request.userName = asBob ? "bob" : "alice";
                request.response =
                    wire::LoginResponse(wire::PasswordDigest(asBob ? "b" : "a"), challenge->second);
                request.udpPort = 5000;
                const std::vector<uint8_t> body = *wire::BuildLoginBody(request);
                wire::PacketHeader header;
                header.code = wire::CodeOf(wire::CommandCode::Login);
                header.sessionNumber = challenge->first;
                // The total length covers the encoded header plus the body, so the packet is
                // complete in this one call.
                header.totalLength = static_cast<uint32_t>(wire::kHeaderSize + body.size());
                const auto head = wire::EncodeHeader(header);
                std::vector<uint8_t> packet(head.begin(), head.end());
                packet.insert(packet.end(), body.begin(), body.end());
                engine.OnConnectionData(target, packet, now);
            }
            break;
        }
    }
    // Stops the engine in whatever state the script left it, so shutdown with open connections and
    // sessions is covered too.
    engine.OnStop(now);
    return 0;
}
