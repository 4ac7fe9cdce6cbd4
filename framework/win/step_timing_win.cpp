/*
 * Records named steps, each with a timestamp and thread id, into a fixed array made on first use
 * when the environment variable names a file. The notes are appended to that file when the static
 * log is destroyed at process exit.
 */
#include "framework/win/step_timing_win.h"

#include <windows.h>

#include <atomic>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {

namespace {

struct Note {
    const char* name;
    LONGLONG ticks;
    DWORD thread;
};

constexpr size_t kCapacity = 1 << 16;

class StepLog {
public:
    StepLog() {
        char path[MAX_PATH] = {};
        const DWORD length = ::GetEnvironmentVariableA("KEYVANE_TIMING", path, sizeof path);
        // A zero length means the variable is unset, and a length of the buffer size or more means
        // the path did not fit; both leave timing off.
        if (length > 0 && length < sizeof path) {
            path_ = path;
            // A failed allocation also leaves timing off, since On() tests only this pointer.
            notes_ = new (std::nothrow) Note[kCapacity];
        }
    }
    ~StepLog() { Write(); }
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;

    bool On() const noexcept { return notes_ != nullptr; }
    void Add(const char* name) noexcept {
        // The counter keeps growing past the capacity, so steps beyond 65536 are dropped and never
        // overwrite earlier notes.
        const size_t at = count_.fetch_add(1);
        if (at < kCapacity) {
            LARGE_INTEGER now;
            ::QueryPerformanceCounter(&now);
            notes_[at] = {name, now.QuadPart, ::GetCurrentThreadId()};
        }
    }

private:
    void Write() noexcept {
        if (notes_ == nullptr) {
            return;
        }
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        if (FILE* file = std::fopen(path_.c_str(), "a")) {
            const size_t n = count_.load() < kCapacity ? count_.load() : kCapacity;
            for (size_t i = 0; i < n; ++i) {
                // Ticks become microseconds: at 10,000,000 ticks per second, 25,000,000 ticks
                // print as 2500000.000.
                std::fprintf(file, "%lu %.3f %lu %s\n", ::GetCurrentProcessId(),
                             static_cast<double>(notes_[i].ticks) * 1e6 / static_cast<double>(frequency.QuadPart),
                             notes_[i].thread, notes_[i].name);
            }
            std::fclose(file);
        }
        delete[] notes_;
        notes_ = nullptr;
    }

    std::string path_;
    Note* notes_ = nullptr;
    std::atomic<size_t> count_{0};
};

StepLog& Log() {
    static StepLog log;
    return log;
}

} // namespace

void KvTimingStep(const char* name) noexcept {
    try {
        StepLog& log = Log();
        if (log.On()) {
            log.Add(name);
        }
    } catch (...) {
    }
}

} // namespace kv
