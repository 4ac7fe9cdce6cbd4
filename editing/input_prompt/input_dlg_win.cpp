/*
 * Runs the input prompt's dialog. The constructor parses the text and, when there are no fields,
 * joins the result at once so the caller can skip DoModal. ShowField is the one place that saves
 * the edit box into the current field's answer and, for another field, loads that field's answer
 * and updates the buttons and title. Next, Finish, Tab and the preview's repaint callback all go
 * through it. InstallInputPrompt hooks the dialog into the macro run as the prompt callback.
 */
#include "editing/input_prompt/input_dlg_win.h"

#include "actions/output/foreground_win.h"
#include "actions/text/paste_macro_win.h"
#include "editing/input_prompt/prompt_sources_win.h"
#include "framework/win/resource_module_win.h"
#include "resources/prompt_ids.h"

#include <utility>
#include <vector>

namespace kv {

namespace {

// Reads a control's text with the ANSI calls. The buffer has one extra byte for the terminator,
// and only the count actually copied is kept, so a text that shrank between the two calls leaves
// no trailing zeros.
std::string TextOf(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    if (length <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = ::GetWindowTextA(window, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

// The high bit of GetKeyState's result is set while the key is down, as of the message being
// handled.
bool KeyHeld(int virtualKey) {
    return (::GetKeyState(virtualKey) & 0x8000) != 0;
}

} // namespace

CInputDlg::CInputDlg(std::string caption, const ExpandedText& text, IPromptSources& sources, HWND parent)
    : CSpecialDialog(IDD_INPUT_PROMPT, parent), m_caption(std::move(caption)), m_text(text, sources) {
    if (m_text.FieldCount() == 0) {
        m_result = m_text.Join();
    }
    OnCommand(IDC_INPUT_PREVIOUS, BN_CLICKED, [this] { ShowField(m_current - 1); });
    OnCommand(IDC_INPUT_NEXT, BN_CLICKED, [this] { Next(); });
}

BOOL CInputDlg::OnInitDialog() {
    CSpecialDialog::OnInitDialog();
    // On every repaint the preview's callback saves the edit box into the current answer
    // (ShowField on the same field only saves) and returns the field to centre.
    m_preview.Create(Item(IDC_INPUT_PREVIEW), m_text, [this] {
        ShowField(m_current);
        return m_current;
    });
    ShowField(0);
    BringToForeground(Hwnd());
    ::SetFocus(Item(IDC_INPUT_ANSWER));
    // FALSE because the focus was already set here by hand.
    return FALSE;
}

void CInputDlg::ShowField(int k) {
    if (k < 0 || k >= m_text.FieldCount()) {
        return;
    }
    const HWND edit = Item(IDC_INPUT_ANSWER);
    if (m_current >= 0) {
        m_text.SetAnswer(m_current, TextOf(edit));
    }
    if (k == m_current) {
        return;
    }
    m_current = k;
    ::SetWindowTextA(edit, m_text.Answer(k).c_str());
    ::EnableWindow(Item(IDC_INPUT_PREVIOUS), k >= 1);
    const bool last = k == m_text.FieldCount() - 1;
    ::SetWindowTextA(Item(IDC_INPUT_NEXT), LoadResString(last ? IDS_INPUT_FINISH : IDS_INPUT_NEXT).c_str());
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    const std::string title =
        m_caption + " [" + std::to_string(k + 1) + "/" + std::to_string(m_text.FieldCount()) + "]";
    ::SetWindowTextA(Hwnd(), title.c_str());
}

void CInputDlg::Next() {
    if (m_current >= m_text.FieldCount() - 1) {
        Finish();
    } else {
        ShowField(m_current + 1);
    }
}

void CInputDlg::Finish() {
    ShowField(m_current);
    m_result = m_text.Join();
    EndDialog(IDOK);
}

void CInputDlg::OnOK() {
    Finish();
}

bool CInputDlg::PreTranslateMessage(MSG& message) {
    const HWND dialog = Hwnd();
    // Only key presses aimed at the dialog or one of its controls are taken here; they return true
    // and are not passed on to the dialog manager's own Tab navigation and default button.
    if (message.message == WM_KEYDOWN && dialog != nullptr &&
        (message.hwnd == dialog || ::IsChild(dialog, message.hwnd) != FALSE)) {
        switch (message.wParam) {
        case VK_TAB:
            // Moving past either end is dropped by ShowField's range check, before anything is
            // saved.
            ShowField(KeyHeld(VK_SHIFT) ? m_current - 1 : m_current + 1);
            return true;
        case VK_RETURN:
            if (KeyHeld(VK_CONTROL)) {
                Finish();
            } else {
                Next();
            }
            return true;
        case VK_ESCAPE:
            OnCancel();
            return true;
        default:
            break;
        }
    }
    return CSpecialDialog::PreTranslateMessage(message);
}

void InstallInputPrompt(HWND owner) {
    SetInputPrompt([owner](const ExpandedText& text, const std::string& macroName) {
        PromptOutcome outcome;
        if (!text.HasPromptVariables()) {
            outcome.text = text;
            return outcome;
        }
        WinPromptSources sources(owner);
        CInputDlg dialog(macroName, text, sources, owner);
        // With no fields the sources are already put in, so the joined text is returned without
        // showing the dialog and with outcome.result left at its default.
        if (dialog.FieldCount() == 0) {
            outcome.text = dialog.Result();
            return outcome;
        }
        if (dialog.DoModal() == IDOK) {
            outcome.result = PromptOutcome::Result::Confirmed;
            outcome.text = dialog.Result();
        } else {
            outcome.result = PromptOutcome::Result::Cancelled;
        }
        return outcome;
    });
}

} // namespace kv
