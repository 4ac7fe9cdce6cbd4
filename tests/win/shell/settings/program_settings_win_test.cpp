// The shipped program and its real settings key: a first start in a fresh prefix writes every
// default, a restart keeps what is stored, and older versions' settings move to the program's key
// while a newer version's key stays as it was. Runs only under Wine, whose prefix belongs to the test
// run, because it removes the program's settings.

#include "windows_paths_win.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"

#include "resources/main_window_ids.h"
#include "resources/version.h"
#include "settings_test_keys_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kv {
namespace {

constexpr char kSettingsKey[] =
    "SOFTWARE\\Glimmerfold\\Keyvane\\" KV_VERSION_STR(KV_VERSION_MAJOR) "." KV_VERSION_STR(KV_VERSION_MINOR);
constexpr DWORD kStartLimitMs = 60000;

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The program folder from the harness, as a Windows path with its trailing backslash.
std::string FolderPath(const std::string& path) {
    return kv_test::WindowsPath(path) + "\\";
}

class ProgramSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunningUnderWine()) {
            GTEST_SKIP() << "removes the program's settings: only in a prefix of the test run";
        }
        const char* dist = std::getenv("KV_DIST_DIR");
        if (dist == nullptr) {
            GTEST_SKIP() << "KV_DIST_DIR is not set (run through ctest)";
        }
        m_folder = FolderPath(dist);
        ASSERT_NE(GetFileAttributesA((m_folder + "Keyvane.exe").c_str()), INVALID_FILE_ATTRIBUTES)
            << m_folder;
        RemoveProductKey();
    }
    void TearDown() override {
        if (!m_folder.empty()) {
            RemoveProductKey();
        }
    }

    static void RemoveProductKey() {
        RegistryKey::Open(HKEY_CURRENT_USER, "SOFTWARE\\Glimmerfold", KEY_READ | KEY_WRITE)
            .DeleteSubtree("Keyvane");
    }

    // The relay window of the process, which the program creates once its start-up has loaded the
    // settings; null while there is none.
    static HWND RelayWindowOf(DWORD processId) {
        for (HWND window = FindWindowExA(nullptr, nullptr, "KeyvaneFakeWnd", nullptr); window != nullptr;
             window = FindWindowExA(nullptr, window, "KeyvaneFakeWnd", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == processId) {
                return window;
            }
        }
        return nullptr;
    }

    // The main window of the process (the dialog with the macro tree); null while there is none.
    static HWND MainWindowOf(DWORD processId) {
        for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", nullptr); window != nullptr;
             window = FindWindowExA(nullptr, window, "#32770", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == processId && GetDlgItem(window, IDC_MACRO_TREE) != nullptr) {
                return window;
            }
        }
        return nullptr;
    }

    // Starts Keyvane.exe hidden, as the autostart entry does, lets it settle in the tray, ends it as a
    // "-tutorial" start would (WM_QUIT to its thread) and waits for its end.
    void RunProgram() {
        std::string command = "\"" + m_folder + "Keyvane.exe\" -minimized";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMINNOACTIVE;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   m_folder.c_str(), &startup, &process))
            << GetLastError();
        const ULONGLONG start = GetTickCount64();
        HWND relay = nullptr;
        while ((relay = RelayWindowOf(process.dwProcessId)) == nullptr && GetTickCount64() - start < kStartLimitMs &&
               WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        }
        if (relay != nullptr) {
            // Settled: the main window is there and its thread is back in its message loop.
            HWND main = nullptr;
            while ((main = MainWindowOf(process.dwProcessId)) == nullptr &&
                   GetTickCount64() - start < kStartLimitMs &&
                   WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
            }
            EXPECT_NE(main, nullptr) << "the main window did not come";
            if (main != nullptr) {
                EXPECT_NE(SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_BLOCK, 10000, nullptr), 0);
            }
            PostThreadMessageA(GetWindowThreadProcessId(relay, nullptr), WM_QUIT, 0, 0);
        }
        const DWORD waited = WaitForSingleObject(process.hProcess, kStartLimitMs);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        if (waited != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "the program did not end";
        ASSERT_EQ(exitCode, 0u);
    }

    static RegistryKey Key(const std::string& path) {
        return RegistryKey::Create(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE);
    }

    std::string m_folder;
};

