// The editor's buttons: insert menu, typing mode, recording, repeat, browsing, favorites, the
// reminder's schedule and sound, the link target, the enlarged text, the delay's spin and the window
// rectangle taken from the filter list.

#include "editing/macro_editor/edit_macro_dlg_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include "editing/macro_editor/editor_services_win.h"
#include "editing/macro_editor/insert_menu_win.h"
#include "editing/small_dialogs/enlarged_edit_dlg_win.h"
#include "editing/small_dialogs/repeat_dialog_win.h"
#include "editing/small_dialogs/switch_to_play_keys_dlg_win.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/command_line.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "resources/dialog_ids.h"
#include "resources/macro_editor_ids.h"
#include "scheduler/clock_win.h"
#include "scheduler/locale_win.h"

namespace kv {

namespace {

// One-time notes the recording shows first.
constexpr int kNoteRecording = 0;
// Shown through the host before kNoteRecording, unless the recording starts at once.
constexpr int kNoteFlags = 3;

// Sizes the buffer for the terminator, then trims it to what was actually copied, so the string
// has no trailing NULs.
std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

// A file-open dialog; the chosen path, or nothing.
std::optional<std::string> AskFile(HWND owner, uint32_t filterId, const std::string& initial) {
    const std::string filter = LoadResFileFilter(filterId);
    // The zero-filled buffer keeps `initial` terminated; a longer `initial` is cut to leave room
    // for the terminator.
    char file[MAX_PATH * 2] = {};
    initial.copy(file, sizeof file - 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!::GetOpenFileNameA(&ofn)) {
        return std::nullopt;
    }
    // Cancel or an error gives nullopt; otherwise the buffer holds the chosen path.
    return std::string(file);
}

// The screen coordinates of one corner of a control's window rectangle, used to place popup menus
// beside a button.
POINT ScreenCorner(HWND control, bool right, bool bottom) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    return POINT{right ? rect.right : rect.left, bottom ? rect.bottom : rect.top};
}

// Traits for UniqueHandle, so the item list from SHBrowseForFolderA is freed with CoTaskMemFree
// when it leaves scope.
struct ItemListOwner {
    using pointer = LPITEMIDLIST;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer list) noexcept { ::CoTaskMemFree(list); }
};

} // namespace

// Only the paste and replace kinds have an insert menu; each pairs its edit box with the button
// the menu opens beside.
void CEditMacroDlg::OnInsert() {
    const int kind = SelectedKind();
    int editId = 0;
    int buttonId = 0;
    if (kind == static_cast<int>(kKindPaste)) {
        editId = IDC_ED_TEXT;
        buttonId = IDC_ED_TEXT_INSERT;
    } else if (kind == static_cast<int>(kKindReplace)) {
        editId = IDC_ED_REPLACEMENT;
        buttonId = IDC_ED_REPLACEMENT_INSERT;
    } else {
        return;
    }
    const HWND edit = Item(editId);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::string text = InsertMenuPick(Hwnd(), ScreenCorner(Item(buttonId), true, false), -1);
    // An empty pick changes nothing.
    if (text.empty()) {
        return;
    }
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, start, end);
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    ::SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void CEditMacroDlg::OnTypeKeys() {
    // Turning typing mode off only records the box's state; turning it on goes through the checks
    // below.
    if (m_f.typeKeys) {
        m_f.typeKeys = ::IsDlgButtonChecked(Hwnd(), IDC_ED_TYPE_KEYS) == BST_CHECKED;
        return;
    }
    // UpdateData(true) reads the controls into m_f. The question is asked only when the box is now
    // checked and the text holds a carriage return.
    if (!UpdateData(true) || !m_f.typeKeys || !HasCarriageReturn(m_f.text)) {
        return;
    }
    CSwitchToPlayKeysDlg question(Hwnd());
    const auto answer = static_cast<int>(question.DoModal());
    const std::string variable = LineBreakVariable(answer);
    // An empty variable for the dialog's answer undoes the check, so typing mode stays off.
    if (variable.empty()) {
        ::CheckDlgButton(Hwnd(), IDC_ED_TYPE_KEYS, BST_UNCHECKED);
        m_f.typeKeys = false;
        return;
    }
    // Otherwise the chosen variable is put in at the line breaks, and the edit box is refilled
    // with the result.
    m_f.text = InsertLineBreakVariables(m_f.text, variable);
    ::SetDlgItemTextA(Hwnd(), IDC_ED_TEXT, m_f.text.c_str());
}

