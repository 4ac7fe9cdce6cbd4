#pragma once
// The built kvserver as a child process: the administration commands run to completion, and
// `kvserver serve` runs on loopback at a port it picks, with its log in a file. Every wait is bounded.

#include "tests/server/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kv::system_test {

using server_test::TempFolder;

struct CommandResult {
    int exitStatus = -1; // -1 when it did not end within the bound (it was killed)
    std::string output;  // stdout and stderr together
};

// Runs kvserver with `args` to its end (at most `limit`), `input` on its standard input.
CommandResult RunKvserver(const std::vector<std::string>& args, const std::string& input = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// True when the binary has the `serve` command; otherwise `why` says what it answered.
bool KvserverCanServe(std::string& why);

// `kvserver --db DB serve --port 0 --bind 127.0.0.1 FLAGS...`, running until stopped or killed.
class ServerProcess {
public:
    ServerProcess(std::string databasePath, std::vector<std::string> flags, std::string logPath);
    ~ServerProcess(); // kills a server still running
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the process and waits until it reports its port. False with `error` (and the log) when it
    // exits or says nothing in time.
    bool Start(std::string& error);
    uint16_t Port() const noexcept { return port_; }
    pid_t Pid() const noexcept { return pid_; }
    // True while the process has not ended.
    bool Running();
    // SIGKILL, then reaps it.
    void Kill();
    // SIGTERM and waits for the end; the exit status, or nothing when it had to be killed.
    std::optional<int> Stop(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // How the process ended, once it has: "exit N" or "signal N".
    const std::string& Ending() const noexcept { return ending_; }
    // Peak resident memory so far (VmHWM) in bytes; nothing once the process is gone.
    std::optional<uint64_t> PeakMemory() const;
    std::optional<uint64_t> ResidentMemory() const;
    std::string Log() const;

private:
    bool Reap(bool wait);

    std::string databasePath_;
    std::vector<std::string> flags_;
    std::string logPath_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string ending_;
};

// The path of the kvserver binary the tests run.
const std::string& KvserverPath();

} // namespace kv::system_test
