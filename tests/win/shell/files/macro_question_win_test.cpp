// The macro question dialog from the language library: its text, its buttons as answers with the
// "for all" box, and the file operations' questions shown on screen.

#include "shell/files/macro_question_win.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/test_library_win.h"
#include "framework/win/resource_strings_win.h"
#include "shell/files/file_operations.h"

namespace kv_test {
namespace {

// Presses a button of the dialog once it is up, after setting the check box as asked.
class AnsweredQuestion final : public kv::CMacroQuestion {
public:
    // The null second argument is passed on to CMacroQuestion unchanged.
    AnsweredQuestion(std::string text, int button, bool forAll)
        : CMacroQuestion(std::move(text), nullptr), m_button(button), m_forAll(forAll) {}
    std::string shownText;
    bool iconShown = false;

protected:
    // The base runs first, so the text and icon are already set when they are read. The click is
    // posted rather than sent, so it is handled by the running modal loop after this returns, and
    // DoModal returns the button's id.
    BOOL OnInitDialog() override {
        const BOOL result = CMacroQuestion::OnInitDialog();
        char text[512] = {};
        ::GetDlgItemTextA(Hwnd(), kv::IDC_QUESTION_TEXT, text, sizeof text);
        shownText = text;
        // STM_GETICON returns a non-zero handle only when an icon is set on the control.
        iconShown = ::SendDlgItemMessageA(Hwnd(), kv::IDC_QUESTION_ICON, STM_GETICON, 0, 0) != 0;
        if (m_forAll) {
            ::CheckDlgButton(Hwnd(), kv::IDC_QUESTION_FOR_ALL, BST_CHECKED);
        }
        ::PostMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(m_button, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Item(m_button)));
        return result;
    }

private:
    int m_button;
    bool m_forAll;
};

TEST(MacroQuestion, EachButtonEndsTheDialogWithItsAnswer) {
    TestLibraryScope library;
    struct Case {
        int button;
        bool forAll;
    };
    // The button ids are passed straight to the dialog, and DoModal must return each one
    // unchanged.
    for (Case c : {Case{20081, false}, Case{20082, true}, Case{20083, true}, Case{IDCANCEL, true}}) {
        AnsweredQuestion dialog("Replace \"x\"?", c.button, c.forAll);
        EXPECT_EQ(dialog.DoModal(), c.button);
        EXPECT_EQ(dialog.shownText, "Replace \"x\"?");
        EXPECT_TRUE(dialog.iconShown);
        // Cancel is left out of the for-all check; the test asserts no value for it.
        if (c.button != IDCANCEL) {
            EXPECT_EQ(dialog.ForAll(), c.forAll) << c.button;
        }
    }
}

// The dialog of this process with the question's text control, or null.
HWND FindQuestionDialog() {
    // The lambda captures nothing, so it converts to the callback EnumWindows takes. The result
    // comes back through the struct whose address is passed as the data argument.
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                ::GetDlgItem(window, kv::IDC_QUESTION_FOR_ALL) != nullptr) {
                reinterpret_cast<Search*>(data)->found = window;
                // Returning FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Id 10246 gets a format that is known here, so the expected text can be written out exactly.
// Every other id still comes from the library.
class FormatStrings final : public kv::IResourceStrings {
public:
    std::string Load(uint32_t id) const override {
        return id == 10246 ? "%1 in %2: %3 / %4" : kv::ResourceModuleStrings().Load(id);
    }
};

TEST(MacroQuestion, TheFileQuestionsShowTheConflictWithItsInserts) {
    TestLibraryScope library;
    FormatStrings strings;
    kv::FileQuestionsWin questions(nullptr, strings);
    std::string seen;
    // AskConflict blocks this thread in a modal dialog, so a second thread polls for it. It looks
    // up to 500 times at 20 ms intervals, about 10 seconds.
    std::thread presser([&] {
        for (int i = 0; i < 500; ++i) {
            if (HWND dialog = FindQuestionDialog()) {
                char text[512] = {};
                ::GetDlgItemTextA(dialog, kv::IDC_QUESTION_TEXT, text, sizeof text);
                // `seen` is written on the presser thread, and the join before the check orders
                // that write before it is read.
                seen = text;
                ::SendMessageA(::GetDlgItem(dialog, kv::IDC_QUESTION_FOR_ALL), BM_SETCHECK, BST_CHECKED, 0);
                ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(20082, BN_CLICKED), 0);
                return;
            }
            ::Sleep(20);
        }
    });
    const kv::ConflictAnswer answer =
        questions.AskConflict(kv::ConflictQuestion{"Mail", "Texts", "Types old", "Types new"});
    presser.join();
    // %1 to %4 take the four fields of the question in order.
    EXPECT_EQ(seen, "Mail in Texts: Types old / Types new");
    // Button 20082 with the box checked must come back as kAnswerKeep with forAll set.
    EXPECT_EQ(answer.button, kv::kAnswerKeep);
    EXPECT_TRUE(answer.forAll);
}

TEST(MacroQuestion, TheLanguageLibraryHoldsTheFileMessages) {
    TestLibraryScope library;
    kv::ResourceModuleStrings strings;
    for (uint32_t id : {10012u, 10013u, 10243u, 10244u, 10245u, 10246u, 10247u, 10248u, 10256u, 10257u}) {
        EXPECT_FALSE(strings.Load(id).empty()) << id;
    }
    const std::string conflict = strings.Load(10246);
    for (const char* insert : {"%1", "%2", "%3", "%4"}) {
        EXPECT_NE(conflict.find(insert), std::string::npos) << insert;
    }
    // The messages of a file nested too deep name the limit the reader applies.
    const std::string limit = " " + std::to_string(kv::kMaxStoredTreeLevel) + " levels";
    // Each message must contain " N levels", where N is kMaxStoredTreeLevel, so that the text and
    // the reader's limit stay the same.
    for (uint32_t id : {kv::file_messages::kImportNestedTooDeep, kv::file_messages::kRestoreNestedTooDeep}) {
        EXPECT_NE(strings.Load(id).find(limit), std::string::npos) << id << ": " << strings.Load(id);
    }
}

} // namespace
} // namespace kv_test
