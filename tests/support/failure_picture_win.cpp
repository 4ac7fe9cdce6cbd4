#include "failure_picture_win.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "screenshot_win.h"
#include "windows_paths_win.h"

namespace kv_test {

namespace {

std::string SafeForFileName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return safe;
}

// The visible top-level windows of this process.
std::vector<HWND> OwnWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// What the test's windows show at the failure, as far as it reaches the screen within a bound: the
// other threads get two turns to paint (a message sent to each, answered or given up after a
// moment), then the screen is given until it shows what every window painted. The failing thread's
// own windows stay as they are: it is not made to handle messages.
void LetWindowsReachTheScreen() {
    const std::vector<HWND> windows = OwnWindows();
    const DWORD start = ::GetTickCount();
    for (int turn = 0; turn < 2; ++turn) {
        for (HWND window : windows) {
            if (::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId() &&
                ::GetTickCount() - start < 1000) {
                DWORD_PTR ignored = 0;
                ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &ignored);
            }
        }
    }
    const DWORD shown = ::GetTickCount();
    for (HWND window : windows) {
        while (::IsWindow(window) && !ScreenShowsClientArea(window) && ::GetTickCount() - shown < 500) {
            ::Sleep(10);
        }
    }
}

} // namespace

std::string TestOutputFolder() {
    const std::string windows = Env("KV_TEST_OUT_WIN");
    return WindowsPath(windows.empty() ? Env("KV_TEST_OUT") : windows);
}

std::string FailurePictureName(const std::string& suite, const std::string& test, int number) {
    std::string name = SafeForFileName(suite);
    if (!test.empty()) {
        name += "." + SafeForFileName(test);
    }
    if (number > 1) {
        name += "." + std::to_string(number);
    }
    return name + ".png";
}

void FailurePictures::OnTestStart(const ::testing::TestInfo& test) {
    const std::lock_guard lock(m_mutex);
    m_taken.erase(std::string(test.test_suite_name()) + "." + test.name());
}

void FailurePictures::OnTestPartResult(const ::testing::TestPartResult& result) {
    if (!result.failed()) {
        return;
    }
    // A listener must not throw into GoogleTest, which may be reporting from any thread.
    try {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        std::string suite = "global";
        std::string test;
        if (const ::testing::TestInfo* info = unit.current_test_info()) {
            suite = info->test_suite_name();
            test = info->name();
        } else if (const ::testing::TestSuite* running = unit.current_test_suite()) {
            suite = running->name();
        }
        const std::string folder = TestOutputFolder();
        if (folder.empty()) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        int& taken = m_taken[suite + "." + test];
        if (taken >= kPicturesPerTest) {
            return;
        }
        ++taken;
        ::CreateDirectoryA(folder.c_str(), nullptr);
        LetWindowsReachTheScreen();
        const std::string path = folder + "\\" + FailurePictureName(suite, test, taken);
        if (SaveScreen(path)) {
            std::printf("[ PICTURE  ] %s\n", path.c_str());
        } else {
            std::printf("[ PICTURE  ] none: the screen could not be saved to %s\n", path.c_str());
        }
        std::fflush(stdout);
    } catch (...) {
        std::fputs("[ PICTURE  ] none: saving the screen failed\n", stdout);
    }
}

void InstallFailurePictures() {
    // GoogleTest owns and deletes the listeners it is given.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailurePictures);
}

} // namespace kv_test
