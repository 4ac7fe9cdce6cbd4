/*
 * Watches the running GoogleTest test from a thread of its own, and reports and kills the process
 * once one test outlasts the bound. OnTestStart and OnTestEnd record the test's name and start
 * time under m_lock, and Watch polls them once a second until m_stop is set. Report prints the
 * name, saves the screen and writes every other thread's stack. StackOf walks each stack using
 * unwind tables that LoadedModules reads from each module's PE headers. The constructor starts the
 * thread, and the destructor stops and joins it.
 */
#include "hung_test_watchdog_win.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure_picture_win.h"
#include "screenshot_win.h"

namespace kv_test {

namespace {

constexpr DWORD kDefaultBoundSeconds = 150;
// Frames kept per thread; deeper stacks are cut off after this many addresses.
constexpr int kMaxFrames = 48;

// One loaded image: [base, end) is its address range, and functions stays null when it has no
// usable exception directory.
struct Module {
    DWORD64 base = 0;
    DWORD64 end = 0;
    std::string path;
    const RUNTIME_FUNCTION* functions = nullptr; // the module's unwind table, sorted by address
    DWORD functionCount = 0;
};

// The modules of this process with their unwind tables, read before any thread is stopped: a
// stopped thread may hold the loader's lock, which the system's own lookups take.
std::vector<Module> LoadedModules() {
    std::vector<Module> modules;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ::GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) {
        return modules;
    }
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32First(snapshot, &entry); more; more = ::Module32Next(snapshot, &entry)) {
        Module module;
        module.base = reinterpret_cast<DWORD64>(entry.modBaseAddr);
        module.end = module.base + entry.modBaseSize;
        module.path = entry.szExePath;
        // The headers are read straight from the loaded image in memory; only a 64-bit PE whose
        // directory list reaches the exception entry gets an unwind table.
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(entry.modBaseAddr);
        if (dos->e_magic == IMAGE_DOS_SIGNATURE) {
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(entry.modBaseAddr + dos->e_lfanew);
            if (nt->Signature == IMAGE_NT_SIGNATURE &&
                nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC &&
                nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXCEPTION) {
                const IMAGE_DATA_DIRECTORY& table =
                    nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
                // Each RUNTIME_FUNCTION covers one function's [BeginAddress, EndAddress) as
                // offsets from base, so the table's size divided by the entry size gives the
                // count.
                if (table.VirtualAddress != 0 && table.Size >= sizeof(RUNTIME_FUNCTION)) {
                    module.functions =
                        reinterpret_cast<const RUNTIME_FUNCTION*>(entry.modBaseAddr + table.VirtualAddress);
                    module.functionCount = table.Size / sizeof(RUNTIME_FUNCTION);
                }
            }
        }
        modules.push_back(std::move(module));
    }
    ::CloseHandle(snapshot);
    return modules;
}

// Linear search for the module whose range holds the address; null when none does.
const Module* ModuleOf(const std::vector<Module>& modules, DWORD64 address) {
    for (const Module& module : modules) {
        if (address >= module.base && address < module.end) {
            return &module;
        }
    }
    return nullptr;
}

// Binary search by offset in the module. Example: entries [0x1000,0x1050) and [0x1050,0x1100),
// offset 0x1060: low 0, high 2, middle 1 contains it and is returned. Null, meaning no entry
// covers the offset, is treated by StackOf as a leaf.
const RUNTIME_FUNCTION* FunctionOf(const Module& module, DWORD64 address) {
    const DWORD64 rva = address - module.base;
    DWORD low = 0;
    DWORD high = module.functionCount;
    while (low < high) {
        const DWORD middle = low + (high - low) / 2;
        const RUNTIME_FUNCTION& function = module.functions[middle];
        if (rva < function.BeginAddress) {
            high = middle;
        } else if (rva >= function.EndAddress) {
            low = middle + 1;
        } else {
            return &function;
        }
    }
    return nullptr;
}