void CEditMacroDlg::OnRecord() {
    IMacroEditorHost* host = m_context.host;
    if (host == nullptr) {
        return;
    }
    // When ShowOneTimeNote returns false for kNoteFlags the click does nothing; false for
    // kNoteRecording ends the whole editor with IDCANCEL.
    if (!m_recordAtOnce && !host->ShowOneTimeNote(Hwnd(), kNoteFlags)) {
        return;
    }
    if (!host->ShowOneTimeNote(Hwnd(), kNoteRecording)) {
        EndDialog(IDCANCEL);
        return;
    }
    // Earlier events are dropped and the at-once flag is cleared, so a later click goes through
    // the kNoteFlags note; m_events is handed to the host.
    m_events.clear();
    m_recordAtOnce = false;
    host->StartRecording(Hwnd(), m_events);
}

// After the dialog the box is checked exactly when the repeat count is not 1.
void CEditMacroDlg::OnRepeat() {
    CRepeatDialog dialog(m_f.repeatCount, Hwnd());
    dialog.DoModal();
    ::CheckDlgButton(Hwnd(), IDC_ED_REPEAT, m_f.repeatCount != 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The dialog starts at the file part of the current command. A chosen path with a space is quoted,
// and the start directory is taken from splitting that quoted text, or cleared if it does not
// split.
void CEditMacroDlg::OnBrowseProgram() {
    const std::string command = WindowText(Item(IDC_ED_COMMAND));
    const auto split = SplitCommand(command);
    const auto chosen = AskFile(Hwnd(), IDS_ED_PROGRAM_FILTER, split ? split->file : std::string());
    if (!chosen) {
        return;
    }
    std::string text = *chosen;
    if (text.find(' ') != std::string::npos) {
        text = "\"" + text + "\"";
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_COMMAND, text.c_str());
    const auto chosenSplit = SplitCommand(text);
    ::SetDlgItemTextA(Hwnd(), IDC_ED_START_DIR, chosenSplit ? chosenSplit->directory.c_str() : "");
}

void CEditMacroDlg::OnBrowseFolder() {
    const std::string title = LoadResString(IDS_ED_FOLDER_TITLE);
    char displayName[MAX_PATH] = {};
    BROWSEINFOA info{};
    info.hwndOwner = Hwnd();
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = 0; // shell folders without a path (Printers ...) may be chosen too
    UniqueHandle<ItemListOwner> list(::SHBrowseForFolderA(&info));
    if (!list) {
        return;
    }
    char path[MAX_PATH] = {};
    // A folder with a file-system path is stored as text, and any saved item list is cleared;
    // otherwise the raw item list is kept and its display name is shown between << and >>.
    if (::SHGetPathFromIDListA(list.get(), path) && path[0] != '\0') {
        m_itemList.clear();
        ::SetDlgItemTextA(Hwnd(), IDC_ED_FOLDER, path);
        return;
    }
    // ILGetSize counts the whole list, including its terminator, so the copied bytes form a
    // complete list.
    const UINT size = ::ILGetSize(list.get());
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.get());
    m_itemList.assign(bytes, bytes + size);
    const std::string shown = std::string("<< ") + displayName + " >>";
    ::SetDlgItemTextA(Hwnd(), IDC_ED_FOLDER, shown.c_str());
}

// A name that is empty, or still the one the last pick set, becomes the title. Otherwise the title
// replaces what follows the first " - ", or is added after a new " - ". Example: "Docs - Old" with
// the title "New" gives "Docs - New".
void CEditMacroDlg::OnFavorites() {
    const auto favorite = PickFavorite(Hwnd(), ScreenCorner(Item(IDC_ED_FAVORITES), true, false));
    if (!favorite) {
        return;
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_URL, favorite->url.c_str());
    std::string name = WindowText(Item(IDC_ED_NAME));
    if (name.empty() || name == m_favoriteName) {
        name = favorite->title;
        m_favoriteName = name;
    } else {
        const size_t dash = name.find(" - ");
        name = dash == std::string::npos ? name + " - " : name.substr(0, dash + 3);
        name += favorite->title;
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_NAME, name.c_str());
}

void CEditMacroDlg::OnSchedule() {
    // The edit entry is appended to the minutes submenu only when the menu does not already have
    // it.
    UniqueHmenu menu(LoadResMenu(IDM_SMALL_CHOICES));
    const HMENU minutes = menu ? ::GetSubMenu(menu.get(), IDM_SMALL_CHOICES_MINUTES) : nullptr;
    if (minutes == nullptr) {
        return;
    }
    if (::GetMenuState(minutes, ID_SCHEDULE_EDIT, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        const std::string edit = LoadResString(IDS_ED_SCHEDULE_EDIT);
        ::AppendMenuA(minutes, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(minutes, MF_STRING, ID_SCHEDULE_EDIT, edit.c_str());
    }
    const POINT at = ScreenCorner(Item(IDC_ED_SCHEDULE), false, true);
    // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND; 0 means nothing was
    // chosen.
    const int command =
        static_cast<int>(::TrackPopupMenu(minutes, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, Hwnd(), nullptr));
    const MacroGuid guid = m_macro != nullptr ? m_macro->guid : MacroGuid{};
    // The edit entry opens the host's schedule editor, first tying an unset schedule to this
    // macro; any other positive id goes to ScheduleOnceIn as the choice.
    if (command == ID_SCHEDULE_EDIT) {
        if (m_context.host != nullptr) {
            if (m_schedule.macro.IsNone()) {
                m_schedule.macro = guid;
            }
            m_context.host->EditScheduledEvent(Hwnd(), m_schedule);
        }
    } else if (command > 0) {
        ScheduleOnceIn(m_schedule, guid, command, LocalClock(), UserLocale());
    }
}

// Checking the box asks for a file at once, and cancelling unchecks it again; unchecking keeps the
// last file name.
void CEditMacroDlg::OnSound() {
    if (::IsDlgButtonChecked(Hwnd(), IDC_ED_SOUND) != BST_CHECKED) {
        return;
    }
    if (const auto file = AskFile(Hwnd(), IDS_ED_SOUND_FILTER, m_soundFile)) {
        m_soundFile = *file;
    } else {
        ::CheckDlgButton(Hwnd(), IDC_ED_SOUND, BST_UNCHECKED);
    }
}

void CEditMacroDlg::OnChooseLink() {
    if (m_context.host == nullptr) {
        return;
    }
    CMacro* picked = m_context.host->BrowseForMacro(Hwnd());
    if (picked == nullptr) {
        return;
    }
    const MacroGuid edited = m_macro != nullptr ? m_macro->guid : MacroGuid{};
    CMacro* root = m_context.localRoot;
    // The chain from the picked macro is checked against the edited macro, with macros looked up
    // in the local tree; a refused chain shows an error and leaves the target unchanged.
    const LinkChain chain = CheckLinkChain(picked, edited, [root](const MacroGuid& id) -> const CMacro* {
        return root != nullptr ? root->FindByGuid(id) : nullptr;
    });
    if (chain.refused) {
        ProgramMessageBox(Hwnd(), IDS_ED_LINK_CYCLE, MB_OK | MB_ICONERROR);
        return;
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_LINK_DESCRIPTION, "");
    m_linkTarget = picked->guid;
    ::SetDlgItemTextA(Hwnd(), IDC_ED_LINK_PATH, MacroPathText(*picked).c_str());
    if (chain.final != nullptr) {
        ::SetDlgItemTextA(Hwnd(), IDC_ED_LINK_DESCRIPTION, chain.final->DescribeAction().c_str());
    }
}

// Shows a stored link target again; nothing happens when no target is set, there is no local tree,
// or the target is no longer found.
void CEditMacroDlg::ShowLinkDescription() {
    if (m_linkTarget.IsNone() || m_context.localRoot == nullptr) {
        return;
    }
    CMacro* target = m_context.localRoot->FindByGuid(m_linkTarget);
    if (target == nullptr) {
        return;
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_LINK_PATH, MacroPathText(*target).c_str());
    CMacro* root = m_context.localRoot;
    const LinkChain chain = CheckLinkChain(target, m_macro != nullptr ? m_macro->guid : MacroGuid{},
                                           [root](const MacroGuid& id) -> const CMacro* { return root->FindByGuid(id); });
    if (chain.final != nullptr) {
        ::SetDlgItemTextA(Hwnd(), IDC_ED_LINK_DESCRIPTION, chain.final->DescribeAction().c_str());
    }
}

void CEditMacroDlg::OnEnlarge(int editId) {
    std::string text = WindowText(Item(editId));
    // The enlarged editor gets the text and the same insert menu; the edit box is updated only on
    // OK.
    CEnlargedEditDlg dialog(text, Hwnd(), InsertMenuPick);
    if (dialog.DoModal() == IDOK) {
        ::SetDlgItemTextA(Hwnd(), editId, text.c_str());
    }
}

// When the fields read back, the delay is stepped by the spin's delta through StepDelaySeconds and
// written back to the controls.
LRESULT CEditMacroDlg::OnDelaySpin(NMHDR& header) {
    const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
    if (UpdateData(true)) {
        m_f.seconds = StepDelaySeconds(m_f.seconds, change.iDelta);
        UpdateData(false);
    }
    // The spin control itself changes nothing.
    ::SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, 1);
    return 1;
}

// Acts only for a window-manipulation macro limited to the filter list with the operation combo at
// index 8. The four coordinate boxes get the rectangle of the top-level window whose title matches
// the selected entry.
void CEditMacroDlg::OnFilterListSelection() {
    if (::IsDlgButtonChecked(Hwnd(), IDC_ED_FILTER_ONLY) != BST_CHECKED ||
        SelectedKind() != static_cast<int>(kKindWndManipulation) ||
        ::SendDlgItemMessageA(Hwnd(), IDC_ED_WINDOW_OPERATION, CB_GETCURSEL, 0, 0) != 8) {
        return;
    }
    const std::string title = ComboSelectedText(IDC_ED_FILTER_LIST);
    // An empty title is not searched for, and a window that is not found leaves the boxes as they
    // were.
    const HWND window = title.empty() ? nullptr : ::FindWindowA(nullptr, title.c_str());
    RECT rect{};
    if (window == nullptr || !::GetWindowRect(window, &rect)) {
        return;
    }
    ::SetDlgItemInt(Hwnd(), IDC_ED_LEFT, static_cast<UINT>(rect.left), TRUE);
    ::SetDlgItemInt(Hwnd(), IDC_ED_TOP, static_cast<UINT>(rect.top), TRUE);
    ::SetDlgItemInt(Hwnd(), IDC_ED_RIGHT, static_cast<UINT>(rect.right), TRUE);
    ::SetDlgItemInt(Hwnd(), IDC_ED_BOTTOM, static_cast<UINT>(rect.bottom), TRUE);
}

} // namespace kv
