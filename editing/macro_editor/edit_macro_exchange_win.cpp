// The dialog's fields and its controls: the lists filled once, the services probed, the exchange in
// both directions, and the fields written into the macro on OK.

#include "editing/macro_editor/edit_macro_dlg_win.h"

#include <commctrl.h>

#include <algorithm>

#include "editing/hotkey_entry/hotkey_ctrl_win.h"
#include "editing/macro_editor/editor_services_win.h"
#include "editing/macro_editor/volume_command.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "resources/macro_editor_ids.h"

namespace kv {

namespace {

// Sends a message to a dialog item by id; every helper and method in this file goes through it.
LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

// Appends the items in order without clearing first, so filling the same box twice repeats its
// items; DoDataExchange's m_listsFilled flag prevents that.
void AddItems(HWND dialog, int id, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        Send(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
}

// A drop-down list whose stored value is the selected item's index.
void DDX_ListIndex(CDataExchange& dx, int id, int& index) {
    // When saving with nothing selected, the index reads back as 0, the first item. When loading,
    // the stored index is passed straight to CB_SETCURSEL.
    dx.PrepareCtrl(id);
    if (dx.SaveAndValidate()) {
        const auto selected = Send(dx.Dialog(), id, CB_GETCURSEL);
        index = selected == CB_ERR ? 0 : static_cast<int>(selected);
    } else {
        Send(dx.Dialog(), id, CB_SETCURSEL, static_cast<WPARAM>(index));
    }
}

// A drop-down list whose stored value is the selected item's data; -1 with no selection.
void DDX_ListData(CDataExchange& dx, int id, int32_t& data) {
    // When saving, stores the selected item's data, or -1 with no selection. When loading,
    // searches for the item whose data equals the value; for example data 7 selects the item added
    // with control id 7, and with no match the selection is left as it was.
    const HWND dialog = dx.Dialog();
    if (dx.SaveAndValidate()) {
        const auto selected = Send(dialog, id, CB_GETCURSEL);
        data = selected == CB_ERR ? -1 : static_cast<int32_t>(Send(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(selected)));
        return;
    }
    const auto count = Send(dialog, id, CB_GETCOUNT);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<int32_t>(Send(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i))) == data) {
            Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i));
            return;
        }
    }
}

// The seconds of a delay as a real number.
void DDX_Seconds(CDataExchange& dx, int id, double& seconds) {
    // When loading, FormatDelaySeconds writes the text. When saving, ParseDelaySeconds reads it
    // back, and text it rejects shows IDS_ED_BAD_SECONDS and fails the exchange.
    const HWND control = dx.PrepareCtrl(id);
    if (!dx.SaveAndValidate()) {
        ::SetWindowTextA(control, FormatDelaySeconds(seconds).c_str());
        return;
    }
    std::string text;
    DDX_Text(dx, id, text);
    const auto value = ParseDelaySeconds(text);
    if (!value) {
        ProgramMessageBox(dx.Dialog(), IDS_ED_BAD_SECONDS, MB_OK | MB_ICONERROR);
        dx.Fail();
    }
    seconds = *value;
}

// The menu's repeat count: any integer, brought into the spin's range.
void DDX_MenuRepeat(CDataExchange& dx, int id, int32_t& count) {
    // The text is exchanged as an integer; when saving it is clamped, so -3 becomes 0 and anything
    // above kMaxMenuRepeat becomes kMaxMenuRepeat.
    int32_t value = count;
    DDX_Text(dx, id, value);
    if (dx.SaveAndValidate()) {
        count = std::clamp<int32_t>(value, 0, kMaxMenuRepeat);
    }
}

} // namespace

