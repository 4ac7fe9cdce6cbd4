// kvserver through the protocol, reported and never asserted:
//   - requests per second on loopback for GetMacro of a typical text macro and for one StoreMacro commit
//     (database on disk, full sync), beside an echo over the same socket path in the same run;
//   - resident memory with 100,000 stored macros, idle and after one client fetched them all, and the
//     time of that fetch (database on /dev/shm, so that filling it takes seconds, not minutes);
//   - how the rate of new macros in one storage falls as the storage grows.
//
//   kv_bench_server [--seconds S] [--macros N]

#include "echo_server_posix.h"
#include "server_process.h"

#include "netclient/wire/packet_builder.h"
#include "tools/kvprobe/probe_client.h"
#include "tools/kvprobe/probe_macros.h"
#include "tools/kvprobe/probe_network_posix.h"
#include "tools/kvprobe/tree_fetch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace kv;
using namespace kv::system_test;
using probe::Clock;

constexpr double kMiB = 1024.0 * 1024.0;
const char* const kPassword = "bench-password";

struct Rate {
    double perSecond = 0;
    double microseconds = 0; // mean per request
};

// Runs `request` for `seconds` after a short warm-up.
Rate Measure(double seconds, const std::function<void()>& request) {
    for (int i = 0; i < 50; ++i) {
        request();
    }
    size_t count = 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point now = start;
    while (now < end) {
        request();
        ++count;
        now = Clock::now();
    }
    const double elapsed = std::chrono::duration<double>(now - start).count();
    return Rate{static_cast<double>(count) / elapsed, elapsed * 1e6 / static_cast<double>(count)};
}

