#pragma once
// What the input prompt reads from the system: the clipboard's text, and the selection of the window
// that has the focus, copied with Control+Insert while the user's clipboard is kept aside.

#include <windows.h>

#include <string>

#include "editing/input_prompt/input_prompt.h"

namespace kv {

inline constexpr char kSelectionOwnerClass[] = "Keyvane_SmartAddDummy";
// How long the clipboard is watched for the copy, and how often.
inline constexpr DWORD kSelectionWaitMs = 500;
inline constexpr DWORD kSelectionPollMs = 5;

// The clipboard's CF_TEXT, opened with `owner`; empty when it cannot be opened or holds no text.
std::string ReadClipboardText(HWND owner);

// The selection of the focused window: the clipboard is saved and emptied, Control+Insert is played
// and the text that arrives is read; then the user's clipboard comes back. Empty when nothing came.
std::string ReadSelectionText(HWND owner);

class WinPromptSources final : public IPromptSources {
public:
    explicit WinPromptSources(HWND owner) noexcept : m_owner(owner) {}
    std::string ClipboardText() override { return ReadClipboardText(m_owner); }
    std::string SelectionText() override { return ReadSelectionText(m_owner); }

private:
    HWND m_owner;
};

} // namespace kv