// Each mixer line's controlId is stored as its list item's data, which is what DDX_ListData
// matches against. Dial-up counts as present whenever DialUpEntries returns a value, even an empty
// list.
void CEditMacroDlg::ProbeServices() {
    const std::vector<MixerLineItem> lines = MixerLines();
    for (const MixerLineItem& line : lines) {
        const auto index = Send(Hwnd(), IDC_ED_VOLUME_LINE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
        Send(Hwnd(), IDC_ED_VOLUME_LINE, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(line.controlId));
    }
    m_hasMixer = !lines.empty();
    if (const auto entries = DialUpEntries()) {
        m_hasDialUp = true;
        AddItems(Hwnd(), IDC_ED_CONNECTION, *entries);
    }
    m_hasUrlHandler = HasUrlHandler();
    m_hasCd = HasCdAudio();
}

// The same list of open window titles feeds three boxes.
void CEditMacroDlg::FillLists() {
    const HWND d = Hwnd();
    const std::vector<std::string> windows = OpenWindowTitles();
    for (const int id : {IDC_ED_FILTER_LIST, IDC_ED_TITLE, IDC_ED_WAIT_TITLES}) {
        AddItems(d, id, windows);
    }
    AddItems(d, IDC_ED_WINDOW_OPERATION, SplitListItems(LoadResString(IDS_ED_WINDOW_OPERATIONS)));
    AddItems(d, IDC_ED_MOUSE_MODE, SplitListItems(LoadResString(IDS_ED_MOUSE_MODES)));
    AddItems(d, IDC_ED_SHUTDOWN, SplitListItems(LoadResString(IDS_ED_SHUTDOWN_OPERATIONS)));
    AddItems(d, IDC_ED_CD, SplitListItems(LoadResString(IDS_ED_CD_OPERATIONS)));
    AddItems(d, IDC_ED_PLAYER, SplitListItems(LoadResString(IDS_ED_PLAYER_OPERATIONS)));
    // The slider range is 0..labels-1 with labels at least 1: five labels give 0..4, and none
    // gives 0..0 rather than a negative upper end.
    const size_t labels = std::max<size_t>(m_speedLabels.size(), 1);
    Send(d, IDC_ED_SPEED, TBM_SETRANGE, TRUE, MAKELPARAM(0, labels - 1));
}

// The menu paths are added only when the local root is a menu macro. The box text is set from
// m_f.targetFolder either way, which also loads the field DoDataExchange only saves.
void CEditMacroDlg::FillTargetMenus() {
    if (const auto* root = DynamicDowncast<CMenuMacro>(m_context.localRoot)) {
        AddItems(Hwnd(), IDC_ED_TARGET, MenuMacroPaths(*root));
    }
    ::SetDlgItemTextA(Hwnd(), IDC_ED_TARGET, m_f.targetFolder.c_str());
}

void CEditMacroDlg::SetButtonIcons() {
    struct ButtonIcon {
        int button;
        uint32_t icon;
    };
    // Loaded once for the process; the buttons only borrow them.
    static const HICON icons[] = {LoadResIcon(IDI_EDITOR_SCHEDULE, 16), LoadResIcon(IDI_EDITOR_RECORD, 16),
                                  LoadResIcon(IDI_EDITOR_REPEAT, 16)};
    const int buttons[] = {IDC_ED_SCHEDULE, IDC_ED_RECORD, IDC_ED_REPEAT};
    for (size_t i = 0; i < 3; ++i) {
        if (icons[i] != nullptr) {
            Send(Hwnd(), buttons[i], BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icons[i]));
        }
    }
    // The repeat button shows as checked whenever the count is not 1; for example a count of 3
    // checks it.
    Send(Hwnd(), IDC_ED_REPEAT, BM_SETCHECK, m_f.repeatCount != 1 ? BST_CHECKED : BST_UNCHECKED);
}

std::string CEditMacroDlg::ComboSelectedText(int id) const {
    const auto selected = Send(Hwnd(), id, CB_GETCURSEL);
    if (selected == CB_ERR) {
        return {};
    }
    const auto length = Send(Hwnd(), id, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected));
    if (length <= 0) {
        return {};
    }
    // One extra byte is allocated for the terminator that CB_GETLBTEXT writes; the string is then
    // cut at the first NUL.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    Send(Hwnd(), id, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// One pass exchanges the fields of every kind, whichever controls are shown, so switching kinds
