// The program message box: text by number from the language library with its inserts, caption 10000
// with the error icon and 10020 otherwise, and the number as help context. The boxes are really
// shown and closed by a second thread.

#include <gtest/gtest.h>

#include "framework/message_box_watcher_win.h"
#include "framework/test_library_ids.h"
#include "framework/test_library_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/resource_strings_win.h"

namespace {

// In the Windows headers MB_ICONSTOP and MB_ICONHAND have the same value as MB_ICONERROR, and
// MB_ICONEXCLAMATION the same as MB_ICONWARNING. The cases therefore check every spelling of each
// icon against its caption.
TEST(ProgramMessageCaptionTest, ErrorIconTakesTheErrorCaption) {
    struct Case {
        UINT type;
        uint32_t caption;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, 10000},
        {MB_YESNO | MB_ICONSTOP, 10000},
        {MB_OKCANCEL | MB_ICONHAND, 10000},
        {MB_OK | MB_ICONWARNING, 10020},
        {MB_YESNO | MB_ICONQUESTION, 10020},
        {MB_OK | MB_ICONINFORMATION, 10020},
        {MB_OK, 10020},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, 10020},
    };
    for (const Case& c : cases) {
        // The type is printed in hex so a failing case can be matched to its flags.
        EXPECT_EQ(kv::ProgramMessageCaptionId(c.type), c.caption) << "type 0x" << std::hex << c.type;
    }
}

class ProgramMessageBoxTest : public ::testing::Test {
protected:
    // For each test's lifetime the tests' language library is the resource module.
    kv_test::TestLibraryScope library;
};

TEST_F(ProgramMessageBoxTest, FormatsTheLibraryStringWithItsInserts) {
    const kv::ResourceModuleStrings strings;
    const std::string inserts[] = {"a.kvm", "C:\\Backup"};
    // A reused insert appears at each of its places, an insert without a value becomes empty text,
    // and the text "100%" comes through unchanged.
    EXPECT_EQ(kv::FormatProgramMessage(strings, KV_TEST_STRING_INSERTS, inserts),
              "Copy a.kvm to C:\\Backup? (a.kvm again,  missing, 100%)");
    // With no inserts, every place becomes empty.
    EXPECT_EQ(kv::FormatProgramMessage(strings, KV_TEST_STRING_INSERTS, {}),
              "Copy  to ? ( again,  missing, 100%)");
    // An unknown number gives an empty string.
    EXPECT_EQ(kv::FormatProgramMessage(strings, 29999, inserts), ""); // no such string
}

TEST_F(ProgramMessageBoxTest, ErrorBoxShowsTextErrorCaptionIconAndHelpContext) {
    // The closer has to exist before the call, because ProgramMessageBox does not return until its
    // box is closed; the closer's thread presses OK.
    kv_test::MessageBoxCloser closer(IDOK);
    const int result =
        kv::ProgramMessageBox(nullptr, KV_TEST_STRING_INSERTS, MB_OK | MB_ICONERROR, {"one", "two"});
    // Result() waits for the watcher thread; seen is empty if no box appeared before its timeout.
    const std::optional<kv_test::SeenMessageBox> seen = closer.Result();
    ASSERT_TRUE(seen.has_value()) << "no message box appeared";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen->text, "Copy one to two? (one again,  missing, 100%)");
    EXPECT_EQ(seen->caption, kv::LoadResString(10000));
    EXPECT_EQ(seen->caption, "Keyvane Error");
    EXPECT_TRUE(seen->hasIcon);
    // The help context is the number of the message string.
    EXPECT_EQ(seen->helpContext, static_cast<DWORD>(KV_TEST_STRING_INSERTS));
}

TEST_F(ProgramMessageBoxTest, QuestionBoxShowsTheOrdinaryCaptionAndReturnsTheButton) {
    kv_test::MessageBoxCloser closer(IDNO);
    const int result =
        kv::ProgramMessageBox(nullptr, KV_TEST_STRING_INSERTS, MB_YESNO | MB_ICONQUESTION, {"x"});
    const std::optional<kv_test::SeenMessageBox> seen = closer.Result();
    ASSERT_TRUE(seen.has_value()) << "no message box appeared";
    // The button the watcher pressed comes back as the result.
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(seen->caption, kv::LoadResString(10020));
    EXPECT_EQ(seen->caption, "Keyvane");
    // With a single insert, the second place is empty.
    EXPECT_EQ(seen->text, "Copy x to ? (x again,  missing, 100%)");
}

} // namespace
