/*
 * Runs the kvserver binary as a child process through posix_spawn, with its standard streams
 * redirected to files, and waits on it by polling waitpid so that every wait has a time limit.
 * RunKvserver writes the input to a temporary file, runs the command to its end, and kills it on
 * timeout. ServerProcess::Start launches `serve` on port 0, appends its output to a log file, and
 * scans only the newly appended text for "listening on N" to learn the port. Reap and Stop are the
 * only places that record `ending_` and clear `pid_`, so a pid is never reaped twice.
 */
#include "server_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so that the child inherits the test process's environment.
extern char** environ;

namespace kv::system_test {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for a child process looks again.
constexpr std::chrono::milliseconds kPollStep{5};

// The one owner of a descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const noexcept { return fd_; }
    void Reset() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// The pointers point into the strings of `args`, so `args` must stay alive and unchanged while the
// result is in use. The trailing nullptr terminates the array as exec requires.
std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Spawns kvserver with stdin from `stdinFd` and stdout and stderr to `outputFd`.
pid_t Spawn(std::vector<std::string> args, int stdinFd, int outputFd) {
    // The binary path is both argv[0] and the path posix_spawn runs; there is no PATH search.
    args.insert(args.begin(), KvserverPath());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The callers open these descriptors with O_CLOEXEC, so the originals close at exec. The dup2
    // copies on 0, 1 and 2 do not keep that flag and stay open.
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    pid_t pid = -1;
    std::vector<char*> argv = Argv(args);
    // posix_spawn returns an error number instead of setting errno, so that number goes to
    // strerror.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + KvserverPath() + ": " + std::strerror(failed));
    }
    return pid;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Produces text such as "exit 3" for exit(3), or "signal 9" after SIGKILL.
std::string EndingOf(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// Waits for the child to end, at most `limit`; its wait status, or nothing.
std::optional<int> WaitChild(pid_t pid, std::chrono::milliseconds limit) {
    // Polling with WNOHANG instead of a blocking wait lets the limit be honoured. waitpid
    // returning 0 means the child is still running. A failure other than EINTR, for example a
    // child that was already reaped, gives nothing.
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

// Matches a line such as "VmHWM:   12345 kB". stoull skips the spaces and stops at " kB", so 12345
// becomes 12641280 bytes. If the file cannot be opened, getline fails at once and the result is
// nothing.
std::optional<uint64_t> StatusField(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoull(line.substr(field.size() + 1)) * 1024; // the value is in kB
        }
    }
    return std::nullopt;
}

} // namespace

const std::string& KvserverPath() {
    // Computed once and cached for the life of the process. KV_SERVER_BINARY in the environment
    // overrides the path built in at compile time.
    static const std::string path = [] {
        const char* fromEnvironment = std::getenv("KV_SERVER_BINARY");
        return std::string(fromEnvironment != nullptr ? fromEnvironment : KV_SERVER_BINARY);
    }();
    return path;
}

CommandResult RunKvserver(const std::vector<std::string>& args, const std::string& input,
                          std::chrono::milliseconds limit) {
    const TempFolder folder;
    const std::string inputPath = folder.File("stdin");
    const std::string outputPath = folder.File("output");
    // The temporary stream is flushed and closed at the end of this statement, so the child sees
    // the complete input.
    std::ofstream(inputPath, std::ios::binary) << input;
    const Fd in(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
    const Fd out(::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (in.Get() < 0 || out.Get() < 0) {
        throw std::runtime_error("cannot open the files of a kvserver command");
    }
    const pid_t pid = Spawn(args, in.Get(), out.Get());
    CommandResult result;
    // Uses the shell convention, so a child killed by SIGKILL reports 137. On timeout, exitStatus
    // keeps its default of -1, and the killed child is still reaped so that no zombie remains.
    if (const std::optional<int> status = WaitChild(pid, limit)) {
        result.exitStatus = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    } else {
        ::kill(pid, SIGKILL);
        WaitChild(pid, std::chrono::seconds(10));
    }
    // Read only after the child has ended, so the file holds everything it wrote.
    result.output = ReadFile(outputPath);
    return result;
}

bool KvserverCanServe(std::string& why) {
    const TempFolder folder;
    // `serve --help` must exit 0 and mention --port. Anything else counts as a binary without the
    // command, and the first 200 characters of its output go into `why`.
    const CommandResult help = RunKvserver({"--db", folder.File("probe.db"), "--", "serve", "--help"});
    if (help.exitStatus == 0 && help.output.find("--port") != std::string::npos) {
        return true;
    }
    why = "kvserver has no serve command yet (exit " + std::to_string(help.exitStatus) + ": " +
          help.output.substr(0, 200) + ")";
    return false;
}

ServerProcess::ServerProcess(std::string databasePath, std::vector<std::string> flags, std::string logPath)
    : databasePath_(std::move(databasePath)), flags_(std::move(flags)), logPath_(std::move(logPath)) {}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        Kill();
    }
}

