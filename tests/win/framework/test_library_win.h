#pragma once
// Where the tests find their copies of the language library, and a scope that makes the copy
// with the program's version (testlib\same\KvmRes.dll) the resource module.

#include <windows.h>

#include <string>

namespace kv_test {

// The running test program's folder, ending with a backslash.
std::string TestProgramFolder();
// testlib\<variant>\ beside the test program; each holds a KvmRes.dll built for the tests:
// "same" (the program's version, plus test-only resources), "other-minor", "other-major",
// "other-build", "other-build-high", "no-version".
std::string TestLibraryFolder(const char* variant);

class TestLibraryScope {
public:
    TestLibraryScope();
    ~TestLibraryScope();
    TestLibraryScope(const TestLibraryScope&) = delete;
    TestLibraryScope& operator=(const TestLibraryScope&) = delete;

    HMODULE module() const { return m_module; }

private:
    HINSTANCE m_previous;
    HMODULE m_module;
};

} // namespace kv_test
