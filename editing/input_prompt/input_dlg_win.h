#pragma once
// CInputDlg: the input prompt. Constructing it parses the macro's expanded text (reading the
// clipboard and the selection where the text asks for them); when the text has input fields the
// caller runs it modally, and it asks the fields one after another in one edit box, with the preview
// line (CInputDisplayer) around the current field. OK joins the text and the answers.
//
// Keys, before the dialog manager sees them: Tab and Shift+Tab move to the next and the previous
// field (at the ends nothing changes); Enter moves on and finishes on the last field, Control+Enter
// finishes at once; Escape cancels.

#include <windows.h>

#include <string>

#include "editing/dialog_base/special_dialog_win.h"
#include "editing/input_prompt/input_displayer_win.h"
#include "editing/input_prompt/input_prompt.h"

namespace kv {

class CInputDlg : public CSpecialDialog {
public:
    CInputDlg(std::string caption, const ExpandedText& text, IPromptSources& sources, HWND parent = nullptr);

    // The number of distinct fields; 0: Result() is final and the dialog is not to be shown.
    int FieldCount() const noexcept { return m_text.FieldCount(); }
    // The joined text: at once without fields, after IDOK otherwise.
    const ExpandedText& Result() const noexcept { return m_result; }
    // The field shown now; -1 before the first is shown.
    int CurrentField() const noexcept { return m_current; }
    const InputPromptText& Text() const noexcept { return m_text; }
    const CInputDisplayer& Preview() const noexcept { return m_preview; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    bool PreTranslateMessage(MSG& message) override;

private:
    // Saves the answer being typed; then, for another field k, shows field k.
    void ShowField(int k);
    void Next();
    void Finish();

    std::string m_caption;
    InputPromptText m_text;
    int m_current = -1;
    ExpandedText m_result;
    CInputDisplayer m_preview;
};

// Installs the input prompt into the text macro's run: the dialog is shown modally, owned by
// `owner`, when the text has fields; the clipboard is read with `owner` as its owner.
void InstallInputPrompt(HWND owner);

} // namespace kv
