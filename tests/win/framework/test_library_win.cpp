/*
 * Finds the test program's folder and the testlib copies of the language library beside it.
 * TestLibraryScope loads testlib\same\KvmRes.dll and makes it the resource module for its
 * lifetime. Its destructor then restores the previous module and frees the library. When the load
 * fails the constructor throws, and the resource module stays as it was.
 */
#include "framework/test_library_win.h"

#include <stdexcept>

#include "framework/win/resource_module_win.h"

namespace kv_test {

std::string TestProgramFolder() {
    char path[MAX_PATH * 2] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string folder(path, length);
    // If the path has no backslash, npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.rfind('\\') + 1);
}

std::string TestLibraryFolder(const char* variant) {
    return TestProgramFolder() + "testlib\\" + variant + "\\";
}

TestLibraryScope::TestLibraryScope()
    : m_previous(kv::ResourceModule()),
      m_module(::LoadLibraryExA((TestLibraryFolder("same") + "KvmRes.dll").c_str(), nullptr, 0)) {
    if (m_module == nullptr) {
        throw std::runtime_error("the tests' language library is missing: " + TestLibraryFolder("same"));
    }
    kv::SetResourceModule(m_module);
}

TestLibraryScope::~TestLibraryScope() {
    // The previous module is restored before the library is freed, so the resource module never
    // names an unloaded library.
    kv::SetResourceModule(m_previous);
    ::FreeLibrary(m_module);
}

} // namespace kv_test
