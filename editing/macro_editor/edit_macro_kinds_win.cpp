// Which controls each kind shows, the enabling rules and the change of kind.

#include "editing/macro_editor/edit_macro_dlg_win.h"

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <span>

#include "framework/win/message_box_win.h"
#include "macros/macro.h"
#include "macros/macro_kinds.h"
#include "resources/macro_editor_ids.h"

namespace kv {

namespace {

// When a window operation control is shown.
enum class Shown { Always, Operation6, Operation8 };

// One row ties a control to the kind whose page shows it; `when` also ties the window-operation
// controls to one item of the operation combo.
struct KindControl {
    uint32_t kind;
    int id;
    Shown when = Shown::Always;
};

// ShowKindControls walks every row, shows those whose kind is the selected one and hides the rest,
// so a control needs a row here to follow the kind. The order of the rows does not matter.
constexpr KindControl kKindControls[] = {
    {1, IDC_ED_TEXT_LABEL}, {1, IDC_ED_TEXT}, {1, IDC_ED_TEXT_INSERT}, {1, IDC_ED_TYPE_KEYS},
    {1, IDC_ED_TEXT_ENLARGE},
    {2, IDC_ED_RECORD}, {2, IDC_ED_REPEAT}, {2, IDC_ED_SPEED_LABEL}, {2, IDC_ED_SPEED},
    {2, IDC_ED_SPEED_TEXT}, {2, IDC_ED_MOUSE_MODE}, {2, IDC_ED_WITH_MOUSE},
    {3, IDC_ED_PROGRAM_LABEL}, {3, IDC_ED_COMMAND}, {3, IDC_ED_BROWSE_PROGRAM}, {3, IDC_ED_MINIMIZED},
    {3, IDC_ED_ACTIVATE_RUNNING}, {3, IDC_ED_START_DIR}, {3, IDC_ED_START_DIR_LABEL},
    {4, IDC_ED_WINDOW_LABEL}, {4, IDC_ED_WINDOW_OPERATION},
    {4, IDC_ED_TITLE_LABEL, Shown::Operation6}, {4, IDC_ED_TITLE, Shown::Operation6},
    {4, IDC_ED_RECT_LABEL, Shown::Operation8}, {4, IDC_ED_LEFT_LABEL, Shown::Operation8},
    {4, IDC_ED_LEFT, Shown::Operation8}, {4, IDC_ED_TOP_LABEL, Shown::Operation8},
    {4, IDC_ED_TOP, Shown::Operation8}, {4, IDC_ED_RECT_NOTE, Shown::Operation8},
    {4, IDC_ED_RIGHT_LABEL, Shown::Operation8}, {4, IDC_ED_RIGHT, Shown::Operation8},
    {4, IDC_ED_BOTTOM_LABEL, Shown::Operation8}, {4, IDC_ED_BOTTOM, Shown::Operation8},
    {5, IDC_ED_MENU_POPUP}, {5, IDC_ED_MENU_NEW}, {5, IDC_ED_MENU_SEQUENCE}, {5, IDC_ED_MENU_LABEL},
    {5, IDC_ED_MENU_REPEAT_LABEL}, {5, IDC_ED_MENU_REPEAT}, {5, IDC_ED_MENU_REPEAT_SPIN},
    {5, IDC_ED_MENU_FOREVER},
    {6, IDC_ED_FOLDER_LABEL}, {6, IDC_ED_FOLDER}, {6, IDC_ED_BROWSE_FOLDER},
    {7, IDC_ED_VOLUME_LINE_LABEL}, {7, IDC_ED_VOLUME_LABEL}, {7, IDC_ED_VOLUME}, {7, IDC_ED_VOLUME_LINE},
    {8, IDC_ED_ABBREVIATION_LABEL}, {8, IDC_ED_ABBREVIATION}, {8, IDC_ED_REPLACEMENT_LABEL},
    {8, IDC_ED_REPLACEMENT}, {8, IDC_ED_REPLACEMENT_INSERT}, {8, IDC_ED_REPLACEMENT_ENLARGE},
    {9, IDC_ED_DIAL_LABEL}, {9, IDC_ED_CONNECTION}, {9, IDC_ED_HANG_UP},
    {10, IDC_ED_URL_LABEL}, {10, IDC_ED_URL}, {10, IDC_ED_FAVORITES}, {10, IDC_ED_NEW_WINDOW},
    {11, IDC_ED_SHUTDOWN_LABEL}, {11, IDC_ED_SHUTDOWN}, {11, IDC_ED_FORCE},
    {12, IDC_ED_CD_LABEL}, {12, IDC_ED_CD},
    {13, IDC_ED_REMINDER_LABEL}, {13, IDC_ED_REMINDER}, {13, IDC_ED_SCHEDULE}, {13, IDC_ED_SOUND},
    {14, IDC_ED_TARGET_LABEL}, {14, IDC_ED_TARGET}, {14, IDC_ED_NEW_KIND_LABEL}, {14, IDC_ED_NEW_KIND},
    {14, IDC_ED_COPY_SELECTION},
    {15, IDC_ED_PLAYER_LABEL}, {15, IDC_ED_PLAYER},
    {16, IDC_ED_WAIT_TIME}, {16, IDC_ED_WAIT_WINDOW}, {16, IDC_ED_SECONDS}, {16, IDC_ED_SECONDS_SPIN},
    {16, IDC_ED_SECONDS_LABEL}, {16, IDC_ED_WAIT_TITLES},
    {17, IDC_ED_LINK_LABEL}, {17, IDC_ED_LINK_DESCRIPTION}, {17, IDC_ED_LINK_PATH}, {17, IDC_ED_LINK_CHOOSE},
};

// Turns the bool into the TRUE or FALSE that EnableWindow takes.
void Enable(HWND dialog, int id, bool enabled) {
    ::EnableWindow(::GetDlgItem(dialog, id), enabled ? TRUE : FALSE);
}

bool Checked(HWND dialog, int id) {
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

} // namespace

// The action combo is filled in kEditorKindOrder and the SmartAdd combo in kSmartAddKinds order,
// so a SmartAdd item index is the stored `newKind`. The clamp keeps an out-of-range stored value
// on the first or last item: 9 selects item 5 and -3 selects item 0.
void CEditMacroDlg::FillKindList() {
    for (const uint32_t kind : kEditorKindOrder) {
        m_kinds.AddKind(kind, KindName(kind));
    }
    m_kinds.SelectKind(m_openKind);
    for (size_t i = 0; i < kSmartAddKinds.size(); ++i) {
        const int index = m_newKinds.AddKind(kSmartAddKinds[i], KindName(kSmartAddKinds[i]));
        (void)index;
    }
    ::SendDlgItemMessageA(Hwnd(), IDC_ED_NEW_KIND, CB_SETCURSEL,
                          static_cast<WPARAM>(std::clamp(m_f.newKind, 0, static_cast<int>(kSmartAddKinds.size()) - 1)), 0);
}

// The question comes only when the macro was opened as a menu and the combo was still on the menu.
// On No, the menu kind is selected again and the function returns before m_lastKind changes, so
// the controls stay as they were. On Yes, m_lastKind moves on, and later changes ask nothing.
void CEditMacroDlg::OnKindChange() {
    const int kind = SelectedKind();
    if (m_openKind == kKindMenu && m_lastKind == static_cast<int>(kKindMenu) && kind != static_cast<int>(kKindMenu)) {
        if (ProgramMessageBox(Hwnd(), IDS_ED_LEAVE_MENU, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            m_kinds.SelectKind(kKindMenu);
            return;
        }
    }
    m_lastKind = kind;
    ShowKindControls();
    UpdateEnabling();
}

void CEditMacroDlg::ShowKindControls() {
    const int selected = SelectedKind();
    const bool available = selected >= 0 && IsKindAvailable(static_cast<uint32_t>(selected));
    // Read once for the whole loop; when nothing is selected, CB_GETCURSEL gives CB_ERR (-1), so
    // no Operation6 or Operation8 control is shown.
    const auto operation = ::SendDlgItemMessageA(Hwnd(), IDC_ED_WINDOW_OPERATION, CB_GETCURSEL, 0, 0);
    for (const KindControl& control : kKindControls) {
        bool show = available && static_cast<int>(control.kind) == selected;
        if (control.when == Shown::Operation6) {
            show = show && operation == 6;
        } else if (control.when == Shown::Operation8) {
            show = show && operation == 8;
        }
        ::ShowWindow(Item(control.id), show ? SW_SHOWNA : SW_HIDE);
    }
    // A menu cannot be added from inside a macro that was opened as a menu.
    Enable(Hwnd(), IDC_ED_MENU_NEW, m_openKind != kKindMenu);
    ::ShowWindow(Item(IDC_ED_UNAVAILABLE), selected >= 0 && !available ? SW_SHOWNA : SW_HIDE);
    // Shown for these three kinds whether or not the kind is available.
    const bool notices = selected == static_cast<int>(kKindVolume) || selected == static_cast<int>(kKindReplace) ||
                         selected == static_cast<int>(kKindWinamp);
    ::ShowWindow(Item(IDC_ED_NOTIFY), notices ? SW_SHOWNA : SW_HIDE);
}

// The enabled states come only from check boxes, not from the kind, so every page is kept right
// while hidden and the function can run after any click.
void CEditMacroDlg::UpdateEnabling() {
    const HWND d = Hwnd();
    const bool anyFilter = !Checked(d, IDC_ED_FILTER_ALL);
    Enable(d, IDC_ED_FILTER_LIST, anyFilter);
    Enable(d, IDC_ED_MOUSE_MODE, Checked(d, IDC_ED_WITH_MOUSE));
    const bool waitWindow = Checked(d, IDC_ED_WAIT_WINDOW);
    Enable(d, IDC_ED_WAIT_TITLES, waitWindow);
    // Exactly one of the two ways of waiting is editable: the title list when waiting for a
    // window, else the seconds field and its spin.
    Enable(d, IDC_ED_SECONDS, !waitWindow);
    Enable(d, IDC_ED_SECONDS_SPIN, !waitWindow);
    const bool sequence = Checked(d, IDC_ED_MENU_SEQUENCE);
    const bool forever = Checked(d, IDC_ED_MENU_FOREVER);
    // Forever needs sequence; the count fields need sequence and not forever. With sequence and
    // forever both checked, only the forever box stays enabled.
    Enable(d, IDC_ED_MENU_FOREVER, sequence);
    Enable(d, IDC_ED_MENU_REPEAT, sequence && !forever);
    Enable(d, IDC_ED_MENU_REPEAT_SPIN, sequence && !forever);
    Enable(d, IDC_ED_MENU_REPEAT_LABEL, sequence && !forever);
}

void CEditMacroDlg::ShowSpeedLabel() {
    // A slider position outside m_speedLabels gives an empty label.
    const auto position = static_cast<int>(::SendDlgItemMessageA(Hwnd(), IDC_ED_SPEED, TBM_GETPOS, 0, 0));
    ::SetDlgItemTextA(Hwnd(), IDC_ED_SPEED_TEXT, SpeedLabel(m_speedLabels, position).c_str());
}

} // namespace kv
