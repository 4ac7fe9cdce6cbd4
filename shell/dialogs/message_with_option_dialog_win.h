#pragma once
// CMessageWithOptionDlg: a note (template 514) with a show-again check box tied to the caller's
// flag. The text and the title are strings of the language library; a missing title keeps the
// template's. The dialog comes to the foreground even when another program owns it.

#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/win/dialog_win.h"

namespace kv {

class CMessageWithOptionDlg : public CDialog {
public:
    // `showAgain` (0 or 1) is shown in the box; after OK it holds the box's state.
    CMessageWithOptionDlg(HWND owner, uint32_t messageId, uint32_t titleId, int32_t& showAgain);

    const std::string& Message() const noexcept { return m_message; }
    const std::string& Title() const noexcept { return m_title; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    std::string m_message;
    std::string m_title;
    int32_t& m_showAgain;
};

} // namespace kv