// keeps what was typed for the others.
void CEditMacroDlg::DoDataExchange(CDataExchange& dx) {
    const bool saving = dx.SaveAndValidate();
    // The lists are filled lazily on the first load, before any of the exchanges below select
    // items in them.
    if (!saving && !m_listsFilled) {
        FillLists();
        m_listsFilled = true;
    }
    DDX_Text(dx, IDC_ED_NAME, m_f.name);
    DDX_HotKeyCtrl(dx, IDC_ED_HOTKEY, m_f.hotkey, reinterpret_cast<uintptr_t>(m_macro));
    DDX_Radio(dx, IDC_ED_FILTER_ALL, m_f.filterMode);
    DDX_Text(dx, IDC_ED_FILTER_LIST, m_f.filterList);
    DDX_Check(dx, IDC_ED_NOTIFY, m_f.notify);
    // 1, 8
    DDX_Text(dx, IDC_ED_TEXT, m_f.text);
    DDX_Check(dx, IDC_ED_TYPE_KEYS, m_f.typeKeys);
    DDX_Text(dx, IDC_ED_ABBREVIATION, m_f.abbreviation);
    DDX_Text(dx, IDC_ED_REPLACEMENT, m_f.replacement);
    // 2
    if (saving) {
        // The trackbar is read and set directly, so the stored value is its raw slider position.
        m_f.speedPosition = static_cast<int>(Send(Hwnd(), IDC_ED_SPEED, TBM_GETPOS));
    } else {
        Send(Hwnd(), IDC_ED_SPEED, TBM_SETPOS, TRUE, m_f.speedPosition);
    }
    DDX_Check(dx, IDC_ED_WITH_MOUSE, m_f.withMouse);
    DDX_ListIndex(dx, IDC_ED_MOUSE_MODE, m_f.mouseMode);
    // 3
    DDX_Text(dx, IDC_ED_COMMAND, m_f.command);
    DDX_Text(dx, IDC_ED_START_DIR, m_f.startDir);
    DDX_Check(dx, IDC_ED_MINIMIZED, m_f.minimized);
    DDX_Check(dx, IDC_ED_ACTIVATE_RUNNING, m_f.activateRunning);
    // 4
    DDX_ListIndex(dx, IDC_ED_WINDOW_OPERATION, m_f.windowOperation);
    DDX_Text(dx, IDC_ED_TITLE, m_f.titleText);
    DDX_Int(dx, IDC_ED_LEFT, m_f.left, -32000, 32000);
    DDX_Int(dx, IDC_ED_TOP, m_f.top, -32000, 32000);
    DDX_Int(dx, IDC_ED_RIGHT, m_f.right, -32000, 32000);
    DDX_Int(dx, IDC_ED_BOTTOM, m_f.bottom, -32000, 32000);
    // 5
    int displayMode = m_f.displayMode;
    DDX_Radio(dx, IDC_ED_MENU_POPUP, displayMode);
    // A negative radio result, meaning no button was checked, becomes 0 (popup).
    m_f.displayMode = displayMode < 0 ? 0 : displayMode;
    DDX_MenuRepeat(dx, IDC_ED_MENU_REPEAT, m_f.menuRepeat);
    DDX_Check(dx, IDC_ED_MENU_FOREVER, m_f.repeatForever);
    // 6
    DDX_Text(dx, IDC_ED_FOLDER, m_f.folder);
    // 7
    if (m_hasMixer) {
        DDX_ListData(dx, IDC_ED_VOLUME_LINE, m_f.controlId);
    }
    DDX_Text(dx, IDC_ED_VOLUME, m_f.volumeText);
    // 9
    if (saving) {
        m_f.connection = ComboSelectedText(IDC_ED_CONNECTION);
    } else {
        const auto found = Send(Hwnd(), IDC_ED_CONNECTION, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(m_f.connection.c_str()));
        // The list's search ignores case; the connection's name must match exactly.
        if (found != CB_ERR) {
            Send(Hwnd(), IDC_ED_CONNECTION, CB_SETCURSEL, static_cast<WPARAM>(found));
            // Clears the selection when the exact-text check below fails.
            if (ComboSelectedText(IDC_ED_CONNECTION) != m_f.connection) {
                Send(Hwnd(), IDC_ED_CONNECTION, CB_SETCURSEL, static_cast<WPARAM>(-1));
            }
        }
    }
    DDX_Check(dx, IDC_ED_HANG_UP, m_f.hangUp);
    // 10
    DDX_Text(dx, IDC_ED_URL, m_f.url);
    DDX_Check(dx, IDC_ED_NEW_WINDOW, m_f.newWindow);
    // 11, 12, 15
    DDX_ListIndex(dx, IDC_ED_SHUTDOWN, m_f.shutdownOperation);
    DDX_Check(dx, IDC_ED_FORCE, m_f.force);
    DDX_ListIndex(dx, IDC_ED_CD, m_f.cdOperation);
    DDX_ListIndex(dx, IDC_ED_PLAYER, m_f.playerOperation);
    // 13
    DDX_Text(dx, IDC_ED_REMINDER, m_f.message);
    DDX_Check(dx, IDC_ED_SOUND, m_f.hasSound);
    // 14
    if (saving) {
        DDX_Text(dx, IDC_ED_TARGET, m_f.targetFolder);
        DDX_ListIndex(dx, IDC_ED_NEW_KIND, m_f.newKind);
    }
    DDX_Check(dx, IDC_ED_COPY_SELECTION, m_f.copySelection);
    // 16
    DDX_Radio(dx, IDC_ED_WAIT_TIME, m_f.waitMode);
    DDX_Seconds(dx, IDC_ED_SECONDS, m_f.seconds);
    DDX_Text(dx, IDC_ED_WAIT_TITLES, m_f.windowTitles);
}

