// Hostile clients against the running kvserver, on loopback only and bounded in count and time: broken
// framing, hostile macro nodes, dribbling and stalled senders, 2,000 connections at once and a UDP
// flood. Throughout, a normal client on 127.0.0.1 keeps fetching the common root: the server must
// never die, must keep answering it (worst latency printed; only a generous 5 s is asserted), and its
// peak memory must stay under the bound its flags imply:
//
//   VmHWM <= idle VmHWM + max-connections × (1 MiB packet + max-output-bytes) + 256 MiB
//
// (every connection may hold one incomplete packet of at most 1 MiB and its bounded output queue; the
// 256 MiB cover the allocator's reserve, which the sanitizers' quarantine makes large).

#include "system_fixture.h"

#include "netclient/wire/byte_order.h"
#include "netclient/wire/packet_builder.h"
#include "tools/kvprobe/probe_macros.h"
#include "tools/kvprobe/probe_network_posix.h"
#include "tools/kvprobe/tree_fetch.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace kv::system_test {
namespace {

using probe::Clock;
using probe::ProbeClient;
using probe::ReceiveEnd;
using probe::Reply;
using wire::CommandCode;

// These constants are passed to the server as flags in SetUpTestSuite. The first three also enter
// MemoryBound and the per-address check in TwoThousandConnections.
constexpr size_t kMaxConnections = 300;
constexpr size_t kMaxPerAddress = 64;
// 0x100000 + 64 is 1,048,640 bytes: one maximal 1 MiB packet plus 64 bytes.
constexpr size_t kMaxOutputBytes = 0x100000 + 64;
// Matches the "--read-seconds 2" flag; the stalled-sender tests time their expected closes against
// it.
constexpr auto kReadLimit = std::chrono::seconds(2);
constexpr auto kLatencyBound = std::chrono::seconds(5);
constexpr uint64_t kMiB = 1024 * 1024;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The normal client: fetches the common root again and again on its own thread and keeps the worst
// time a fetch took.
class NormalClient {
public:
    // `session_` is constructed in the initializer list, and the atomics are initialized before
    // the body runs. The thread started in the body therefore sees a logged-in session and zeroed
    // counters.
    explicit NormalClient(SystemServer& server) : session_(server.LogIn("alice", "127.0.0.1")) {
        thread_ = std::thread([this] { Run(); });
    }
    // Run sees `stop_` only after its current fetch and 20 ms pause, then logs out before join
    // returns.
    ~NormalClient() {
        stop_ = true;
        thread_.join();
    }
    NormalClient(const NormalClient&) = delete;
    NormalClient& operator=(const NormalClient&) = delete;

    Clock::duration Worst() const { return Clock::duration(worst_.load()); }
    size_t Fetches() const { return fetches_; }
    size_t Failures() const { return failures_; }
    uint16_t SessionNumber() const { return session_.client->SessionNumber(); }

private:
    void Run() {
        while (!stop_) {
            const Clock::time_point start = Clock::now();
            const Reply reply = session_->GetMacro(MacroGuid{});
            const Clock::duration took = Clock::now() - start;
            // A load followed by a store, not an atomic maximum; this is enough because only this
            // thread writes `worst_`.
            worst_ = std::max(worst_.load(), took.count());
            ++fetches_;
            // Any reply other than macro data counts as a failure, including a timeout or a closed
            // connection.
            if (!reply.Is(wire::ServerCode::MacroData)) {
                ++failures_;
                session_->Drop(); // the next fetch opens a new connection, as the client does
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // pacing, not ordering
        }
        session_->Logout();
    }

    Session session_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Held as raw ticks because the duration itself is not stored atomically; Worst() converts it
    // back.
    std::atomic<Clock::rep> worst_{0};
    std::atomic<size_t> fetches_{0};
    std::atomic<size_t> failures_{0};
};

class Hostile : public ::testing::Test {
public:
    // Runs once for the suite, so every test shares one server and its memory high-water mark.
    // When the server cannot be run, `server_` stays null, which TearDownTestSuite checks.
    static void SetUpTestSuite() {
        std::string why;
        if (!ServeAvailable(why)) {
            return;
        }
        // Raises this process's soft descriptor limit to the hard limit before the server starts.
        // TwoThousandConnections later sizes itself from the resulting soft limit.
        RaiseDescriptorLimit();
        server_ = new SystemServer({"--max-connections", std::to_string(kMaxConnections),
                                    "--max-connections-per-address", std::to_string(kMaxPerAddress),
                                    "--max-output-bytes", std::to_string(kMaxOutputBytes), "--read-seconds",
                                    "2", "--failure-delay-seconds", "0.05"});
        server_->Start();
        // The peak right after start is the idle baseline that MemoryBound adds to.
        idlePeak_ = server_->Process().PeakMemory().value_or(0);
    }

