#pragma once
// CMacroQuestion, the question asked for each conflict of an import or restore (dialog template 544),
// and the file operations' questions and messages on screen: the program message box and this
// dialog.

#include <windows.h>

#include <string>

#include "framework/resource_strings.h"
#include "framework/win/dialog_win.h"
#include "shell/files/merge.h"

namespace kv {

inline constexpr uint32_t IDD_MACRO_QUESTION = 544;
inline constexpr int IDC_QUESTION_ICON = 1316;
inline constexpr int IDC_QUESTION_TEXT = 1317;
inline constexpr int IDC_QUESTION_FOR_ALL = 1318;

class CMacroQuestion : public CDialog {
public:
    CMacroQuestion(std::string question, HWND parent);

    // Ends with the command id of the button (kAnswerReplace, kAnswerKeep, kAnswerAdd) or IDCANCEL.
    const std::string& Question() const noexcept { return m_question; }
    // The "for all" check box as it was when a button ended the dialog (unread after Cancel).
    bool ForAll() const noexcept { return m_forAll; }

protected:
    BOOL OnInitDialog() override;

private:
    void Answer(uint32_t command);

    std::string m_question;
    bool m_forAll = false;
};

class FileQuestionsWin final : public IFileQuestions {
public:
    FileQuestionsWin(HWND owner, const IResourceStrings& strings) noexcept
        : m_owner(owner), m_strings(strings) {}

    ConflictAnswer AskConflict(const ConflictQuestion& question) override;
    YesNoCancel AskYesNoCancel(uint32_t stringId) override;
    void ShowMessage(uint32_t stringId) override;

private:
    HWND m_owner;
    const IResourceStrings& m_strings;
};

} // namespace kv
