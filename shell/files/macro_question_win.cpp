/*
 * Puts the file operations' questions and messages on screen. A conflict builds message 10246 with
 * the macro name, the folder name and both descriptions inserted, and shows it in CMacroQuestion.
 * The button that ends the dialog and the state of the for-all box come back as a ConflictAnswer.
 */
#include "shell/files/macro_question_win.h"

#include "framework/win/message_box_win.h"
#include "shell/files/file_operations.h"

namespace kv {

CMacroQuestion::CMacroQuestion(std::string question, HWND parent)
    : CDialog(IDD_MACRO_QUESTION, parent), m_question(std::move(question)) {
    // Each of the three buttons ends the dialog through Answer, and its command id becomes the
    // dialog's result.
    for (uint32_t command : {kAnswerReplace, kAnswerKeep, kAnswerAdd}) {
        OnCommand(command, [this, command] { Answer(command); });
    }
}

BOOL CMacroQuestion::OnInitDialog() {
    ::SendDlgItemMessageA(Hwnd(), IDC_QUESTION_ICON, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIcon(nullptr, IDI_QUESTION)), 0);
    ::SetDlgItemTextA(Hwnd(), IDC_QUESTION_TEXT, m_question.c_str());
    ::CheckDlgButton(Hwnd(), IDC_QUESTION_FOR_ALL, BST_UNCHECKED);
    return TRUE;
}

void CMacroQuestion::Answer(uint32_t command) {
    // The check box is read before EndDialog, while the control still exists; Cancel does not pass
    // here, so m_forAll stays false.
    m_forAll = ::IsDlgButtonChecked(Hwnd(), IDC_QUESTION_FOR_ALL) == BST_CHECKED;
    EndDialog(static_cast<INT_PTR>(command));
}

ConflictAnswer FileQuestionsWin::AskConflict(const ConflictQuestion& question) {
    const std::string inserts[] = {question.macroName, question.folderName, question.existingDescription,
                                   question.incomingDescription};
    CMacroQuestion dialog(FormatProgramMessage(m_strings, file_messages::kConflictQuestion, inserts),
                          m_owner);
    const INT_PTR result = dialog.DoModal();
    // Any other result, such as IDCANCEL, gives a default ConflictAnswer.
    if (result == kAnswerReplace || result == kAnswerKeep || result == kAnswerAdd) {
        return ConflictAnswer{static_cast<uint32_t>(result), dialog.ForAll()};
    }
    return ConflictAnswer{};
}

YesNoCancel FileQuestionsWin::AskYesNoCancel(uint32_t stringId) {
    // Any answer other than Yes or No, including closing the box, counts as Cancel.
    switch (ProgramMessageBox(m_owner, stringId, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return YesNoCancel::Yes;
    case IDNO:
        return YesNoCancel::No;
    default:
        return YesNoCancel::Cancel;
    }
}

void FileQuestionsWin::ShowMessage(uint32_t stringId) {
    ProgramMessageBox(m_owner, stringId, MB_OK | MB_ICONERROR);
}

} // namespace kv
