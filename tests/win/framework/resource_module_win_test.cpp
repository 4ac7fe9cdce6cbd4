// Every lookup by number goes to the resource module; without one, lookups fail instead of
// reading the program file's own resources.

#include <gtest/gtest.h>

#include "framework/test_library_ids.h"
#include "framework/test_library_win.h"
#include "framework/win/framework_ids_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/resource_strings_win.h"

namespace {

// The current module is saved and put back at the end so that later tests find it unchanged.
TEST(ResourceModuleTest, WithoutAModuleNothingIsReadFromTheProgramFile) {
    const HINSTANCE previous = kv::ResourceModule();
    kv::SetResourceModule(nullptr);
    // The test program holds the class library's strings itself ...
    ASSERT_TRUE(kv::LoadModuleString(::GetModuleHandleA(nullptr), KV_IDS_DDX_NOT_AN_INTEGER).has_value());
    // ... but lookups by number do not fall back to it.
    EXPECT_EQ(kv::LoadResString(KV_IDS_DDX_NOT_AN_INTEGER), "");
    // Both ways of reading a string by number come back empty.
    EXPECT_EQ(kv::ResourceModuleStrings().Load(KV_IDS_DDX_NOT_AN_INTEGER), "");
    EXPECT_EQ(kv::LoadResBitmap(24000), nullptr);
    // Bitmaps and dialogs by number are not found either.
    EXPECT_EQ(kv::FindResDialog(KV_TEST_DIALOG), nullptr);
    kv::SetResourceModule(previous);
}

class ResourceLookupTest : public ::testing::Test {
protected:
    // For each test's lifetime the tests' language library is the resource module.
    kv_test::TestLibraryScope library;
};

TEST_F(ResourceLookupTest, StringsComeFromTheModuleWhole) {
    EXPECT_EQ(kv::LoadResString(10020), "Keyvane");
    EXPECT_EQ(kv::ResourceModuleStrings().Load(10000), "Keyvane Error");
    const std::string text = kv::LoadResString(KV_TEST_STRING_LONG);
    // The text is 150 numbered four-character pieces from 000. to 149., so its length and both
    // ends show that it was read without being cut.
    ASSERT_EQ(text.size(), 600u);
    EXPECT_EQ(text.substr(0, 8), "000.001.");
    EXPECT_EQ(text.substr(592), "148.149.");
}

TEST_F(ResourceLookupTest, MissingStringIsReportedAsMissing) {
    // LoadModuleString reports a missing string as nullopt, while LoadResString turns it into an
    // empty string.
    EXPECT_FALSE(kv::LoadModuleString(library.module(), 29999).has_value());
    EXPECT_EQ(kv::LoadResString(29999), "");
    // A null module also gives nullopt.
    EXPECT_FALSE(kv::LoadModuleString(nullptr, 10020).has_value());
}

TEST_F(ResourceLookupTest, PicturesMenusAndDialogsByNumber) {
    // Owners release the bitmap and the icon at the end of the test.
    kv::UniqueHbitmap strip(kv::LoadResBitmap(24000));
    EXPECT_TRUE(strip);
    // Icon 128 is asked for at size 16.
    kv::UniqueHicon icon(kv::LoadResIcon(128, 16));
    EXPECT_TRUE(icon);
    EXPECT_NE(kv::LoadResCursor(1000), nullptr);
    EXPECT_NE(kv::FindResDialog(KV_TEST_DIALOG), nullptr);
    // A number the library lacks gives null for every kind of resource.
    EXPECT_EQ(kv::FindResDialog(12345), nullptr);
    EXPECT_EQ(kv::LoadResBitmap(12345), nullptr);
    EXPECT_EQ(kv::LoadResMenu(12345), nullptr);
}

} // namespace
