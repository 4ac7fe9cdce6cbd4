// Loading the language library by full path from a folder and checking its version, against real
// copies of the library built with other versions.

#include <gtest/gtest.h>

#include "framework/test_library_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/version.h"
#include "shell/resource_library_win.h"

namespace {

const kv::ProgramVersion kProgram{KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_BUILD};

bool IsLoaded(const std::string& path) {
    return ::GetModuleHandleA(path.c_str()) != nullptr;
}

TEST(ResourceLibraryTest, VersionResourceCarriesTheVersionHeaderNumbers) {
    const std::string path = kv_test::TestLibraryFolder("same") + "KvmRes.dll";
    HMODULE library = ::LoadLibraryExA(path.c_str(), nullptr, 0);
    ASSERT_NE(library, nullptr) << path;
    const std::optional<kv::FileVersion> version = kv::ReadModuleFileVersion(library);
    ::FreeLibrary(library);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(kv::ProgramVersion::FromFileVersion(*version), kProgram);
    // The test program itself has no version resource.
    EXPECT_FALSE(kv::ReadModuleFileVersion(::GetModuleHandleA(nullptr)).has_value());
}

TEST(ResourceLibraryTest, AcceptsOnlyACopyWithTheProgramsVersion) {
    struct Case {
        const char* variant;
        bool accepted;
    };
    const Case cases[] = {
        {"same", true},         {"other-minor", false},      {"other-major", false},
        {"other-build", false}, {"other-build-high", false}, {"no-version", false},
        {"missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const std::string folder = kv_test::TestLibraryFolder(c.variant);
        const std::string path = folder + "KvmRes.dll";
        ASSERT_FALSE(IsLoaded(path));
        const HMODULE library = kv::LoadResourceLibrary(folder, kProgram);
        EXPECT_EQ(library != nullptr, c.accepted);
        if (library != nullptr) {
            EXPECT_TRUE(kv::LoadModuleString(library, 10020).has_value());
            ::FreeLibrary(library);
        } else {
            EXPECT_FALSE(IsLoaded(path)) << "a refused library stays loaded";
        }
    }
}

// The library next to the program is the only one that counts: a good copy in the current
// folder is not picked up when the program's folder has none.
TEST(ResourceLibraryTest, IgnoresALibraryInTheCurrentFolder) {
    char previous[MAX_PATH] = {};
    ::GetCurrentDirectoryA(sizeof(previous), previous);
    ASSERT_TRUE(::SetCurrentDirectoryA(kv_test::TestLibraryFolder("same").c_str()));
    const HMODULE library = kv::LoadResourceLibrary(kv_test::TestLibraryFolder("missing"), kProgram);
    const HMODULE byBareName = kv::LoadResourceLibrary("", kProgram);
    ::SetCurrentDirectoryA(previous);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(byBareName, nullptr);
}

} // namespace
