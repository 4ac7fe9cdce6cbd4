/*
 * Gives each settings test a registry key of its own and turns whole subtrees into comparable
 * text. SetUp builds a per-test name from the suite, the test and the process id. It clears any
 * leftover key of that name under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, then creates the
 * key under the current user only. TearDown removes the key from both roots again. DumpKey walks a
 * key recursively into a sorted set of lines, so equal subtrees give equal strings.
 */
#include "settings_test_keys_win.h"

#include "shell/settings/registry_win.h"

#include <cstdio>
#include <set>
#include <vector>

namespace kv::test {

namespace {

constexpr char kTestsKey[] = "SOFTWARE\\Glimmerfold\\KeyvaneTests";

void DeleteUnder(HKEY root, const std::string& name) {
    // A parent key that cannot be opened leaves nothing to delete, so that case is ignored.
    RegistryKey tests = RegistryKey::Open(root, kTestsKey, KEY_READ | KEY_WRITE);
    if (tests) {
        tests.DeleteSubtree(name);
    }
}

void Dump(HKEY key, const std::string& prefix, std::set<std::string>& lines) {
    // 16384 chars hold the longest value name the registry allows plus its terminator.
    std::vector<char> name(16384);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        // The first enumeration passes no data buffer and only learns the value's size;
        // enumeration ends at the first index that fails.
        DWORD size = 0;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        std::vector<BYTE> data(size + 1);
        nameLength = static_cast<DWORD>(name.size());
        DWORD got = static_cast<DWORD>(data.size());
        RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &got);
        std::string line = prefix + std::string(name.data(), nameLength) + " = " + std::to_string(type) + ":";
        // got is the byte count the second call actually wrote, so only real data is printed.
        for (DWORD i = 0; i < got; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", data[i]);
            line += hex;
        }
        lines.insert(line);
    }
    const RegistryKey borrowedNames = RegistryKey::Open(key, "", KEY_READ);
    for (const std::string& subkey : borrowedNames.SubkeyNames()) {
        lines.insert(prefix + subkey + "\\");
        const RegistryKey child = RegistryKey::Open(key, subkey, KEY_READ);
        if (child) {
            Dump(child.get(), prefix + subkey + "\\", lines);
        }
    }
}

} // namespace

void ScratchKeyTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." +
                             std::to_string(GetCurrentProcessId());
    m_scratch = std::string(kTestsKey) + "\\" + name;
    // Leftovers from an earlier run with the same process id are cleared under both roots before
    // the key is created.
    DeleteUnder(HKEY_CURRENT_USER, name);
    DeleteUnder(HKEY_LOCAL_MACHINE, name);
    ASSERT_TRUE(RegistryKey::Create(HKEY_CURRENT_USER, m_scratch));
}

void ScratchKeyTest::TearDown() {
    // sizeof includes kTestsKey's terminator, which takes the place of the backslash added in
    // SetUp, so the substring is exactly the bare test name.
    const std::string name = m_scratch.substr(sizeof kTestsKey);
    DeleteUnder(HKEY_CURRENT_USER, name);
    DeleteUnder(HKEY_LOCAL_MACHINE, name);
}

std::string DumpKey(HKEY root, const std::string& path) {
    const RegistryKey key = RegistryKey::Open(root, path, KEY_READ);
    if (!key) {
        return {};
    }
    std::set<std::string> lines;
    Dump(key.get(), "", lines);
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

} // namespace kv::test
