#pragma once
// A scratch folder and a scratch registry key of the test's own, removed afterwards.

#include <windows.h>

#include <string>

#include "shell/settings/registry_win.h"

namespace kv_test {

// A new empty folder under the temporary folder, ending with a backslash; deleted with its files.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
};

// HKCU\Software\KeyvaneTests\<unique>, deleted with its values afterwards.
class ScratchKey {
public:
    ScratchKey();
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    kv::RegistryKey& Key() noexcept { return m_key; }
    const std::string& Path() const noexcept { return m_path; }

private:
    std::string m_path;
    kv::RegistryKey m_key;
};

} // namespace kv_test
