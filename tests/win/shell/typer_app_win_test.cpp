// Values the start-up routine works out from the process: the executable folder and whether to
// start hidden.

#include <gtest/gtest.h>

#include "shell/typer_app_win.h"

namespace {

// A path with no backslash, and the empty path, both give an empty folder. A UNC path keeps its
// leading double backslash.
TEST(ExecutableFolderTest, KeepsThePathUpToAndIncludingTheLastBackslash) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Keyvane\\Keyvane.exe", "C:\\Program Files\\Keyvane\\"},
        {"Z:\\Keyvane.exe", "Z:\\"},
        {"\\\\server\\share\\k\\Keyvane.exe", "\\\\server\\share\\k\\"},
        {"Keyvane.exe", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::ExecutableFolderOf(c.path), c.folder) << c.path;
    }
}

// Only the three minimised show commands count as starting hidden. SW_HIDE does not count, and
// neither do the normal, default or maximised commands.
TEST(StartupShowCommandTest, MinimisedStartsMeanStartHidden) {
    EXPECT_TRUE(kv::IsMinimisedShowCommand(SW_SHOWMINIMIZED));
    EXPECT_TRUE(kv::IsMinimisedShowCommand(SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(kv::IsMinimisedShowCommand(SW_MINIMIZE));
    EXPECT_FALSE(kv::IsMinimisedShowCommand(SW_SHOWNORMAL));
    EXPECT_FALSE(kv::IsMinimisedShowCommand(SW_SHOWDEFAULT));
    EXPECT_FALSE(kv::IsMinimisedShowCommand(SW_SHOWMAXIMIZED));
    EXPECT_FALSE(kv::IsMinimisedShowCommand(SW_HIDE));
}

} // namespace