// The return addresses on `thread`'s stack, innermost first. The thread is stopped only while its
// stack is read; nothing in between allocates or takes a lock.
int StackOf(HANDLE thread, const std::vector<Module>& modules, DWORD64 (&frames)[kMaxFrames]) {
    if (::SuspendThread(thread) == static_cast<DWORD>(-1)) {
        return 0;
    }
    int count = 0;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_FULL;
    if (::GetThreadContext(thread, &context)) {
        // The walk ends at kMaxFrames or when the unwound Rip becomes zero.
        while (count < kMaxFrames && context.Rip != 0) {
            frames[count++] = context.Rip;
            const Module* module = ModuleOf(modules, context.Rip);
            if (module == nullptr) {
                break; // code outside every module: the rest of the stack cannot be told
            }
            const RUNTIME_FUNCTION* function =
                module->functions != nullptr ? FunctionOf(*module, context.Rip) : nullptr;
            if (function == nullptr) {
                // A leaf function: the return address is on top of the stack.
                context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
                context.Rsp += 8;
                continue;
            }
            // RtlVirtualUnwind rewrites context in place to the caller's registers, Rip and Rsp
            // included, from the function's unwind codes; handlerData and establisherFrame are not
            // used.
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, module->base, context.Rip,
                               const_cast<RUNTIME_FUNCTION*>(function), &context, &handlerData,
                               &establisherFrame, nullptr);
        }
    }
    ::ResumeThread(thread);
    // Count of valid entries in frames; 0 when the thread could not be suspended or its context
    // read.
    return count;
}

// Writes a "[ THREAD   ] id" line per thread, then one "[ STACK    ] module|offset" line per
// frame, or "?|address" when the address lies outside every module.
void PrintStacks(std::FILE* out, DWORD watchdogThread) {
    const std::vector<Module> modules = LoadedModules();
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::fprintf(out, "[ STACK    ] none: the threads could not be listed\n");
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        // The watchdog's own thread is skipped: suspending itself would stop the thread doing the
        // report.
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId() || entry.th32ThreadID == watchdogThread) {
            continue;
        }
        HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                                     FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        DWORD64 frames[kMaxFrames];
        const int count = StackOf(thread, modules, frames);
        ::CloseHandle(thread);
        std::fprintf(out, "[ THREAD   ] %lu\n", entry.th32ThreadID);
        for (int i = 0; i < count; ++i) {
            // A return address points after its call; one byte back is inside the call's line.
            const DWORD64 address = i == 0 ? frames[i] : frames[i] - 1;
            if (const Module* module = ModuleOf(modules, address)) {
                std::fprintf(out, "[ STACK    ] %s|0x%llx\n", module->path.c_str(),
                            static_cast<unsigned long long>(address - module->base));
            } else {
                std::fprintf(out, "[ STACK    ] ?|0x%llx\n", static_cast<unsigned long long>(address));
            }
        }
    }
    ::CloseHandle(snapshot);
}

} // namespace