void Require(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// A folder in /dev/shm (memory), removed at the end.
class MemoryFolder {
public:
    MemoryFolder() {
        std::string pattern = "/dev/shm/kvbench-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr, "cannot create a folder in /dev/shm");
        path_ = pattern;
    }
    ~MemoryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A server on `database` with one user "bench".
std::unique_ptr<ServerProcess> StartServer(const std::string& database, const std::string& log,
                                           std::vector<std::string> flags, bool addUser) {
    if (addUser) {
        const CommandResult added =
            RunKvserver({"--db", database, "user", "add", "bench"}, std::string(kPassword) + "\n");
        Require(added.exitStatus == 0, "user add: " + added.output);
    }
    auto server = std::make_unique<ServerProcess>(database, std::move(flags), log);
    std::string error;
    Require(server->Start(error), error);
    return server;
}

std::unique_ptr<probe::ProbeClient> LogIn(uint16_t port, const std::string& user = "bench") {
    probe::ClientOptions options;
    options.server = probe::Endpoint{"127.0.0.1", port};
    auto client = std::make_unique<probe::ProbeClient>(probe::PosixNetwork(), options);
    probe::Reply reply;
    Require(client->Login(user, kPassword, 0, reply), "login: " + reply.Describe());
    return client;
}

// A typical text macro: a name and a few lines of text.
std::string TypicalText(size_t n) {
    return "Dear customer,\r\nthank you for your message of today. We will answer within two working "
           "days.\r\n"
           "Kind regards\r\nThe support team #" +
           std::to_string(n);
}

void RequestRates(double seconds) {
    // The baseline: a GetMacro request's bytes sent to an echo server and read back as a packet.
    kv::bench::EchoServer echo;
    std::string error;
    std::unique_ptr<probe::IStreamSocket> socket = probe::PosixNetwork().Connect(
        probe::Endpoint{"127.0.0.1", echo.Port()}, "", Clock::now() + std::chrono::seconds(10), error);
    Require(socket != nullptr, error);
    probe::PacketConnection echoConnection(std::move(socket), std::chrono::seconds(10));
    const std::vector<uint8_t> request =
        wire::BuildGuidCommand(wire::CommandCode::GetMacro, wire::PacketOrigin{1, 0, 0x10000}, MacroGuid{});
    const Rate echoRate = Measure(seconds, [&] {
        echoConnection.SendRaw(request);
        Require(echoConnection.Receive().end == probe::ReceiveEnd::Packet, "the echo did not come back");
    });

    const TempFolder disk;
    std::unique_ptr<ServerProcess> server =
        StartServer(disk.File("bench.db"), disk.File("server.log"), {}, true);
    std::unique_ptr<probe::ProbeClient> client = LogIn(server->Port());
    const MacroGuid text = NewMacroGuid();
    const wire::MacroNode node = probe::TextNode(text, "Reply to customers", TypicalText(0));
    Require(client->StoreMacro(text, node).Ok(), "storing the text macro");
    const Rate getRate =
        Measure(seconds, [&] { Require(probe::MacroOf(client->GetMacro(text)).has_value(), "GetMacro"); });
    Require(client->LockMacro(text).Ok(), "LockMacro");
    size_t edit = 0;
    const wire::MacroNode edited = probe::TextNode(text, "Reply to customers", TypicalText(1));
    const Rate storeRate = Measure(seconds, [&] {
        Require(client->StoreMacro(text, ++edit % 2 == 0 ? node : edited).Ok(), "StoreMacro");
    });
    client->Logout();
    server->Stop();

    const MemoryFolder memory;
    server = StartServer(memory.File("bench.db"), memory.File("server.log"), {}, true);
    client = LogIn(server->Port());
    Require(client->StoreMacro(text, node).Ok() && client->LockMacro(text).Ok(), "text macro on /dev/shm");
    const Rate memoryStoreRate = Measure(seconds, [&] {
        Require(client->StoreMacro(text, ++edit % 2 == 0 ? node : edited).Ok(), "StoreMacro");
    });
    client->Logout();
    server->Stop();

    std::printf("request rates on loopback, one client, %.0f s each (GetMacro reply %zu bytes):\n", seconds,
                wire::EncodeMacroBody(text, node).size() + 24);
    std::printf("  %-40s %9.0f req/s  %8.1f us/req  1.00 of echo\n", "echo (baseline)", echoRate.perSecond,
                echoRate.microseconds);
    const auto row = [&](const char* what, const Rate& rate) {
        std::printf("  %-40s %9.0f req/s  %8.1f us/req  %.2f of echo\n", what, rate.perSecond,
                    rate.microseconds, rate.perSecond / echoRate.perSecond);
    };
    row("GetMacro, text macro", getRate);
    row("StoreMacro commit, database on disk", storeRate);
    row("StoreMacro commit, database on /dev/shm", memoryStoreRate);
}

// Stores `count` text macros in one menu under `root` (which must be the session's to lock). Requests go
// out in batches without waiting for each reply (the server still takes them one at a time).
void Fill(probe::ProbeClient& client, const MacroGuid& root, size_t count, size_t serial) {
    probe::PacketConnection& connection = *client.Connection();
    std::vector<MacroGuid> texts;
    for (size_t first = 0; first < count; first += 200) {
        const size_t batch = std::min<size_t>(200, count - first);
        for (size_t i = 0; i < batch; ++i) {
            const MacroGuid id = NewMacroGuid();
            texts.push_back(id);
            connection.Send(
                wire::CodeOf(wire::CommandCode::StoreMacro),
                wire::EncodeMacroBody(id, probe::TextNode(id, "macro", TypicalText(serial + first + i))),
                client.Origin());
        }
        for (size_t i = 0; i < batch; ++i) {
            Require(probe::ReplyOf(connection.Receive()).Ok(), "StoreMacro while filling");
        }
    }
    const MacroGuid menu = NewMacroGuid();
    Require(client.StoreMacro(menu, probe::MenuNode(menu, "menu", texts)).Ok(), "StoreMacro menu");
    Require(client.LockMacro(root).Ok(), "LockMacro root");
    Require(client.StoreMacro(root, probe::RootNode({menu})).Ok(), "StoreMacro root");
    Require(client.UnlockMacro(root).Ok(), "UnlockMacro root");
}

// The storage bounds are checked over the whole storage at every change, so filling one storage takes
// time that grows with the square of its size: the macros go to the personal storages of one user per
// 1,000 macros instead, and one client fetches them all, user after user.
void MemoryWithManyMacros(size_t count) {
    constexpr size_t kPerUser = 1000;
    const size_t users = (count + kPerUser - 1) / kPerUser;
    const MemoryFolder memory;
    const std::string database = memory.File("bench.db");
    for (size_t user = 0; user < users; ++user) {
        const CommandResult added = RunKvserver(
            {"--db", database, "user", "add", "bench" + std::to_string(user)}, std::string(kPassword) + "\n");
        Require(added.exitStatus == 0, "user add: " + added.output);
    }
    std::unique_ptr<ServerProcess> server = StartServer(database, memory.File("server.log"), {}, true);
    const double emptyResident = static_cast<double>(server->ResidentMemory().value_or(0)) / kMiB;
    const Clock::time_point fillStart = Clock::now();
    for (size_t user = 0; user < users; ++user) {
        std::unique_ptr<probe::ProbeClient> client = LogIn(server->Port(), "bench" + std::to_string(user));
        Fill(*client, client->PersonalRoot(), std::min(kPerUser, count - user * kPerUser), user * kPerUser);
        client->Logout();
    }
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();
    server->Stop();

    server = StartServer(database, memory.File("server.log"), {}, false);
    const double idleResident = static_cast<double>(server->ResidentMemory().value_or(0)) / kMiB;
    size_t fetched = 0;
    const Clock::time_point fetchStart = Clock::now();
    for (size_t user = 0; user < users; ++user) {
        std::unique_ptr<probe::ProbeClient> client = LogIn(server->Port(), "bench" + std::to_string(user));
        probe::NodeMap nodes;
        std::string error;
        Require(probe::FetchTree(*client, client->PersonalRoot(), nodes, error), error);
        fetched += nodes.size();
        client->Logout();
    }
    const double fetchSeconds = std::chrono::duration<double>(Clock::now() - fetchStart).count();
    const double afterResident = static_cast<double>(server->ResidentMemory().value_or(0)) / kMiB;
    const double peak = static_cast<double>(server->PeakMemory().value_or(0)) / kMiB;
    server->Stop();

    std::printf("%zu stored macros in %zu personal storages (filled in %.1f s):\n", count, users,
                fillSeconds);
    std::printf("  resident, empty database               %8.1f MiB\n", emptyResident);
    std::printf("  resident, idle after a restart         %8.1f MiB\n", idleResident);
    std::printf("  resident, after one client fetched all %8.1f MiB (peak %.1f MiB)\n", afterResident, peak);
    std::printf("  fetch of all %zu nodes (with logins), one GetMacro each: %.2f s (%.0f nodes/s)\n", fetched,
                fetchSeconds, static_cast<double>(fetched) / fetchSeconds);
}

// Time to add 1,000 macros to one storage that already holds `size` (the cost of the bound check that
// reads the whole storage).
void SingleStorageGrowth() {
    const MemoryFolder memory;
    std::unique_ptr<ServerProcess> server =
        StartServer(memory.File("bench.db"), memory.File("server.log"), {}, true);
    std::unique_ptr<probe::ProbeClient> client = LogIn(server->Port());
    std::printf("StoreMacro of new macros into one storage (database on /dev/shm):\n");
    size_t size = 0;
    for (const size_t upTo : {1000, 5000, 10000, 20000}) {
        while (size + 1000 < upTo) {
            Fill(*client, client->PersonalRoot(), 1000, size);
            size += 1000;
        }
        const Clock::time_point start = Clock::now();
        Fill(*client, client->PersonalRoot(), 1000, size);
        size += 1000;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  1,000 more at %6zu stored: %7.0f stores/s\n", size - 1000, 1000.0 / seconds);
    }
    client->Logout();
    server->Stop();
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    size_t macros = 100'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (flag == "--macros") {
            macros = static_cast<size_t>(std::atoll(argv[i + 1]));
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        std::printf("kvserver: %s\n", KvserverPath().c_str());
        RequestRates(seconds);
        SingleStorageGrowth();
        MemoryWithManyMacros(macros);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kv_bench_server: %s\n", failure.what());
        return 1;
    }
    return 0;
}
