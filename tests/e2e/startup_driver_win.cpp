// Starts the shipped Keyvane.exe from prepared program folders and checks the start-up check of
// the language library as a user meets it: with the library the program passes the check; without
// it, or with a library of another version, it shows its own error message and ends with a
// non-zero exit code. The message box is read and closed through its window.
//
// usage: startup_driver NAME=LIBRARY...   each a test copy of KvmRes.dll of another version
// environment: KV_DIST_DIR the program folder; KV_TEST_OUT_WIN or KV_TEST_OUT a folder for the
// prepared program folders. Unix paths (Wine) are taken as Z:\ paths.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_paths_win.h"

namespace {

using kv::e2e::Env;
using kv::e2e::WindowsPath;

constexpr const char* kExpectedText = "KVMRES.DLL was not found or its version is incorrect.";
constexpr const char* kExpectedCaption = "Keyvane Error";
constexpr DWORD kTimeLimitMs = 30000;
constexpr int kMessageTextId = 0xFFFF;

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(path.c_str());
            }
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(folder.c_str());
}

// Copies every file and folder of `from` into `to`, leaving out the top-level file `skip`.
bool CopyTree(const std::string& from, const std::string& to, const std::string& skip = "") {
    ::CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((from + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == ".." || ::lstrcmpiA(name.c_str(), skip.c_str()) == 0) {
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyTree(from + "\\" + name, to + "\\" + name) && ok;
        } else {
            ok = ::CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
        }
    } while (::FindNextFileA(find, &found));
    ::FindClose(find);
    return ok;
}

std::string WindowText(HWND window) {
    char buffer[1024] = {};
    const int length = ::GetWindowTextA(window, buffer, sizeof(buffer));
    return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof(className));
    if (pid == search.processId && ::IsWindowVisible(window) && std::string(className) == "#32770" &&
        ::GetDlgItem(window, kMessageTextId) != nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
    char className[32] = {};
    ::GetClassNameA(child, className, sizeof(className));
    if (::lstrcmpiA(className, "Static") == 0 &&
        (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

struct Run {
    bool started = false;
    bool ended = false;
    DWORD exitCode = 0;
    bool boxSeen = false;
    std::string boxText, boxCaption;
    bool boxHasIcon = false;
    bool accepted = false; // the program went on to create its relay window
};

// The relay window of the process: the program creates it once the library was accepted.
HWND RelayWindowOf(DWORD processId) {
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "KeyvaneFakeWnd", nullptr); window != nullptr;
         window = ::FindWindowExA(nullptr, window, "KeyvaneFakeWnd", nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        if (pid == processId) {
            return window;
        }
    }
    return nullptr;
}

// Starts `program` in `currentFolder`, closes its message box (OK) when one appears, ends a program
// that went on running (WM_QUIT to its thread), and waits for it to end.
Run StartProgram(const std::string& program, const std::string& currentFolder) {
    Run run;
    // The program gets no handles of the driver: a process it starts on demand (the shell's tray, a
    // service) could otherwise keep one open past the program's end.
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    run.started = ::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   currentFolder.c_str(), &startup, &process) != FALSE;
    if (!run.started) {
        return run;
    }
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < kTimeLimitMs) {
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            run.ended = true;
            break;
        }
        if (!run.accepted) {
            if (HWND relay = RelayWindowOf(process.dwProcessId)) {
                run.accepted = true;
                ::PostThreadMessageA(::GetWindowThreadProcessId(relay, nullptr), WM_QUIT, 0, 0);
            }
        }
        Search search{process.dwProcessId, nullptr};
        ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr && !run.boxSeen) {
            run.boxSeen = true;
            run.boxText = WindowText(::GetDlgItem(search.found, kMessageTextId));
            run.boxCaption = WindowText(search.found);
            ::EnumChildWindows(search.found, &FindIcon, reinterpret_cast<LPARAM>(&run.boxHasIcon));
            ::PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }
    if (!run.ended) {
        std::printf("startup: %s did not end within %lu ms; terminated\n", program.c_str(),
                    static_cast<unsigned long>(kTimeLimitMs));
        ::TerminateProcess(process.hProcess, 99);
        if (::WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
            std::printf("startup: %s did not end within 5 s of being terminated\n", program.c_str());
        }
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

struct Checker {
    std::string name;
    std::vector<std::string> failures;
    void Expect(bool condition, const std::string& what) {
        if (!condition) {
            failures.push_back(what);
        }
    }
    bool Report() const {
        if (failures.empty()) {
            std::printf("PASS %s\n", name.c_str());
        } else {
            for (const std::string& f : failures) {
                std::printf("FAIL %s: %s\n", name.c_str(), f.c_str());
            }
        }
        std::fflush(stdout);
        return failures.empty();
    }
};

void ExpectRefused(Checker& check, const Run& run) {
    check.Expect(run.started, "the program did not start");
    check.Expect(run.boxSeen, "no message box appeared");
    check.Expect(run.boxText == kExpectedText, "message text was \"" + run.boxText + "\"");
    check.Expect(run.boxCaption == kExpectedCaption, "caption was \"" + run.boxCaption + "\"");
    check.Expect(run.boxHasIcon, "the message box shows no icon");
    check.Expect(run.ended, "the program did not end after the message box was closed");
    check.Expect(run.exitCode != 0, "exit code 0 although the library was refused");
    check.Expect(!run.accepted, "it went on running although the library was refused");
}

// The program file's own strings 1 and 2 are the texts the message box must show.
bool ProgramStringsAreTheExpectedOnes(const std::string& program) {
    Checker check{"program's own strings", {}};
    HMODULE file = ::LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    check.Expect(file != nullptr, "cannot read " + program);
    if (file != nullptr) {
        char text[256] = {};
        char caption[256] = {};
        ::LoadStringA(file, 1, text, sizeof(text));
        ::LoadStringA(file, 2, caption, sizeof(caption));
        ::FreeLibrary(file);
        check.Expect(std::string(text) == kExpectedText, std::string("string 1 is \"") + text + "\"");
        check.Expect(std::string(caption) == kExpectedCaption,
                     std::string("string 2 is \"") + caption + "\"");
    }
    return check.Report();
}

} // namespace

