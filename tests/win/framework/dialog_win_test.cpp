// Dialogs from the language library, run modally and driven by messages they post to themselves:
// data exchange in both directions, validation that keeps the dialog open, exceptions that end it,
// the application's message filter and WM_QUIT.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "framework/message_box_watcher_win.h"
#include "framework/test_library_ids.h"
#include "framework/test_library_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/dialog_win.h"

namespace {

// OnInitDialog posts this message, so the script runs from the modal loop only once the dialog is
// fully set up.
constexpr UINT kRunScript = WM_APP + 40;

// The test dialog with four exchanged members. After initialisation it runs `script` once, from
// its own message loop.
class ExchangeDialog : public kv::CDialog {
public:
    // The handler calls the script on the dialog's thread, inside DoModal; an empty script is
    // skipped.
    ExchangeDialog() : CDialog(KV_TEST_DIALOG) {
        OnMessage(kRunScript, [this](WPARAM, LPARAM) {
            if (script) {
                script(*this);
            }
            return LRESULT{0};
        });
    }

    // Each test's script ends the run itself by pressing a button, posting WM_QUIT or throwing,
    // because nothing else closes the dialog.
    std::function<void(ExchangeDialog&)> script;
    // These starting values are what initialisation loads into the controls; radio 1 means the
    // second button of the group, which is the one checked at start.
    std::string text = "hello";
    int32_t number = 5;
    bool checked = true;
    int radio = 1;

    // What the controls showed right after initialisation.
    HWND initHwnd = nullptr;
    // These fields are filled after the base OnInitDialog, so they show what the exchange put into
    // the controls.
    std::string initText, initNumber;
    LRESULT initCheck = -1, initRadio[3] = {-1, -1, -1};

