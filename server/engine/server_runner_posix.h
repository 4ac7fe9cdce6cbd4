#pragma once
// kvserver's network side put together: the poll loop on its sockets with the engine as its handler.
// `kvserver serve` runs one until SIGTERM or SIGINT; tests run one on a thread, on port 0, and stop it.

#include "server/engine/serve_options.h"
#include "server/engine/server_engine.h"
#include "server/net/event_loop_posix.h"
#include "server/store/macro_store.h"

#include <memory>
#include <span>
#include <string>

namespace kv::server {

class ServerRunner {
public:
    // Binds the sockets. Nothing on failure, with `error` set.
    static std::unique_ptr<ServerRunner> Open(IMacroStore& store, const ServeOptions& options,
                                              std::string& error, WallClock wallClock = {});

    uint16_t Port() const noexcept { return loop_->Port(); }
    // Runs until RequestStop or, while a ShutdownSignals for StopFd lives, a signal.
    void Run() { loop_->Run(engine_); }
    // From any thread.
    void RequestStop() noexcept { loop_->RequestStop(); }
    int StopFd() const noexcept { return loop_->StopFd(); }

private:
    ServerRunner(IMacroStore& store, std::unique_ptr<net::EventLoop> loop, const ServeOptions& options,
                 WallClock wallClock);

    std::unique_ptr<net::EventLoop> loop_;
    ServerEngine engine_;
};

// `kvserver serve FLAGS` over an open store: parses the flags, listens (printing "listening on PORT" to
// stderr, also for port 0), serves until SIGTERM or SIGINT, then tells every session to disconnect.
// Returns the exit status: 0 after a shutdown, 2 for bad flags, 1 when it cannot listen.
int RunServeCommand(IMacroStore& store, std::span<const std::string> args);

} // namespace kv::server