bool ServerProcess::Start(std::string& error) {
    // Port 0 lets the server pick a free port; Start learns it from the log.
    std::vector<std::string> args{"--db", databasePath_, "serve", "--port", "0", "--bind", "127.0.0.1"};
    args.insert(args.end(), flags_.begin(), flags_.end());
    const Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The log is opened with O_APPEND, so a restart keeps the earlier runs' text.
    const Fd log(::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (in.Get() < 0 || log.Get() < 0) {
        error = "cannot open the server's log " + logPath_;
        return false;
    }
    // The size is taken before the spawn, so only this run's text is searched. For example, if 500
    // bytes remain from an earlier run, the search starts at byte 500.
    const std::string::size_type logStart = ReadFile(logPath_).size();
    pid_ = Spawn(args, in.Get(), log.Get());
    // Reset so that a restart never shows the previous run's ending or port.
    ending_.clear();
    port_ = 0;
    // The process starts under the sanitizers and opens the database first: allow a busy machine time.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    static const std::regex listening("listening on ([0-9]+)");
    for (;;) {
        const std::string text = ReadFile(logPath_).substr(logStart);
        std::smatch match;
        if (std::regex_search(text, match, listening)) {
            port_ = static_cast<uint16_t>(std::stoul(match[1].str()));
            return true;
        }
        // Running reaps an ended child, and Reap fills `ending_` for the message below.
        if (!Running()) {
            error = "kvserver serve ended (" + ending_ + ") before it listened:\n" + text;
            return false;
        }
        if (Clock::now() >= deadline) {
            error = "kvserver serve did not report its port within 30 s:\n" + text;
            Kill();
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

// Returns true when no child is tracked or the child has just been reaped. Returns false while it
// still runs or when waitpid fails. With `wait` set, this blocks until the child ends.
bool ServerProcess::Reap(bool wait) {
    if (pid_ <= 0) {
        return true;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (done == pid_) {
        ending_ = EndingOf(status);
        pid_ = -1;
        return true;
    }
    return false;
}

bool ServerProcess::Running() {
    return !Reap(false);
}

void ServerProcess::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so the blocking reap returns.
        Reap(true);
    }
}

std::optional<int> ServerProcess::Stop(std::chrono::milliseconds limit) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    ::kill(pid_, SIGTERM);
    const pid_t pid = pid_;
    const std::optional<int> status = WaitChild(pid, limit);
    if (!status) {
        // On timeout, Kill escalates and records "signal 9" through Reap.
        Kill();
        return std::nullopt;
    }
    ending_ = EndingOf(*status);
    pid_ = -1;
    // A server ended by a signal, for example an unhandled SIGTERM giving "signal 15", also yields
    // nothing. Ending() tells the two cases apart.
    return WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
}

std::optional<uint64_t> ServerProcess::PeakMemory() const {
    return pid_ > 0 ? StatusField(pid_, "VmHWM") : std::nullopt;
}

std::optional<uint64_t> ServerProcess::ResidentMemory() const {
    return pid_ > 0 ? StatusField(pid_, "VmRSS") : std::nullopt;
}

// Returns the whole file, including the text of earlier runs.
std::string ServerProcess::Log() const {
    return ReadFile(logPath_);
}

} // namespace kv::system_test