    // The buffer holds at most 255 characters, so longer text is cut off.
    std::string ItemText(int id) const {
        char buffer[256] = {};
        ::GetDlgItemTextA(Hwnd(), id, buffer, sizeof(buffer));
        return buffer;
    }
    // Press sends the message, so the command, with any validation and message box it triggers, is
    // fully handled before Press returns.
    void Press(int id) { ::SendMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

protected:
    // The base call comes first because the checks below expect the controls to show the members
    // already.
    BOOL OnInitDialog() override {
        const BOOL result = CDialog::OnInitDialog();
        initHwnd = Hwnd();
        initText = ItemText(KV_TEST_EDIT_TEXT);
        initNumber = ItemText(KV_TEST_EDIT_NUMBER);
        initCheck = ::SendMessageA(Item(KV_TEST_CHECK), BM_GETCHECK, 0, 0);
        for (int i = 0; i < 3; ++i) {
            initRadio[i] = ::SendMessageA(Item(KV_TEST_RADIO_FIRST + i), BM_GETCHECK, 0, 0);
        }
        ::PostMessageA(Hwnd(), kRunScript, 0, 0);
        return result;
    }

    // The fields are exchanged in order, and a refused number stops the exchange before the check
    // box and radio are saved.
    void DoDataExchange(kv::CDataExchange& dx) override {
        kv::DDX_Text(dx, KV_TEST_EDIT_TEXT, text);
        // The allowed range is 1 to 10 inclusive, so "11" and "0" are refused with the range
        // message.
        kv::DDX_Int(dx, KV_TEST_EDIT_NUMBER, number, 1, 10);
        kv::DDX_Check(dx, KV_TEST_CHECK, checked);
        kv::DDX_Radio(dx, KV_TEST_RADIO_FIRST, radio);
    }
};

class DialogTest : public ::testing::Test {
protected:
    kv_test::TestLibraryScope library;
};

TEST_F(DialogTest, InitialisationLoadsMembersAndOkSavesTheControls) {
    ExchangeDialog dialog;
    // " 7 " with its spaces is still read as 7, and checking the third radio saves `radio` as 2.
    dialog.script = [](ExchangeDialog& d) {
        ::SetDlgItemTextA(d.Hwnd(), KV_TEST_EDIT_TEXT, "changed text");
        ::SetDlgItemTextA(d.Hwnd(), KV_TEST_EDIT_NUMBER, " 7 ");
        ::CheckDlgButton(d.Hwnd(), KV_TEST_CHECK, BST_UNCHECKED);
        ::CheckRadioButton(d.Hwnd(), KV_TEST_RADIO_FIRST, KV_TEST_RADIO_FIRST + 2, KV_TEST_RADIO_FIRST + 2);
        d.Press(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);

    EXPECT_NE(dialog.initHwnd, nullptr);
    EXPECT_EQ(dialog.initText, "hello");
    EXPECT_EQ(dialog.initNumber, "5");
    EXPECT_EQ(dialog.initCheck, BST_CHECKED);
    EXPECT_EQ(dialog.initRadio[0], BST_UNCHECKED);
    EXPECT_EQ(dialog.initRadio[1], BST_CHECKED);
    EXPECT_EQ(dialog.initRadio[2], BST_UNCHECKED);

    EXPECT_EQ(dialog.text, "changed text");
    EXPECT_EQ(dialog.number, 7);
    EXPECT_FALSE(dialog.checked);
    EXPECT_EQ(dialog.radio, 2);

    // The window ended with the run and the object no longer refers to it.
    EXPECT_EQ(dialog.Hwnd(), nullptr);
    // `initHwnd` is kept only to show that the window is destroyed once DoModal returns.
    EXPECT_FALSE(::IsWindow(dialog.initHwnd));
}

TEST_F(DialogTest, CancelLeavesTheMembersAlone) {
    ExchangeDialog dialog;
    dialog.script = [](ExchangeDialog& d) {
        ::SetDlgItemTextA(d.Hwnd(), KV_TEST_EDIT_TEXT, "typed");
        d.Press(IDCANCEL);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The typed text is not saved because Cancel runs no exchange.
    EXPECT_EQ(dialog.text, "hello");
}

// A number the exchange refuses: the user is told why, the dialog stays open with the focus on
// the field, and the exchange stops there (the refused value and the fields after it are not saved).
TEST_F(DialogTest, RefusedNumberKeepsTheDialogOpenAndStopsTheExchange) {
    struct Case {
        const char* entered;
        const char* message;
    };
    const Case cases[] = {
        {"11", "Please enter a whole number from 1 to 10."},
        {"0", "Please enter a whole number from 1 to 10."},
        {"seven", "Please enter a whole number."},
        {"", "Please enter a whole number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        ExchangeDialog dialog;
        // This stays empty if no message box appeared.
        std::optional<kv_test::SeenMessageBox> seen;
        bool stillOpen = false;
        bool focusOnNumber = false;
        dialog.script = [&](ExchangeDialog& d) {
            ::SetDlgItemTextA(d.Hwnd(), KV_TEST_EDIT_NUMBER, c.entered);
            ::CheckDlgButton(d.Hwnd(), KV_TEST_CHECK, BST_UNCHECKED);
            {
                // The closer answers the message box that the refused number brings up; its scope
                // ends before Cancel, so it watches only the OK press.
                kv_test::MessageBoxCloser closer(IDOK);
                d.Press(IDOK);
                seen = closer.Result();
            }
            // These are read after Press returned, which shows the dialog survived the failed
            // validation.
            stillOpen = ::IsWindowVisible(d.Hwnd()) != FALSE;
            focusOnNumber = ::GetFocus() == d.Item(KV_TEST_EDIT_NUMBER);
            d.Press(IDCANCEL);
        };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        ASSERT_TRUE(seen.has_value()) << "no message about the number";
        EXPECT_EQ(seen->text, c.message);
        EXPECT_EQ(seen->caption, "Keyvane");
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(focusOnNumber);
        // Both keep their starting values even though the box was unchecked, because the exchange
        // stopped at the number before it reached the check box.
        EXPECT_EQ(dialog.number, 5);
        EXPECT_TRUE(dialog.checked);
    }
}

TEST_F(DialogTest, ExceptionInAHandlerEndsTheDialogAndReachesTheCaller) {
    ExchangeDialog dialog;
    // The exception is thrown from inside the modal loop and must come out of DoModal.
    dialog.script = [](ExchangeDialog&) { throw std::runtime_error("handler failed"); };
    try {
        dialog.DoModal();
        ADD_FAILURE() << "DoModal returned normally";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "handler failed");
    }
    EXPECT_EQ(dialog.Hwnd(), nullptr);
    EXPECT_FALSE(::IsWindow(dialog.initHwnd));

    // The next dialog runs normally: nothing of the failure is left behind.
    ExchangeDialog next;
    // A second dialog that runs normally shows the failure left no modal state behind.
    next.script = [](ExchangeDialog& d) { d.Press(IDOK); };
    EXPECT_EQ(next.DoModal(), IDOK);
}

TEST_F(DialogTest, MissingTemplateGivesMinusOne) {
    // The library has no template with id 12345, so DoModal fails with -1 and no window is
    // created.
    kv::CDialog dialog(12345);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.Hwnd(), nullptr);
}

UINT g_filteredMessage = 0;
WPARAM g_filteredWParam = 0;

// Returning true claims the message. Only WM_APP + 77 posted to the thread (null hwnd) is claimed;
// everything else goes on.
bool RecordThreadMessages(MSG& message) {
    if (message.hwnd == nullptr && message.message == WM_APP + 77) {
        g_filteredMessage = message.message;
        g_filteredWParam = message.wParam;
        return true;
    }
    return false;
}

TEST_F(DialogTest, ApplicationFilterSeesThreadMessagesOfTheModalLoop) {
    g_filteredMessage = 0;
    kv::SetAppMessageFilter(&RecordThreadMessages);
    ExchangeDialog dialog;
    dialog.script = [](ExchangeDialog& d) {
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_APP + 77, 5, 0);
        ::PostMessageA(d.Hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The filter is cleared here so that later tests do not run with it.
    kv::SetAppMessageFilter(nullptr);
    EXPECT_EQ(g_filteredMessage, WM_APP + 77u);
    EXPECT_EQ(g_filteredWParam, 5u);
}

TEST_F(DialogTest, QuitMessageEndsTheRunAndIsPostedAgain) {
    ExchangeDialog dialog;
    dialog.script = [](ExchangeDialog&) { ::PostQuitMessage(3); };
    // WM_QUIT ends the run with -1 and is posted again for the outer loop; the peek removes it so
    // later tests' loops are not stopped by it.
    EXPECT_EQ(dialog.DoModal(), -1);
    MSG message{};
    ASSERT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

// Whitespace around the number and a single sign are accepted, and only decimal digits count.
// INT32_MIN fits, 2147483648 is one past INT32_MAX and is refused, and so is hex.
TEST(DialogIntegerRuleTest, AcceptsSignedDecimalsThatFit) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"42", 42},
        {"  -7\t", -7},
        {"+3", 3},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is printed in quotes so that whitespace-only cases can be seen in a failure.
        EXPECT_EQ(kv::ParseDialogInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

} // namespace
