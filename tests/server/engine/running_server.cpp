/*
 * Runs a ServerRunner on its own thread for a test, on a free loopback port, gathering every log
 * line under a mutex; Stop asks the runner to stop and joins, which the destructor also does.
 */
#include "running_server.h"

#include "server/engine/server_log.h"

#include <stdexcept>

namespace kv::server::test {

ServeOptions TestServeOptions() {
    ServeOptions options;
    // Port 0 lets the system pick a free port, which tests read back through Port.
    options.port = 0;
    options.bind = "127.0.0.1";
    options.engine.failureDelay = std::chrono::milliseconds(50);
    return options;
}

RunningServer::RunningServer(IMacroStore& store, const ServeOptions& options) {
    std::string error;
    runner_ = ServerRunner::Open(store, options, error);
    if (!runner_) {
        throw std::runtime_error("cannot start the server: " + error);
    }
    SetLogSink([this](std::string_view line) {
        const std::lock_guard lock(mutex_);
        log_.emplace_back(line);
    });
    thread_ = std::thread([this] { runner_->Run(); });
}

RunningServer::~RunningServer() {
    Stop();
}

void RunningServer::Stop() {
    runner_->RequestStop();
    Join();
}

void RunningServer::Join() {
    if (thread_.joinable()) {
        thread_.join();
        // The sink is cleared only after the thread ends, so no log line reaches a destroyed
        // RunningServer.
        SetLogSink(nullptr);
    }
}

std::vector<std::string> RunningServer::LogLines() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

} // namespace kv::server::test
