// The repeat count, the line-break choice and the enlarged text, each run modally while a second
// thread drives it with messages, as a user's clicks and typing would.

#include "editing/small_dialogs/enlarged_edit_dlg_win.h"
#include "editing/small_dialogs/repeat_dialog_win.h"
#include "editing/small_dialogs/switch_to_play_keys_dlg_win.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <thread>
#include <vector>

#include "resources/editing_controls_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"

namespace kv_test {
namespace {

// Runs `dialog` modally while `drive` gets its window on a second thread; DoModal's result.
template <class Dialog> INT_PTR RunDriven(Dialog& dialog, int controlId, const std::function<void(HWND)>& drive) {
    // The lambda captures by reference, so `dialog`, `controlId` and `drive` must stay alive while
    // the thread runs; the join below makes sure they do.
    std::thread driver([&] {
        // Ample on a busy machine; a dialog that comes later still is closed, so that DoModal returns.
        constexpr DWORD kDialogUpMs = 20000;
        // Waiting for a window that holds `controlId` lets the driver find the dialog without
        // DoModal handing out its handle, because DoModal blocks this test's own thread.
        const HWND hwnd = WaitForDialogWithControl(controlId, kDialogUpMs);
        if (hwnd == nullptr) {
            ADD_FAILURE() << "the dialog did not come up within " << kDialogUpMs << " ms";
            // A dialog that only appears after the first timeout would otherwise stay open and
            // leave DoModal, and so the whole test, waiting forever.
            if (const HWND late = WaitForDialogWithControl(controlId, kDialogUpMs)) {
                ::PostMessageA(late, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
            return;
        }
        // `drive` has to end the dialog itself with a posted or sent command, or DoModal never
        // returns.
        drive(hwnd);
    });
    // The modal loop runs on the test's thread, which is why the driving is done from the other
    // thread.
    const INT_PTR result = dialog.DoModal();
    driver.join();
    return result;
}

// The posted WM_COMMAND carries BN_CLICKED and the button's handle, the same notification a real
// click sends; because it is posted, the modal loop handles it after any message the driver sent
// earlier.
void Click(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Each case gives the radio to click, the closing command and the DoModal result: OK returns 3, 4
// or 5 for the first, second or third button, and Cancel returns IDCANCEL whichever radio is
// checked.
TEST(SwitchToPlayKeysDlg, OkGivesTheChosenButtonPlusThreeAndCancelGivesIdCancel) {
    DialogsLibraryScope library;
    struct Case {
        int radio; // 0: left as it starts
        int command;
        INT_PTR result;
    };
    for (const Case& c : {Case{0, IDOK, 3}, Case{IDC_PLAYKEYS_SECOND, IDOK, 4}, Case{IDC_PLAYKEYS_THIRD, IDOK, 5},
                          Case{IDC_PLAYKEYS_THIRD, IDCANCEL, IDCANCEL}}) {
        SCOPED_TRACE(c.radio);
        kv::CSwitchToPlayKeysDlg dialog(nullptr);
        // This is read before any click, so every case also checks that the first button starts
        // out checked.
        bool firstCheckedAtStart = false;
        const INT_PTR result = RunDriven(dialog, IDC_PLAYKEYS_FIRST, [&](HWND hwnd) {
            firstCheckedAtStart = ::IsDlgButtonChecked(hwnd, IDC_PLAYKEYS_FIRST) == BST_CHECKED;
            // BM_CLICK is sent and therefore finishes before the posted OK or Cancel is handled.
            if (c.radio != 0) {
                ::SendDlgItemMessageA(hwnd, c.radio, BM_CLICK, 0, 0);
            }
            Click(hwnd, c.command);
        });
        EXPECT_TRUE(firstCheckedAtStart);
        EXPECT_EQ(result, c.result);
    }
}

TEST(RepeatDialog, OkWritesTheCountClampedToTheSpinsRange) {
    DialogsLibraryScope library;
    struct Case {
        uint32_t start;
        const char* typed; // null: Cancel
        uint32_t count;
    };
    for (const Case& c : {Case{7, "42", 42}, Case{1, "-5", 0}, Case{1, "20000", 10000}, Case{1, "10000", 10000},
                          Case{7, nullptr, 7}}) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "cancel");
        // `count` is passed by reference, so the dialog can write the result back into it.
        uint32_t count = c.start;
        kv::CRepeatDialog dialog(count, nullptr);
        std::string shown;
        int low = -1;
        int high = -1;
        const INT_PTR result = RunDriven(dialog, IDC_REPEAT_COUNT, [&](HWND hwnd) {
            // The field is read before anything is typed, so the check below shows that the dialog
            // starts from the incoming count.
            shown = WindowText(::GetDlgItem(hwnd, IDC_REPEAT_COUNT));
            ::SendDlgItemMessageA(hwnd, IDC_REPEAT_SPIN, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                                  reinterpret_cast<LPARAM>(&high));
            if (c.typed != nullptr) {
                ::SetDlgItemTextA(hwnd, IDC_REPEAT_COUNT, c.typed);
                Click(hwnd, IDOK);
            } else {
                ::SetDlgItemTextA(hwnd, IDC_REPEAT_COUNT, "99");
                // "99" is typed before Cancel to show that Cancel throws away what was typed.
                Click(hwnd, IDCANCEL);
            }
        });
        EXPECT_EQ(result, c.typed != nullptr ? IDOK : IDCANCEL);
        EXPECT_EQ(shown, std::to_string(c.start));
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 10000);
        EXPECT_EQ(count, c.count);
    }
}

// One entry per call of the picker callback: the owner window, the screen point and the submenu
// index it received.
struct PickCall {
    HWND owner;
    POINT point;
    int submenu;
};

TEST(EnlargedEditDlg, ButtonsOpenTheirSubmenuAndThePickReplacesTheSelection) {
    DialogsLibraryScope library;
    std::string text = "hello world";
    std::vector<PickCall> calls;
    std::string answer;
    // The picker returns whatever `answer` holds at that moment, so the driver sets it before each
    // click; an empty string means nothing was picked.
    kv::CEnlargedEditDlg dialog(text, nullptr, [&](HWND owner, POINT point, int submenu) {
        calls.push_back({owner, point, submenu});
        return answer;
    });
    RECT allButton{};
    RECT modifiersButton{};
    std::string allCaption;
    std::string modifiersCaption;
    std::string afterEmptyPick;
    std::vector<int> submenus;
    // This handle is captured on the driver thread and later compared with the owner the picker
    // received.
    HWND dialogWindow = nullptr;
    const INT_PTR result = RunDriven(dialog, IDC_ENLARGED_TEXT, [&](HWND hwnd) {
        dialogWindow = hwnd;
        const HWND edit = ::GetDlgItem(hwnd, IDC_ENLARGED_TEXT);
        ::GetWindowRect(::GetDlgItem(hwnd, 1108), &allButton);
        ::GetWindowRect(::GetDlgItem(hwnd, 1110), &modifiersButton);
        allCaption = WindowText(::GetDlgItem(hwnd, 1108));
        modifiersCaption = WindowText(::GetDlgItem(hwnd, 1110));

        // The caption without a tab: the whole menu; the pick replaces "world".
        answer = "$(Enter)";
        ::SendMessageA(edit, EM_SETSEL, 6, 11);
        ::SendDlgItemMessageA(hwnd, 1108, BM_CLICK, 0, 0);
        // Nothing picked: the text stays.
        answer.clear();
        ::SendMessageA(edit, EM_SETSEL, 0, 5);
        ::SendDlgItemMessageA(hwnd, 1110, BM_CLICK, 0, 0);
        // This is read between the empty pick and the insert. "hello world" with "world" (6..11)
        // replaced is already "hello $(Enter)", and the empty pick must leave that text unchanged.
        afterEmptyPick = WindowText(edit);
        // A pick at the cursor inserts.
        answer = ">";
        ::SendMessageA(edit, EM_SETSEL, 0, 0);
        ::SendDlgItemMessageA(hwnd, 1110, BM_CLICK, 0, 0);
        Click(hwnd, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The text goes from "hello world" to "hello $(Enter)", then the insert at position 0 gives
    // ">hello $(Enter)"; `text` receives it only because the run ended with OK.
    EXPECT_EQ(text, ">hello $(Enter)");
    EXPECT_EQ(afterEmptyPick, "hello $(Enter)");
    EXPECT_EQ(allCaption, "&Insert...");
    EXPECT_EQ(modifiersCaption, "Combinations");
    ASSERT_EQ(calls.size(), 3u);
    // Control 1108 asks for submenu -1, and the menu point is its button's top-right corner.
    EXPECT_EQ(calls[0].submenu, -1);
    EXPECT_EQ(calls[0].owner, dialogWindow);
    EXPECT_EQ(calls[0].point.x, allButton.right);
    EXPECT_EQ(calls[0].point.y, allButton.top);
    // The second call comes from control 1110 with submenu 1, again placed at its button's right
    // edge.
    EXPECT_EQ(calls[1].submenu, 1);
    EXPECT_EQ(calls[1].point.x, modifiersButton.right);
    // SubmenuOf maps a button id to the submenu it opens, with -1 for 1108 and 12 for 1121.
    EXPECT_EQ(dialog.SubmenuOf(1108), -1);
    EXPECT_EQ(dialog.SubmenuOf(1121), 12);
}

// 700 lines of 60 characters plus CR LF, followed by "end", make 43,403 characters, more than the
// 32,767 an edit control accepts by default.
TEST(EnlargedEditDlg, KeepsATextLongerThanAnEditsDefaultLimit) {
    DialogsLibraryScope library;
    // Short lines: an edit lays out one very long word slowly.
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += std::string(60, 'x') + "\r\n";
    }
    text += "end";
    const std::string original = text;
    kv::CEnlargedEditDlg dialog(text, nullptr, [](HWND, POINT, int) { return std::string(); });
    const INT_PTR result = RunDriven(dialog, IDC_ENLARGED_TEXT, [&](HWND hwnd) {
        // Selecting -1,-1 puts the caret at the end, and EM_REPLACESEL there appends "!". An edit
        // still at its default limit would refuse the append.
        const HWND edit = ::GetDlgItem(hwnd, IDC_ENLARGED_TEXT);
        ::SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        ::SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("!"));
        Click(hwnd, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The result equals original plus "!" only if the whole text was loaded and the appended
    // character was kept.
    EXPECT_EQ(text, original + "!");
}

} // namespace
} // namespace kv_test