int main(int argc, char** argv) {
    const std::string dist = WindowsPath(Env("KV_DIST_DIR"));
    std::string work = Env("KV_TEST_OUT_WIN");
    work = WindowsPath(work.empty() ? Env("KV_TEST_OUT") : work);
    if (dist.empty() || work.empty()) {
        std::fprintf(stderr, "startup_driver: KV_DIST_DIR and KV_TEST_OUT must be set\n");
        return 2;
    }
    const std::string root = work + "\\startup";
    RemoveTree(root);
    ::CreateDirectoryA(work.c_str(), nullptr);
    ::CreateDirectoryA(root.c_str(), nullptr);
    bool allPassed = ProgramStringsAreTheExpectedOnes(dist + "\\Keyvane.exe");

    // The shipped folder as it is.
    {
        Checker check{"library accepted", {}};
        const std::string folder = root + "\\accepted";
        check.Expect(CopyTree(dist, folder), "cannot copy " + dist);
        const Run run = StartProgram(folder + "\\Keyvane.exe", folder);
        check.Expect(run.started, "the program did not start");
        check.Expect(!run.boxSeen, "a message box appeared: \"" + run.boxText + "\"");
        check.Expect(run.ended && run.exitCode == 0, "exit code " + std::to_string(run.exitCode));
        check.Expect(run.accepted, "the program did not go on to create its relay window");
        allPassed = check.Report() && allPassed;
    }
    // No library beside the program.
    {
        Checker check{"library missing", {}};
        const std::string folder = root + "\\missing";
        check.Expect(CopyTree(dist, folder, "KvmRes.dll"), "cannot copy " + dist);
        ExpectRefused(check, StartProgram(folder + "\\Keyvane.exe", folder));
        allPassed = check.Report() && allPassed;
    }
    // A good library in the current folder does not stand in for the missing one.
    {
        Checker check{"library only in the current folder", {}};
        const std::string folder = root + "\\elsewhere";
        const std::string current = root + "\\elsewhere-current";
        check.Expect(CopyTree(dist, folder, "KvmRes.dll"), "cannot copy " + dist);
        ::CreateDirectoryA(current.c_str(), nullptr);
        check.Expect(::CopyFileA((dist + "\\KvmRes.dll").c_str(), (current + "\\KvmRes.dll").c_str(), FALSE),
                     "cannot copy the library");
        ExpectRefused(check, StartProgram(folder + "\\Keyvane.exe", current));
        allPassed = check.Report() && allPassed;
    }
    // Libraries of other versions, given on the command line as NAME=PATH.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        Checker check{"library " + name, {}};
        if (equals == std::string::npos) {
            check.Expect(false, "argument is not NAME=LIBRARY");
            allPassed = check.Report() && allPassed;
            continue;
        }
        const std::string library = WindowsPath(arg.substr(equals + 1));
        const std::string folder = root + "\\" + name;
        check.Expect(CopyTree(dist, folder, "KvmRes.dll"), "cannot copy " + dist);
        check.Expect(::CopyFileA(library.c_str(), (folder + "\\KvmRes.dll").c_str(), FALSE),
                     "cannot copy " + library);
        ExpectRefused(check, StartProgram(folder + "\\Keyvane.exe", folder));
        allPassed = check.Report() && allPassed;
    }
    std::printf("%s\n", allPassed ? "startup: all cases passed" : "startup: some cases FAILED");
    return allPassed ? 0 : 1;
}
