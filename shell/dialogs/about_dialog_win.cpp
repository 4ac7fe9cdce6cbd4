/*
 * Fills in the About dialog when it opens. The version item's template text serves as a format,
 * filled with the program's version numbers and the note from a string resource. The name and
 * label items get a bold copy of their font, and the credit items are hidden when the credit text
 * mentions English. The constructor loads the picture and sends the link's WM_CTLCOLORSTATIC to
 * CHyperLink::CtlColor. OnInitDialog attaches the link and the picture to their items before
 * anything reads them.
 */
#include "shell/dialogs/about_dialog_win.h"

#include <cstdio>
#include <vector>

#include "framework/win/resource_module_win.h"
#include "resources/dialog_ids.h"
#include "resources/resource_ids.h"

namespace kv {

namespace {

// Sizes the buffer as length plus one for the terminator, then trims it to the count
// GetDlgItemTextA returns; a missing item gives length 0 and so an empty string.
std::string ItemText(HWND dialog, int id) {
    const HWND item = ::GetDlgItem(dialog, id);
    const int length = item != nullptr ? ::GetWindowTextLengthA(item) : 0;
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    text.resize(static_cast<size_t>(::GetDlgItemTextA(dialog, id, text.data(), length + 1)));
    return text;
}

// Fills the template's version format: %d major, %d minor, %d build, %s note. Only these four
// directives are taken from the text (the library's text is data, not a format for the C library).
std::string FillVersionFormat(const std::string& format, const ProgramVersion& version,
                              const std::string& note) {
    const std::string numbers[] = {std::to_string(version.major), std::to_string(version.minor),
                                   std::to_string(version.build)};
    std::string out;
    size_t numberIndex = 0;
    bool noteUsed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // An ordinary character, and a lone % at the very end, is copied as it stands.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char directive = format[i + 1];
        if (directive == '%') {
            out += '%';
        } else if ((directive == 'd' || directive == 'u') && numberIndex < 3) {
            out += numbers[numberIndex++];
        } else if (directive == 's' && !noteUsed) {
            out += note;
            noteUsed = true;
        } else {
            out += format[i];
            continue;
        }
        // Skips the directive's letter, which the % consumed.
        ++i;
    }
    return out;
}

} // namespace

std::string AboutNoteText(const std::string& noteString) {
    const size_t slash = noteString.find('/');
    return slash == std::string::npos ? noteString : noteString.substr(slash + 1);
}

CAboutDlg::CAboutDlg(HWND owner, ProgramVersion version) : CDialog(IDD_ABOUT, owner), m_version(version) {
    m_picture.LoadPicture(IDB_ABOUT_PICTURE);
    OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (m_link.Hwnd() != nullptr && reinterpret_cast<HWND>(lParam) == m_link.Hwnd()) {
            return reinterpret_cast<LRESULT>(CHyperLink::CtlColor(reinterpret_cast<HDC>(wParam)));
        }
        return 0; // the dialog manager's colours
    });
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_link.Attach(Item(IDC_ABOUT_LINK));
    m_picture.Attach(Item(IDC_ABOUT_PICTURE));

    const std::string note = AboutNoteText(LoadResString(IDS_ABOUT_NOTE));
    ::SetDlgItemTextA(Hwnd(), IDC_ABOUT_VERSION,
                      FillVersionFormat(ItemText(Hwnd(), IDC_ABOUT_VERSION), m_version, note).c_str());

    // The bold font is a copy of the name label's font, or of the stock GUI font when the label
    // has none, with only the weight changed. m_boldFont owns it while the dialog lives, and if
    // creation fails the items keep their template font.
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(Item(IDC_ABOUT_NAME), WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    if (::GetObjectA(font != nullptr ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT),
                     sizeof logFont, &logFont) != 0) {
        logFont.lfWeight = FW_BOLD;
        m_boldFont.reset(::CreateFontIndirectA(&logFont));
    }
    if (m_boldFont) {
        for (int id : {IDC_ABOUT_NAME, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_WEB_LABEL, IDC_ABOUT_CREDIT}) {
            ::SendMessageA(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.get()), TRUE);
        }
    }

    if (ItemText(Hwnd(), IDC_ABOUT_CREDIT).find("English") != std::string::npos) {
        ::ShowWindow(Item(IDC_ABOUT_CREDIT), SW_HIDE);
        ::ShowWindow(Item(IDC_ABOUT_TRANSLATOR), SW_HIDE);
    }
    return TRUE;
}

} // namespace kv
