/*
 * Builds a ServerRunner from the serve options and drives `kvserver serve`: flags are parsed, the
 * sockets bound, shutdown signals installed and the loop run.
 */
#include "server/engine/server_runner_posix.h"

#include "server/engine/server_log.h"
#include "server/net/shutdown_signals_posix.h"

#include <cstdio>

namespace kv::server {

namespace {

// Only the output bound and write stall come from the options; the rest of LoopLimits keeps its
// defaults.
net::LoopLimits LoopLimitsOf(const ServeOptions& options) {
    net::LoopLimits limits;
    limits.maxOutputBytes = options.maxOutputBytes;
    limits.writeStall = options.writeStall;
    return limits;
}

} // namespace

std::unique_ptr<ServerRunner> ServerRunner::Open(IMacroStore& store, const ServeOptions& options,
                                                 std::string& error, WallClock wallClock) {
    // The bind text is checked before any socket is opened; on failure EventLoop::Open sets error
    // itself.
    const std::optional<net::IpAddress> bind = net::IpAddress::Parse(options.bind);
    if (!bind) {
        error = "not an IP address: " + options.bind;
        return nullptr;
    }
    std::unique_ptr<net::EventLoop> loop =
        net::EventLoop::Open(*bind, options.port, LoopLimitsOf(options), error);
    if (!loop) {
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<ServerRunner>(
        new ServerRunner(store, std::move(loop), options, std::move(wallClock)));
}

// loop_ is declared before engine_, so *loop_ exists when the engine takes it as its network.
ServerRunner::ServerRunner(IMacroStore& store, std::unique_ptr<net::EventLoop> loop,
                           const ServeOptions& options, WallClock wallClock)
    : loop_(std::move(loop)), engine_(store, *loop_, options.engine, std::move(wallClock)) {}

int RunServeCommand(IMacroStore& store, std::span<const std::string> args) {
    // --help or -h anywhere among the words prints the usage and returns 0 before any flag is
    // parsed.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(ServeUsage().c_str(), stdout);
            return 0;
        }
    }
    std::string error;
    const std::optional<ServeOptions> options = ParseServeOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kvserver serve: %s\n%s", error.c_str(), ServeUsage().c_str());
        return 2;
    }
    std::unique_ptr<ServerRunner> server = ServerRunner::Open(store, *options, error);
    if (!server) {
        std::fprintf(stderr, "kvserver serve: cannot listen on %s port %u: %s\n", options->bind.c_str(),
                     options->port, error.c_str());
        return 1;
    }
    // signals lives for the whole Run, so SIGTERM and SIGINT stop the loop only while it serves.
    const net::ShutdownSignals signals(server->StopFd());
    LogLine("listening on " + std::to_string(server->Port()));
    server->Run();
    LogLine("stopped");
    return 0;
}

} // namespace kv::server