    // Prints the suite's memory and worst latency, then requires the server to stop with exit
    // status 0.
    static void TearDownTestSuite() {
        if (server_ == nullptr) {
            return;
        }
        const uint64_t peak = server_->Process().PeakMemory().value_or(0);
        std::printf("server memory: idle VmHWM %.1f MiB, peak VmHWM %.1f MiB, bound %.1f MiB\n",
                    static_cast<double>(idlePeak_) / kMiB, static_cast<double>(peak) / kMiB,
                    static_cast<double>(MemoryBound()) / kMiB);
        std::printf("normal client: worst latency over the suite %.1f ms\n", Milliseconds(suiteWorst_));
        EXPECT_EQ(server_->Process().Stop(), 0) << "kvserver did not end cleanly:\n"
                                                << server_->Process().Log();
        delete server_;
        server_ = nullptr;
    }

    // Each test gets its own normal client, which fetches the root for the whole test.
    void SetUp() override {
        KV_REQUIRE_SERVE();
        ASSERT_NE(server_, nullptr);
        normal_ = std::make_unique<NormalClient>(*server_);
    }

    // The counters are read before `normal_.reset()`, which joins the thread and logs out; the
    // checks follow. Because VmHWM is a high-water mark, each test's check covers the peak of
    // every test run so far in the suite.
    void TearDown() override {
        if (!normal_) {
            return;
        }
        const Clock::duration worst = normal_->Worst();
        const size_t fetches = normal_->Fetches();
        const size_t failures = normal_->Failures();
        normal_.reset();
        suiteWorst_ = std::max(suiteWorst_, worst);
        std::printf("normal client: %zu fetches, %zu failed, worst latency %.1f ms\n", fetches, failures,
                    Milliseconds(worst));
        EXPECT_TRUE(server_->Process().Running()) << "kvserver died:\n" << server_->Process().Log();
        EXPECT_EQ(failures, 0u);
        EXPECT_LT(worst, kLatencyBound);
        const std::optional<uint64_t> peak = server_->Process().PeakMemory();
        ASSERT_TRUE(peak);
        EXPECT_LE(*peak, MemoryBound());
    }

    static SystemServer& Server() { return *server_; }
    uint16_t NormalSessionNumber() const { return normal_->SessionNumber(); }

    // Opens a connection from `from` and takes the Challenge.
    static std::unique_ptr<ProbeClient> Connected(const std::string& from) {
        std::unique_ptr<ProbeClient> client = Server().NewClient(from);
        std::string error;
        if (!client->Open(error)) {
            throw std::runtime_error("connection from " + from + ": " + error);
        }
        return client;
    }

private:
    // With the flags here: 300 × (1,048,576 + 1,048,640) = 629,164,800 bytes (about 600 MiB).
    // Adding 256 MiB gives about 856 MiB above the idle peak.
    static uint64_t MemoryBound() {
        return idlePeak_ + kMaxConnections * (0x100000 + kMaxOutputBytes) + 256 * kMiB;
    }