// The critical section is initialised before the thread starts, since Watch enters it. Without the
// event no thread is started and the watch is off.
HungTestWatchdog::HungTestWatchdog(DWORD boundMs) : m_boundMs(boundMs) {
    ::InitializeCriticalSection(&m_lock);
    m_stop.reset(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (m_stop) {
        m_thread.reset(::CreateThread(nullptr, 0, &HungTestWatchdog::Watch, this, 0, &m_threadId));
    }
}

// Signals m_stop and waits for Watch to return before the critical section it uses is deleted.
HungTestWatchdog::~HungTestWatchdog() {
    if (m_thread) {
        ::SetEvent(m_stop.get());
        ::WaitForSingleObject(m_thread.get(), INFINITE);
    }
    m_thread.reset();
    ::DeleteCriticalSection(&m_lock);
}

// Name and start time are set together under the lock, so Watch never pairs a new name with an old
// start.
void HungTestWatchdog::OnTestStart(const ::testing::TestInfo& test) {
    ::EnterCriticalSection(&m_lock);
    m_running = std::string(test.test_suite_name()) + "." + test.name();
    m_startedAt = ::GetTickCount();
    ::LeaveCriticalSection(&m_lock);
}

void HungTestWatchdog::OnTestEnd(const ::testing::TestInfo&) {
    ::EnterCriticalSection(&m_lock);
    m_running.clear();
    ::LeaveCriticalSection(&m_lock);
}

DWORD WINAPI HungTestWatchdog::Watch(void* self) {
    auto* watchdog = static_cast<HungTestWatchdog*>(self);
    // Polls once a second; once the destructor sets m_stop the wait returns WAIT_OBJECT_0 and the
    // loop ends.
    while (::WaitForSingleObject(watchdog->m_stop.get(), 1000) == WAIT_TIMEOUT) {
        ::EnterCriticalSection(&watchdog->m_lock);
        // Unsigned subtraction gives the elapsed time even across GetTickCount's wrap. Example:
        // bound 150000 ms, start 1000, now 152001: 151001 > 150000, so the test counts as hung.
        const bool hung = !watchdog->m_running.empty() &&
                          ::GetTickCount() - watchdog->m_startedAt > watchdog->m_boundMs;
        ::LeaveCriticalSection(&watchdog->m_lock);
        if (hung) {
            // Nothing may leave the thread procedure: whatever the report manages, the program
            // still ends as a time-out.
            try {
                watchdog->Report();
            } catch (...) {
                std::fputs("[ HUNG     ] the report of the hung test failed\n", stdout);
            }
            std::fflush(stdout);
            ::TerminateProcess(::GetCurrentProcess(), 124);
        }
    }
    return 0;
}

void HungTestWatchdog::Report() {
    ::EnterCriticalSection(&m_lock);
    // The name is copied so the lock is not held while printing, saving and walking stacks.
    const std::string name = m_running;
    ::LeaveCriticalSection(&m_lock);
    // Printed and flushed first, so the name is on record even if the picture or stacks step
    // fails.
    std::printf("[ HUNG     ] %s still runs after %lu s; the program ends here\n", name.c_str(),
                m_boundMs / 1000);
    std::fflush(stdout);
    const std::string folder = TestOutputFolder();
    std::FILE* stacks = nullptr;
    if (!folder.empty()) {
        ::CreateDirectoryA(folder.c_str(), nullptr);
        // For name "Suite.Test" this gives "Suite.Test.hung.png", since number 1 adds no suffix.
        const std::string picture = folder + "\\" + FailurePictureName(name, "hung", 1);
        if (SaveScreen(picture)) {
            std::printf("[ PICTURE  ] %s\n", picture.c_str());
        }
        const std::string stacksPath = folder + "\\hung-stacks.txt";
        stacks = std::fopen(stacksPath.c_str(), "w");
        if (stacks != nullptr) {
            std::printf("[ STACKS   ] %s\n", stacksPath.c_str());
        }
    }
    std::fflush(stdout);
    // Without an output folder or an openable file, the stacks go to stdout.
    PrintStacks(stacks != nullptr ? stacks : stdout, m_threadId);
    if (stacks != nullptr) {
        std::fclose(stacks);
    }
}

void InstallHungTestWatchdog() {
    DWORD seconds = kDefaultBoundSeconds;
    // An unset or empty variable keeps the default; text strtoul cannot read gives 0, which turns
    // the watch off.
    if (const char* text = std::getenv("KV_TEST_HANG_SECONDS"); text != nullptr && *text != '\0') {
        seconds = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    }
    if (seconds == 0) {
        return;
    }
    // GoogleTest owns and deletes the listeners it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new HungTestWatchdog(seconds * 1000));
}

} // namespace kv_test
