/*
 * Implements the dialog data-exchange routines. Each DDX function first calls PrepareCtrl so that
 * a later Fail knows which control to focus, then either writes the member into the control or,
 * when saving, reads and checks it. A validation error shows a prompt built from a program-file
 * string and then throws DataExchangeFailure through Fail, which leaves the whole DoDataExchange.
 * Integers are read by ParseDialogInteger and written by std::to_string.
 */
#include "framework/win/data_exchange_win.h"

#include <charconv>

#include "framework/resource_strings.h"
#include "framework/win/framework_ids_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"

namespace kv {

namespace {

std::string WindowText(HWND control) {
    const int length = ::GetWindowTextLengthA(control);
    // Adds one character for the terminator GetWindowTextA writes; the text is then cut to the
    // count actually copied, which may be less than the reported length.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int got = ::GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

// The class library's prompt `id` (a string of the program file) with its inserts, shown with the
// exclamation icon.
void Prompt(HWND owner, uint32_t id, std::initializer_list<std::string> inserts = {}) {
    // A missing string becomes an empty pattern rather than an error.
    const std::string pattern = LoadModuleString(::GetModuleHandleA(nullptr), id).value_or(std::string());
    ShowProgramMessage(owner, FormatInserts(pattern, inserts.begin(), inserts.size()),
                       MB_OK | MB_ICONEXCLAMATION, id);
}

} // namespace

HWND CDataExchange::PrepareCtrl(int id) noexcept {
    m_lastControl = ::GetDlgItem(m_dialog, id);
    return m_lastControl;
}

void CDataExchange::Fail() {
    // Focus moves only when saving; a failure while loading just throws.
    if (m_save && m_lastControl != nullptr) {
        ::SetFocus(m_lastControl);
        char className[16] = {};
        ::GetClassNameA(m_lastControl, className, sizeof(className));
        if (::lstrcmpiA(className, "Edit") == 0) {
            ::SendMessageA(m_lastControl, EM_SETSEL, 0, -1);
        }
    }
    throw DataExchangeFailure{};
}

std::optional<int32_t> ParseDialogInteger(std::string_view text) noexcept {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    std::string_view body = text.substr(begin, end - begin);
    // from_chars accepts a leading '-' but not '+', so a '+' is stripped here, and "+-5" is
    // refused rather than read as -5.
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-') {
            return std::nullopt;
        }
    }
    if (body.empty()) {
        return std::nullopt;
    }
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, 10);
    // Overflow, for example "2147483648", fails, as do inner or trailing characters such as "1 2"
    // or "12a".
    if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return value;
}

void DDX_Text(CDataExchange& dx, int id, std::string& value) {
    const HWND control = dx.PrepareCtrl(id);
    if (dx.SaveAndValidate()) {
        value = WindowText(control);
    } else {
        ::SetWindowTextA(control, value.c_str());
    }
}

void DDX_Text(CDataExchange& dx, int id, int32_t& value) {
    const HWND control = dx.PrepareCtrl(id);
    if (!dx.SaveAndValidate()) {
        ::SetWindowTextA(control, std::to_string(value).c_str());
        return;
    }
    const std::optional<int32_t> parsed = ParseDialogInteger(WindowText(control));
    if (!parsed) {
        Prompt(dx.Dialog(), KV_IDS_DDX_NOT_AN_INTEGER);
        dx.Fail();
    }
    // Fail does not return, so parsed holds a value here.
    value = *parsed;
}

void DDX_Int(CDataExchange& dx, int id, int32_t& value, int32_t minimum, int32_t maximum) {
    if (!dx.SaveAndValidate()) {
        DDX_Text(dx, id, value);
        return;
    }
    // Parses into a copy, so the member keeps its old value when the text is not an integer or is
    // out of range.
    int32_t entered = value;
    DDX_Text(dx, id, entered);
    if (entered < minimum || entered > maximum) {
        Prompt(dx.Dialog(), KV_IDS_DDX_INTEGER_RANGE, {std::to_string(minimum), std::to_string(maximum)});
        dx.Fail();
    }
    value = entered;
}

void DDX_Check(CDataExchange& dx, int id, int& state) {
    const HWND control = dx.PrepareCtrl(id);
    if (dx.SaveAndValidate()) {
        state = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(state), 0);
    }
}

void DDX_Check(CDataExchange& dx, int id, bool& checked) {
    // When saving, an indeterminate check box reads as false.
    int state = checked ? BST_CHECKED : BST_UNCHECKED;
    DDX_Check(dx, id, state);
    if (dx.SaveAndValidate()) {
        checked = state == BST_CHECKED;
    }
}

void DDX_Radio(CDataExchange& dx, int firstId, int& index) {
    const HWND first = dx.PrepareCtrl(firstId);
    if (first == nullptr) {
        return;
    }
    if (dx.SaveAndValidate()) {
        // Resetting first makes a group with no checked button report -1; after that, only the
        // first checked button is taken.
        index = -1;
    }
    int i = 0;
    HWND control = first;
    do {
        // Only radio buttons count; other controls of the group are passed over.
        if ((::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0) {
            if (dx.SaveAndValidate()) {
                if (index < 0 && ::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                    index = i;
                }
            } else {
                ::SendMessageA(control, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++i;
        }
        // The walk stops at the next sibling with WS_GROUP or at the end of the siblings. When
        // loading, an index of -1 or one past the last button unchecks them all.
        control = ::GetWindow(control, GW_HWNDNEXT);
    } while (control != nullptr && (::GetWindowLongA(control, GWL_STYLE) & WS_GROUP) == 0);
}

} // namespace kv