// Writes the settings shared by all kinds, then those of the object's own class only, and finally
// sets kind from ClassKind.
void CEditMacroDlg::WriteMacro() {
    CMacro& macro = *m_macro;
    const uint32_t kind = macro.ClassKind();
    // An empty name is replaced by the default name built from the current fields.
    macro.name = m_f.name.empty() ? DefaultName() : m_f.name;
    macro.SetHotkey(m_f.hotkey);
    macro.filterMode = static_cast<uint32_t>(std::clamp(m_f.filterMode, 0, 2));
    macro.filterList = m_f.filterList;
    macro.notify = m_f.notify ? 1 : 0;
    if (auto* replace = DynamicDowncast<CReplaceMacro>(&macro)) {
        // The editor never shows the typing mode of a replace macro and leaves it as it is.
        replace->abbreviation = m_f.abbreviation;
        replace->text = m_f.replacement;
    } else if (auto* paste = DynamicDowncast<CPasteMacro>(&macro)) {
        paste->text = m_f.text;
        paste->typeKeys = m_f.typeKeys ? 1 : 0;
    } else if (auto* play = DynamicDowncast<CPlayMacro>(&macro)) {
        play->events = m_events;
        play->repeatCount = m_f.repeatCount;
        // If the slider position has no speed pair, the macro keeps the speed it had.
        if (const auto pair = SpeedAt(m_f.speedPosition)) {
            play->speedNum = pair->num;
            play->speedDen = pair->den;
        }
        play->withMouse = m_f.withMouse ? 1 : 0;
        play->mouseMode = static_cast<uint32_t>(std::max(m_f.mouseMode, 0));
    } else if (auto* execute = DynamicDowncast<CExecuteMacro>(&macro)) {
        execute->command = m_f.command;
        execute->startDir = m_f.startDir;
        execute->minimized = m_f.minimized ? 1 : 0;
        execute->activateRunning = m_f.activateRunning ? 1 : 0;
    } else if (auto* window = DynamicDowncast<CWndManipulationMacro>(&macro)) {
        window->operation = static_cast<uint32_t>(std::max(m_f.windowOperation, 0));
        window->titleText = m_f.titleText;
        window->left = m_f.left;
        window->top = m_f.top;
        window->right = m_f.right;
        window->bottom = m_f.bottom;
    } else if (auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        menu->displayMode = static_cast<uint32_t>(m_f.displayMode);
        menu->repeatCount = static_cast<uint32_t>(std::clamp<int32_t>(m_f.menuRepeat, 0, kMaxMenuRepeat));
        menu->repeatForever = m_f.repeatForever ? 1 : 0;
    } else if (auto* folder = DynamicDowncast<COpenFolderMacro>(&macro)) {
        // Empty text or text beginning with '<' (such as the "<< >>" marker) keeps the item list
        // and clears the path. The moved-from m_itemList is cleared so it is left empty.
        if (m_f.folder.empty() || m_f.folder.front() == '<') {
            folder->path.clear();
            folder->itemList = std::move(m_itemList);
            m_itemList.clear();
        } else {
            folder->path = m_f.folder;
            folder->itemList.clear();
        }
    } else if (auto* volume = DynamicDowncast<CVolumeMacro>(&macro)) {
        volume->controlId = m_f.controlId;
        // Text that does not parse as a volume command stores kNoCommand.
        volume->volumeCommand = ParseVolumeCommand(m_f.volumeText).value_or(CVolumeMacro::kNoCommand);
    } else if (auto* dial = DynamicDowncast<CDialMacro>(&macro)) {
        dial->connection = m_f.connection;
        dial->hangUp = m_f.hangUp ? 1 : 0;
    } else if (auto* browse = DynamicDowncast<CBrowseMacro>(&macro)) {
        browse->url = m_f.url;
        browse->newWindow = m_f.newWindow ? 1 : 0;
    } else if (auto* shutdown = DynamicDowncast<CShutdownMacro>(&macro)) {
        shutdown->operation = static_cast<uint32_t>(m_f.shutdownOperation);
        shutdown->force = m_f.force ? 1 : 0;
    } else if (auto* cd = DynamicDowncast<CCDPlayerMacro>(&macro)) {
        cd->operation = static_cast<uint32_t>(m_f.cdOperation);
    } else if (auto* reminder = DynamicDowncast<CReminderMacro>(&macro)) {
        reminder->message = m_f.message;
        reminder->soundFile = m_f.hasSound ? m_soundFile : std::string();
        // The schedule is written only when it has a kind and a local list exists. It replaces the
        // entry with the same guid or is appended, and then the settings are marked changed if a
        // callback was given.
        if (m_schedule.kind != EventKind::None && m_context.localEvents != nullptr) {
            m_schedule.macro = macro.guid;
            auto& events = *m_context.localEvents;
            const auto same = std::find_if(events.begin(), events.end(),
                                           [&](const CTimerEvent& event) { return event.macro == macro.guid; });
            if (same != events.end()) {
                *same = m_schedule;
            } else {
                events.push_back(m_schedule);
            }
            if (m_context.markSettingsChanged) {
                m_context.markSettingsChanged();
            }
        }
    } else if (auto* smartAdd = DynamicDowncast<CSmartAddMacro>(&macro)) {
        smartAdd->targetFolder = m_f.targetFolder;
        smartAdd->newKind = static_cast<uint32_t>(m_f.newKind);
        smartAdd->copySelection = m_f.copySelection ? 1 : 0;
    } else if (auto* player = DynamicDowncast<CWinampMacro>(&macro)) {
        player->operation = static_cast<uint32_t>(m_f.playerOperation);
    } else if (auto* delay = DynamicDowncast<CDelayMacro>(&macro)) {
        // Only waitMode 1 means wait for a window; any other value means wait for the time.
        delay->waitForWindow = m_f.waitMode == 1 ? 1 : 0;
        delay->seconds = m_f.seconds;
        delay->windowTitles = m_f.windowTitles;
    } else if (auto* link = DynamicDowncast<CLinkMacro>(&macro)) {
        link->target = m_linkTarget;
    }
    macro.kind = kind;
}

} // namespace kv