TEST_F(ProgramSettingsTest, FirstStartWritesTheDefaultsAndARestartKeepsTheValues) {
    RunProgram();
    {
        const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey);
        ASSERT_TRUE(key) << "no settings key after the first start";
        for (const DwordSetting& value : DwordSettings()) {
            const std::string name = value.name;
            if (name == "Window Width" || name == "Window Height") {
                // The main window stores its template's size when none is stored.
                EXPECT_GT(key.ReadDword(value.name).value_or(0), 0u) << value.name;
            } else {
                EXPECT_EQ(key.ReadDword(value.name), value.defaultValue) << value.name;
            }
        }
        EXPECT_EQ(key.ReadDword("Record hotkey"), 0u);
        EXPECT_EQ(key.ReadDword("Setup Wizard"), 0u) << "the first start takes the setup wizard's turn";
        EXPECT_EQ(key.ReadDword("Use GUIDs"), 1u);
        EXPECT_EQ(key.ReadString("Keyboard Layout", 255), m_folder + "Keyboards\\default.txt");
        EXPECT_EQ(key.ReadString("Server address", 255), "");
        EXPECT_FALSE(key.HasValue("Password"));
    }

    // Values changed in between survive the next run of the program.
    {
        RegistryKey key = Key(kSettingsKey);
        ASSERT_TRUE(key.WriteDword("Window Width", 640));
        ASSERT_TRUE(key.WriteDword("Record hotkey", 0x5A02FF)); // Ctrl and a key without a virtual-key code
        ASSERT_TRUE(key.WriteString("User name", "ada"));
        ASSERT_TRUE(key.WriteDword("Setup Wizard", 0));
    }
    RunProgram();
    const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey);
    EXPECT_EQ(key.ReadDword("Window Width"), 640u);
    EXPECT_EQ(key.ReadDword("Record hotkey"), 0x5A02FFu);
    EXPECT_EQ(key.ReadString("User name", 255), "ada");
    EXPECT_EQ(key.ReadDword("Setup Wizard"), 0u);
}

TEST_F(ProgramSettingsTest, OlderSettingsMoveInAndANewerVersionIsLeftAlone) {
    const std::string product = "SOFTWARE\\Glimmerfold\\Keyvane\\";
    ASSERT_TRUE(Key(product + "3.0").WriteDword("Window Width", 300));
    ASSERT_TRUE(Key(product + "4.1").WriteDword("Window Width", 410));
    ASSERT_TRUE(Key(product + "4.1").WriteString("User name", "from 4.1"));
    ASSERT_TRUE(Key(product + "99.0").WriteDword("Window Width", 9900));
    const std::string newer = test::DumpKey(HKEY_CURRENT_USER, product + "99.0");

    RunProgram();
    const RegistryKey key = RegistryKey::Open(HKEY_CURRENT_USER, kSettingsKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.ReadDword("Window Width"), 410u);
    EXPECT_EQ(key.ReadString("User name", 255), "from 4.1");
    EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, product + "4.1"));
    EXPECT_EQ(test::DumpKey(HKEY_CURRENT_USER, product + "99.0"), newer);
}

// The names the hotkey conflict lookup shows come from the language library.
TEST(SettingsStrings, TheLanguageLibraryNamesTheProgramHotkeysAndAMacroInAFolder) {
    const char* dist = std::getenv("KV_DIST_DIR");
    if (dist == nullptr) {
        GTEST_SKIP() << "KV_DIST_DIR is not set (run through ctest)";
    }
    const std::string library = FolderPath(dist) + "KvmRes.dll";
    const HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << library;
    const auto text = [module](uint32_t id) {
        char buffer[512] = {};
        const int length = LoadStringA(module, id, buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
    };
    const std::string record = text(IDS_HOTKEY_OWNER_RECORD);
    const std::string activation = text(IDS_HOTKEY_OWNER_ACTIVATION);
    const std::string card = text(IDS_HOTKEY_OWNER_REFERENCE_CARD);
    const std::string inFolder = text(IDS_HOTKEY_OWNER_MACRO_IN_FOLDER);
    FreeLibrary(module);
    EXPECT_FALSE(record.empty());
    EXPECT_FALSE(activation.empty());
    EXPECT_FALSE(card.empty());
    EXPECT_TRUE(record != activation && activation != card && record != card);
    EXPECT_NE(inFolder.find("%1"), std::string::npos);
    EXPECT_NE(inFolder.find("%2"), std::string::npos);
}

} // namespace
} // namespace kv
