#pragma once
// CAboutDlg: the About dialog (template 501) with the program's version line, the picture (bitmap
// 24002, drawn stretched), the web page link, bold labels and the translation credit, which the
// English library hides.

#include <windows.h>

#include <string>

#include "framework/win/dialog_win.h"
#include "framework/win/handle_win.h"
#include "shell/dialogs/hyperlink_win.h"
#include "shell/dialogs/stretch_view_win.h"
#include "shell/version_resource.h"

namespace kv {

// The note of the version line: what follows the first "/" of `noteString`, or the whole string
// when it has none.
std::string AboutNoteText(const std::string& noteString);

class CAboutDlg : public CDialog {
public:
    // Loads the picture. `version` is the running program's.
    CAboutDlg(HWND owner, ProgramVersion version);

    const CHyperLink& Link() const noexcept { return m_link; }
    const CStretchView& Picture() const noexcept { return m_picture; }
    HFONT BoldFont() const noexcept { return m_boldFont.get(); }

protected:
    BOOL OnInitDialog() override;

private:
    ProgramVersion m_version;
    CHyperLink m_link;
    CStretchView m_picture;
    UniqueHfont m_boldFont;
};

} // namespace kv