    // Raises only the soft limit, only when it is below the hard limit, and ignores any failure.
    static void RaiseDescriptorLimit() {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    static SystemServer* server_;
    static uint64_t idlePeak_;
    static Clock::duration suiteWorst_;
    std::unique_ptr<NormalClient> normal_;
};

SystemServer* Hostile::server_ = nullptr;
uint64_t Hostile::idlePeak_ = 0;
Clock::duration Hostile::suiteWorst_{};

// BuildPacket's result is dereferenced directly, so the code and body given here must yield a
// packet.
std::vector<uint8_t> Packet(uint16_t code, std::vector<uint8_t> body, uint16_t session = 0) {
    return *wire::BuildPacket(code, wire::PacketOrigin{session, 0, 0x10000}, body);
}

// What the server does with broken framing: a reply and the end, or just the end; never a hang.
TEST_F(Hostile, BrokenFramingIsRefused) {
    // Each case is the bytes to send, whether sending stops afterwards, the status expected (none
    // means the server should just close), and whether the connection must end.
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        bool endInput;                  // the client stops sending after the bytes
        std::optional<uint16_t> status; // the reply expected, if any
        bool closes;
    };
    // A well-formed GetMacro with a 16-byte zero body. The cases below take it apart: the total
    // length is a 32-bit field at byte 4, the header length a 16-bit field at byte 22, and the
    // header is 24 bytes.
    const auto getMacro = [] {
        return Packet(wire::CodeOf(CommandCode::GetMacro), std::vector<uint8_t>(16, 0));
    };
    const Case cases[] = {
        {"truncated packet, then end of input",
         [&] {
             auto p = getMacro();
             // 30 bytes: the whole 24-byte header and 6 of the 16 body bytes.
             p.resize(30);
             return p;
         },
         true, std::nullopt, true},
        {"header only, then end of input",
         [&] {
             auto p = getMacro();
             p.resize(24);
             return p;
         },
         true, std::nullopt, true},
        {"total length 0x100001",
         [&] {
             auto p = getMacro();
             // 0x100001 is one byte over the 1 MiB that the "exactly 1 MiB" case below shows is
             // accepted.
             wire::StoreU32(&p[4], 0x100001);
             return p;
         },
         false, 400, true},
        {"total length 0xFFFFFFFF",
         [&] {
             auto p = getMacro();
             wire::StoreU32(&p[4], 0xFFFFFFFF);
             return p;
         },
         false, 400, true},
        {"header length 0",
         [&] {
             auto p = getMacro();
             wire::StoreU16(&p[22], 0);
             return p;
         },
         false, 400, true},
        {"header length 23",
         [&] {
             auto p = getMacro();
             wire::StoreU16(&p[22], 23);
             return p;
         },
         false, 400, true},
        {"header length 0xFFFF",
         [&] {
             auto p = getMacro();
             wire::StoreU16(&p[22], 0xFFFF);
             return p;
         },
         false, 400, true},
        {"24 bytes of 0xFF", [] { return std::vector<uint8_t>(24, 0xFF); }, false, 400, true},
        {"header length 28 (4 extra header bytes)",
         [&] {
             auto p = getMacro();
             p.insert(p.begin() + 24, 4, 0);
             wire::StoreU32(&p[4], static_cast<uint32_t>(p.size()));
             wire::StoreU16(&p[22], 28);
             return p;
         },
         false, 409, false},
        {"a packet of exactly 1 MiB",
         [] { return Packet(wire::CodeOf(CommandCode::GetMacro), std::vector<uint8_t>(0x100000 - 24, 7)); },
         false, 409, false},
        {"Login with a 1 MiB name and no NUL",
         [] { return Packet(wire::CodeOf(CommandCode::Login), std::vector<uint8_t>(0x100000 - 24, 'a')); },
         false, 400, false},
    };
    // A new connection for each case, so one case's close cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ProbeClient> client = Connected("127.0.0.10");
        probe::PacketConnection& connection = *client->Connection();
        connection.SendRaw(c.bytes());
        if (c.endInput) {
            connection.ShutdownSending();
        }
        // One receive decides: a status reply, or else the end of the connection.
        const Reply reply = probe::ReplyOf(connection.Receive());
        if (c.status) {
            EXPECT_TRUE(reply.IsStatus(*c.status)) << reply.Describe();
        } else {
            EXPECT_EQ(reply.end, ReceiveEnd::Closed) << reply.Describe();
        }
        if (c.closes) {
            EXPECT_TRUE(connection.WaitClosed(kReplyWait)) << "the connection stayed open";
        } else {
            // For cases that keep the connection open, a normal request on it must still get its
            // ordinary 409.
            EXPECT_TRUE(client->GetMacro(MacroGuid{}).IsStatus(409)) << "the connection does not go on";
        }
    }
}

// Hostile macro nodes from a logged-in user who holds every lock: each is refused and the tree stays
// as it was.
TEST_F(Hostile, HostileNodesAreRefused) {
    // Dave builds his own menu holding one text, lists it under the root, and keeps locks on all
    // three. Each refusal below must therefore come from the node itself, not from a missing lock.
    Session dave = Server().LogIn("dave", "127.0.0.11");
    const MacroGuid root{};
    const MacroGuid menu = NewId();
    const MacroGuid text = NewId();
    ExpectStatus(dave->StoreMacro(text, probe::TextNode(text, "t", "hello")), 200, "text");
    ExpectStatus(dave->StoreMacro(menu, probe::MenuNode(menu, "m", {text})), 200, "menu");
    ExpectStatus(dave->LockMacro(root), 200, "lock root");
    std::optional<wire::MacroBody> rootBody = probe::MacroOf(dave->GetMacro(root));
    ASSERT_TRUE(rootBody);
    rootBody->node.children.push_back(menu);
    ExpectStatus(dave->StoreMacro(root, rootBody->node), 200, "list the menu");
    ExpectStatus(dave->LockMacro(menu), 200, "lock menu");
    ExpectStatus(dave->LockMacro(text), 200, "lock text");
    probe::NodeMap before;
    std::string error;
    ASSERT_TRUE(probe::FetchTree(*dave, root, before, error)) << error;

    // Encodes a valid one-child menu, then overwrites the 32-bit child count at byte 18. For
    // example, 0x10000001 × 16 bytes per child is 0x1_0000_0010, which truncated to 32 bits is 16:
    // just the size of the one child actually sent.
    const auto countAt = [&](uint32_t count) {
        std::vector<uint8_t> body = wire::EncodeMacroBody(menu, probe::MenuNode(menu, "m", {text}));
        wire::StoreU32(&body[18], count);
        return body;
    };
    const auto node = [&](const MacroGuid& id, const wire::MacroNode& n) {
        return wire::EncodeMacroBody(id, n);
    };
    // The record and the kind disagree in each of these three nodes: a text record marked as a
    // menu, a menu record marked kind 1, and a text record with the additional-data kind.
    wire::MacroNode textAsMenu = probe::TextNode(menu, "m", "x");
    textAsMenu.kind = wire::kMenuKind;
    wire::MacroNode menuAsText = probe::MenuNode(text, "t");
    menuAsText.kind = 1;
    wire::MacroNode textAsData = probe::TextNode(text, "t", "x");
    textAsData.kind = wire::kAdditionalDataKind;
    // A fixed seed, so the random record is the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(200);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    // 65,000 distinct identifiers, varying only in their first word, none of which the server
    // holds.
    std::vector<MacroGuid> manyMissing(65000);
    for (size_t i = 0; i < manyMissing.size(); ++i) {
        manyMissing[i].words = {static_cast<uint32_t>(i + 1), 0x4000'0000, 0x80, 0x77};
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        uint16_t status;
    };
    const Case cases[] = {
        {"child count 0x10000001 (x16 wraps to 16)", countAt(0x10000001), 400},
        {"child count 0xFFFFFFFF", countAt(0xFFFFFFFF), 400},
        {"child count one more than the bytes", countAt(2), 400},
        {"a cycle (the menu lists the root)", node(menu, probe::MenuNode(menu, "m", {text, root})), 407},
        {"a self-child", node(menu, probe::MenuNode(menu, "m", {menu})), 407},
        {"a duplicate child", node(menu, probe::MenuNode(menu, "m", {text, text})), 407},
        {"another storage's root as a child", node(menu, probe::MenuNode(menu, "m", {dave->PersonalRoot()})),
         407},
        {"65,000 missing children", node(menu, probe::MenuNode(menu, "m", manyMissing)), 407},
        {"kind 5 with a text record", node(menu, textAsMenu), 400},
        {"kind 1 with a menu record", node(text, menuAsText), 400},
        {"kind 254 with a text record", node(text, textAsData), 400},
        {"a record of random bytes", node(text, wire::MacroNode{1, {}, noise}), 400},
        {"a record with a byte after the macro",
         [&] {
             wire::MacroNode n = probe::TextNode(text, "t", "x");
             n.record.push_back(0);
             return node(text, n);
         }(),
         400},
    };
    // Each body is sent raw as StoreMacro. As the cases show, malformed encodings expect 400 and
    // well-formed but inadmissible children expect 407.
    for (const Case& c : cases) {
        const Reply reply = dave->Request(CommandCode::StoreMacro, c.body);
        EXPECT_TRUE(reply.IsStatus(c.status)) << c.what << ": " << reply.Describe();
    }
    probe::NodeMap after;
    ASSERT_TRUE(probe::FetchTree(*dave, root, after, error)) << error;
    // Equality with the snapshot taken before shows that no refused node partly changed the tree.
    EXPECT_TRUE(after == before) << "a refused node changed the tree";
    dave->Logout();
}

// A packet dribbled one byte at a time is answered; senders that stall inside a packet are closed
// after the read limit; the normal client is served meanwhile.
TEST_F(Hostile, DribblingAndStalledSenders) {
    {
        // The 40-byte GetMacro goes out one byte every 10 ms, about 400 ms in all. It must still
        // be answered with the 409 this not-logged-in connection gets.
        std::unique_ptr<ProbeClient> client = Connected("127.0.0.12");
        const std::vector<uint8_t> packet =
            Packet(wire::CodeOf(CommandCode::GetMacro), std::vector<uint8_t>(16, 0), client->SessionNumber());
        for (const uint8_t byte : packet) {
            client->Connection()->SendRaw(std::span(&byte, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the dribble's pace
        }
        EXPECT_TRUE(probe::ReplyOf(client->Connection()->Receive()).IsStatus(409));
    }
    // 40 senders stall after part of a header or body.
    std::vector<std::unique_ptr<ProbeClient>> stalled;
    for (size_t i = 0; i < 40; ++i) {
        stalled.push_back(Connected("127.0.0.13"));
        std::vector<uint8_t> packet =
            Packet(wire::CodeOf(CommandCode::GetMacro), std::vector<uint8_t>(16, 0));
        // Lengths 1 to 39 of the 40-byte packet, so each sender stops somewhere before the end.
        // For example, i = 38 sends 39 bytes and i = 39 wraps back to 1 byte.
        packet.resize(1 + i % 39);
        stalled.back()->Connection()->SendRaw(packet);
    }
    // Timed from after the last partial send. `longest` ends as the time at which the last close
    // was seen, because the waits run in order.
    const Clock::time_point start = Clock::now();
    Clock::duration longest{};
    for (const std::unique_ptr<ProbeClient>& client : stalled) {
        EXPECT_TRUE(client->Connection()->WaitClosed(kReadLimit + std::chrono::seconds(10)))
            << "a stalled sender was not closed";
        longest = Clock::now() - start;
    }
    std::printf("40 stalled senders closed within %.0f ms (read limit 2000 ms)\n", Milliseconds(longest));
    // A close well before the 2 s read limit would mean the stalled senders were closed for some
    // other reason.
    EXPECT_GE(longest, kReadLimit - std::chrono::milliseconds(100)) << "closed before the read limit";
}

// Connections that each send all but the last bytes of a 1 MiB packet and stall: the server holds what
// arrived, no more, and lets go of it after the read limit.
TEST_F(Hostile, AlmostWholeMegabytePackets) {
    // 4 addresses × 60 = 240 connections, under both the 64-per-address and 300-total limits, so
    // every one is accepted and holds its partial packet.
    const std::vector<std::string> addresses{"127.0.0.30", "127.0.0.31", "127.0.0.32", "127.0.0.33"};
    const size_t count = 60 * addresses.size();
    std::vector<uint8_t> packet =
        Packet(wire::CodeOf(CommandCode::GetMacro), std::vector<uint8_t>(0x100000 - 24, 3));
    // The header still announces a full 1 MiB, so the server waits for the last 100 bytes that
    // never come.
    packet.resize(packet.size() - 100);
    const uint64_t before = Server().Process().ResidentMemory().value_or(0);
    std::vector<std::unique_ptr<ProbeClient>> clients;
    for (size_t i = 0; i < count; ++i) {
        clients.push_back(Connected(addresses[i % addresses.size()]));
        ASSERT_EQ(clients.back()->Connection()->SendRaw(packet), probe::IoResult::Ok);
    }
    // The resident sizes are only printed; the bound on peak memory is checked in TearDown.
    const uint64_t holding = Server().Process().ResidentMemory().value_or(0);
    for (const std::unique_ptr<ProbeClient>& client : clients) {
        EXPECT_TRUE(client->Connection()->WaitClosed(kReadLimit + std::chrono::seconds(10)));
    }
    std::printf(
        "%zu stalled packets of 1 MiB less 100 bytes: server resident %.1f MiB before, %.1f MiB while "
        "holding them, peak %.1f MiB\n",
        count, static_cast<double>(before) / kMiB, static_cast<double>(holding) / kMiB,
        static_cast<double>(Server().Process().PeakMemory().value_or(0)) / kMiB);
}

// 2,000 connections at once from four addresses: each address gets at most its share, the others are
// closed at once, none hangs, and the normal client on 127.0.0.1 is served throughout.
TEST_F(Hostile, TwoThousandConnections) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const size_t wanted = 2000;
    // Keeps 200 descriptors spare. For example, a soft limit of 1024 opens 824 connections; a
    // limit of 200 or less opens none.
    const size_t total = std::min<size_t>(wanted, limit.rlim_cur > 200 ? limit.rlim_cur - 200 : 0);
    const std::vector<std::string> addresses{"127.0.0.20", "127.0.0.21", "127.0.0.22", "127.0.0.23"};
    std::printf("opening %zu connections (descriptor limit %llu)\n", total,
                static_cast<unsigned long long>(limit.rlim_cur));
    std::vector<std::unique_ptr<ProbeClient>> clients;
    size_t connectFailures = 0;
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < total; ++i) {
        // Connections go round-robin across the four addresses; OpenRaw only connects and reads
        // nothing.
        std::unique_ptr<ProbeClient> client = Server().NewClient(addresses[i % addresses.size()]);
        std::string error;
        if (client->OpenRaw(error)) {
            clients.push_back(std::move(client));
        } else {
            ++connectFailures;
        }
    }
    size_t accepted = 0;
    size_t closed = 0;
    size_t hanging = 0;
    for (const std::unique_ptr<ProbeClient>& client : clients) {
        // The first thing each connection sees decides: a Challenge means served, a close means
        // refused, and anything else within 5 s counts as hanging.
        const probe::Received first = client->Connection()->Receive(std::chrono::seconds(5));
        if (first.end == ReceiveEnd::Packet &&
            first.packet.header.code == wire::CodeOf(wire::ServerCode::Challenge)) {
            ++accepted;
        } else if (first.end == ReceiveEnd::Closed) {
            ++closed;
        } else {
            ++hanging;
        }
    }
    std::printf("%zu connections in %.0f ms: %zu served, %zu closed by the server, %zu hanging, %zu not "
                "connected\n",
                total, Milliseconds(Clock::now() - start), accepted, closed, hanging, connectFailures);
    EXPECT_EQ(hanging, 0u);
    EXPECT_EQ(connectFailures, 0u);
    EXPECT_EQ(accepted + closed, total);
    EXPECT_GE(accepted, 1u);
    // At most 64 per address × 4 addresses = 256 may be served.
    EXPECT_LE(accepted, kMaxPerAddress * addresses.size());
    // Those served still work while all are open.
    const Reply reply = clients.front()->GetMacro(MacroGuid{});
    // A served connection gets the 409 of a not-logged-in request, and any other may already be
    // closed.
    EXPECT_TRUE(reply.IsStatus(409) || reply.end == ReceiveEnd::Closed) << reply.Describe();
}

// A flood of datagrams from 127.0.0.2 and above: forged keep-alives (also with the normal client's
// session number), notifications a client would send back, truncated, broken and oversized ones.
TEST_F(Hostile, UdpFlood) {
    constexpr size_t kSenders = 100;
    constexpr size_t kDatagrams = 20'000;
    std::vector<std::unique_ptr<probe::IDatagramSocket>> senders;
    for (size_t i = 0; i < kSenders; ++i) {
        std::string error;
        senders.push_back(
            probe::PosixNetwork().OpenDatagramSocket("127.0.0." + std::to_string(2 + i), error));
        ASSERT_TRUE(senders.back()) << error;
    }
    const probe::Endpoint server{"127.0.0.1", Server().Port()};
    std::mt19937 random(11);
    const auto keepAlive = [&](uint16_t session) {
        return Packet(wire::CodeOf(CommandCode::KeepAlive), {}, session);
    };
    // With the long-header datagram added below there are seven kinds, sent in turn. Slot 1 is the
    // keep-alive whose session number gets rewritten.
    std::vector<std::vector<uint8_t>> kinds{
        keepAlive(0),
        keepAlive(1),
        Packet(wire::CodeOf(wire::ServerCode::MacroChanged), std::vector<uint8_t>(16, 1)),
        Packet(wire::CodeOf(CommandCode::Login), std::vector<uint8_t>(100, 'x')),
        std::vector<uint8_t>(10, 0x56),
        std::vector<uint8_t>(9000, 0xAB),
    };
    {
        auto longHeader = keepAlive(0);
        wire::StoreU32(&longHeader[4], 0x100000); // announces far more than arrives
        kinds.push_back(longHeader);
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(10);
    size_t sent = 0;
    for (; sent < kDatagrams && Clock::now() < deadline; ++sent) {
        std::vector<uint8_t> datagram = kinds[sent % kinds.size()];
        // Slot 1 recurs at sent = 1, 8, 15, and so on. It carries the normal client's session
        // number when sent % 10 == 1 as well, that is, at sent = 1, 71, 141: one in ten of the
        // forged keep-alives.
        if (sent % kinds.size() == 1) {
            // Forged keep-alives: random numbers, and every tenth the normal client's own.
            wire::StoreU16(&datagram[8],
                           sent % 10 == 1 ? NormalSessionNumber() : static_cast<uint16_t>(random()));
        }
        // The 16-bit session number was written at byte 8 of the keep-alive; senders are also
        // taken in turn, so each address sends 200 datagrams.
        senders[sent % kSenders]->SendTo(server, datagram);
    }
    const Clock::duration took = Clock::now() - start;
    // Whatever the server answered, it answered to the senders: count it.
    size_t answers = 0;
    for (const auto& sender : senders) {
        probe::Datagram answer;
        // A deadline of now drains only the replies already queued, without waiting for more.
        while (sender->Receive(answer, wire::kDatagramBufferSize, Clock::now()) == probe::IoResult::Ok) {
            ++answers;
        }
    }
    std::printf("%zu datagrams from %zu addresses in %.0f ms; %zu answers came back\n", sent, kSenders,
                Milliseconds(took), answers);
    EXPECT_EQ(sent, kDatagrams) << "the flood took longer than its time bound";
    // With 20,000 sent, at most 2,000 answers are allowed.
    EXPECT_LE(answers, sent / 10) << "the server answers forged datagrams too freely";
    // A logged-in client still works after the flood.
    Session bob = Server().LogIn("bob", "127.0.0.200");
    EXPECT_TRUE(bob->GetMacro(MacroGuid{}).Is(wire::ServerCode::MacroData));
    bob->Logout();
}

} // namespace
} // namespace kv::system_test
