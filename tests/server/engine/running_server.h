#pragma once
// The server's engine on loopback, on a free port, on a thread of the test; stopped and joined at the
// end. Its log lines are kept instead of printed.

#include "fake_macro_store.h"
#include "server/engine/server_runner_posix.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::server::test {

// Flags for tests: loopback, port 0, and short times wherever a test waits for one to pass.
ServeOptions TestServeOptions();

class RunningServer {
public:
    explicit RunningServer(IMacroStore& store, const ServeOptions& options = TestServeOptions());
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    uint16_t Port() const noexcept { return runner_->Port(); }
    int StopFd() const noexcept { return runner_->StopFd(); }
    // Asks the loop to stop and waits for it.
    void Stop();
    // Waits until the thread has ended (after a stop that came another way, such as a signal).
    void Join();
    std::vector<std::string> LogLines() const;

private:
    std::unique_ptr<ServerRunner> runner_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

} // namespace kv::server::test
