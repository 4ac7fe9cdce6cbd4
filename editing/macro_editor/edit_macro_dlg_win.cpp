/*
 * Runs the dialog that creates or changes one macro. The constructor copies the macro into the
 * plain fields of m_f and a few side members, and BindHandlers routes control messages to member
 * handlers. OnInitDialog fills and probes the controls before the selected kind's controls are
 * shown. On OK the controls are read back into m_f, checked as an EditorFields value and written
 * into the macro. When the selected kind differs from the macro's class, a new object is built
 * first and the caller's pointer is moved to it; m_replacement owns that object until
 * TakeReplacement hands it over.
 */
#include "editing/macro_editor/edit_macro_dlg_win.h"

#include <commctrl.h>

#include <memory>

#include "editing/macro_editor/volume_command.h"
#include "framework/win/data_exchange_win.h"
#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "hooklib/kvhook.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "resources/macro_editor_ids.h"

namespace kv {

namespace {

// Builds a default-valued object for a kind. Any kind without a case here, kKindPlain among them,
// gets a base CMacro, so the result is never null.
std::unique_ptr<CMacro> NewMacroOfKind(uint32_t kind) {
    switch (kind) {
    case kKindPaste: return std::make_unique<CPasteMacro>();
    case kKindPlay: return std::make_unique<CPlayMacro>();
    case kKindExecute: return std::make_unique<CExecuteMacro>();
    case kKindWndManipulation: return std::make_unique<CWndManipulationMacro>();
    case kKindMenu: return std::make_unique<CMenuMacro>();
    case kKindOpenFolder: return std::make_unique<COpenFolderMacro>();
    case kKindVolume: return std::make_unique<CVolumeMacro>();
    case kKindReplace: return std::make_unique<CReplaceMacro>();
    case kKindDial: return std::make_unique<CDialMacro>();
    case kKindBrowse: return std::make_unique<CBrowseMacro>();
    case kKindShutdown: return std::make_unique<CShutdownMacro>();
    case kKindCDPlayer: return std::make_unique<CCDPlayerMacro>();
    case kKindReminder: return std::make_unique<CReminderMacro>();
    case kKindSmartAdd: return std::make_unique<CSmartAddMacro>();
    case kKindWinamp: return std::make_unique<CWinampMacro>();
    case kKindDelay: return std::make_unique<CDelayMacro>();
    case kKindLink: return std::make_unique<CLinkMacro>();
    default: return std::make_unique<CMacro>();
    }
}

// Written as the dialog's answer when a power broadcast arrives with event code 0; every other
// event is answered with 0.
constexpr DWORD kBroadcastQueryDeny = 0x424D5144;

} // namespace

// m_macro binds to the caller's own pointer variable, so ReplaceMacroObject's assignment changes
// the caller's variable. m_openKind is kKindPlain when the caller passes null, which is the
// new-macro case.
CEditMacroDlg::CEditMacroDlg(HWND parent, CMacro*& macro, bool recordAtOnce, const MacroEditorContext& context)
    : CSpecialDialog(IDD_EDIT_MACRO, parent), m_macro(macro), m_context(context), m_recordAtOnce(recordAtOnce),
      m_openKind(macro != nullptr ? macro->ClassKind() : kKindPlain) {
    SetHelpTopic("editmacro_help.htm");
    m_speedLabels = SplitListItems(LoadResString(IDS_ED_SPEED_LABELS));
    // The default speed depends on how many labels the resource lists. It is set before
    // CopyFromMacro so that a play macro's stored speed can overwrite it.
    m_f.speedPosition = DefaultSpeedPosition(m_speedLabels.size());
    // With no macro, every field keeps the default given in Fields.
    if (m_macro != nullptr) {
        CopyFromMacro(*m_macro);
    }
    // Handlers are registered here, before the window exists, so they are in place for the first
    // messages.
    BindHandlers();
}

CEditMacroDlg::~CEditMacroDlg() {
    // Recording may have started the hook library for this dialog.
    ::HookStop();
}

// Only one branch runs: the chain stops at the first class that matches, so a class tested earlier
// takes precedence over one tested later.
void CEditMacroDlg::CopyFromMacro(const CMacro& macro) {
    m_f.name = macro.name;
    m_f.hotkey = macro.GetHotkey();
    // Values outside 0..2 become 0; for example a stored 5 loads as 0, which selects the first
    // filter radio button.
    m_f.filterMode = static_cast<int>(macro.filterMode <= 2 ? macro.filterMode : 0);
    m_f.filterList = macro.filterList;
    m_f.notify = macro.notify != 0;
    if (const auto* replace = DynamicDowncast<CReplaceMacro>(&macro)) {
        m_f.abbreviation = replace->abbreviation;
        m_f.replacement = replace->text;
    } else if (const auto* paste = DynamicDowncast<CPasteMacro>(&macro)) {
        m_f.text = paste->text;
        m_f.typeKeys = paste->typeKeys != 0;
    } else if (const auto* play = DynamicDowncast<CPlayMacro>(&macro)) {
        m_events = play->events;
        m_f.repeatCount = play->repeatCount;
        // If the stored ratio has no slider position, the default set in the constructor stays.
        if (const auto position = SpeedPosition({play->speedNum, play->speedDen})) {
            m_f.speedPosition = *position;
        }
        m_f.withMouse = play->withMouse != 0;
        m_f.mouseMode = static_cast<int>(play->mouseMode);
    } else if (const auto* execute = DynamicDowncast<CExecuteMacro>(&macro)) {
        m_f.command = execute->command;
        m_f.startDir = execute->startDir;
        m_f.minimized = execute->minimized != 0;
        m_f.activateRunning = execute->activateRunning != 0;
    } else if (const auto* window = DynamicDowncast<CWndManipulationMacro>(&macro)) {
        m_f.windowOperation = static_cast<int>(window->operation);
        m_f.titleText = window->titleText;
        m_f.left = window->left;
        m_f.top = window->top;
        m_f.right = window->right;
        m_f.bottom = window->bottom;
    } else if (const auto* menu = DynamicDowncast<CMenuMacro>(&macro)) {
        m_f.displayMode = static_cast<int>(menu->displayMode <= 2 ? menu->displayMode : 0);
        // The repeat count is capped at kMaxMenuRepeat, the same upper bound OnInitDialog gives
        // the spin control.
        m_f.menuRepeat = static_cast<int32_t>(menu->repeatCount <= kMaxMenuRepeat ? menu->repeatCount : kMaxMenuRepeat);
        m_f.repeatForever = menu->repeatForever != 0;
    } else if (const auto* folder = DynamicDowncast<COpenFolderMacro>(&macro)) {
        m_f.folder = folder->path;
        m_itemList = folder->itemList;
        // A folder held only as an item list shows this marker text. WriteMacro treats text that
        // begins with '<' as keep the item list.
        if (m_f.folder.empty() && !m_itemList.empty()) {
            m_f.folder = "<< >>";
        }
    } else if (const auto* volume = DynamicDowncast<CVolumeMacro>(&macro)) {
        m_f.controlId = volume->controlId;
        m_f.volumeText = FormatVolumeCommand(volume->volumeCommand);
    } else if (const auto* dial = DynamicDowncast<CDialMacro>(&macro)) {
        m_f.connection = dial->connection;
        m_f.hangUp = dial->hangUp != 0;
    } else if (const auto* browse = DynamicDowncast<CBrowseMacro>(&macro)) {
        m_f.url = browse->url;
        m_f.newWindow = browse->newWindow != 0;
    } else if (const auto* shutdown = DynamicDowncast<CShutdownMacro>(&macro)) {
        m_f.shutdownOperation = static_cast<int>(shutdown->operation);
        m_f.force = shutdown->force != 0;
    } else if (const auto* cd = DynamicDowncast<CCDPlayerMacro>(&macro)) {
        m_f.cdOperation = static_cast<int>(cd->operation);
    } else if (const auto* reminder = DynamicDowncast<CReminderMacro>(&macro)) {
        m_f.message = reminder->message;
        m_soundFile = reminder->soundFile;
        m_f.hasSound = !m_soundFile.empty();
        // Copies the first local timer event whose macro guid matches. Without a list or a match,
        // m_schedule keeps its default value.
        if (m_context.localEvents != nullptr) {
            for (const CTimerEvent& event : *m_context.localEvents) {
                if (event.macro == macro.guid) {
                    m_schedule = event;
                    break;
                }
            }
        }
    } else if (const auto* smartAdd = DynamicDowncast<CSmartAddMacro>(&macro)) {
        m_f.targetFolder = smartAdd->targetFolder;
        m_f.newKind = static_cast<int>(smartAdd->newKind);
        m_f.copySelection = smartAdd->copySelection != 0;
    } else if (const auto* player = DynamicDowncast<CWinampMacro>(&macro)) {
        m_f.playerOperation = static_cast<int>(player->operation);
    } else if (const auto* delay = DynamicDowncast<CDelayMacro>(&macro)) {
        m_f.waitMode = delay->waitForWindow != 0 ? 1 : 0;
        m_f.seconds = delay->seconds;
        m_f.windowTitles = delay->windowTitles;
    } else if (const auto* link = DynamicDowncast<CLinkMacro>(&macro)) {
        m_linkTarget = link->target;
    }
    // For every class except SmartAdd, the target box starts with the SmartAdd kind's name. A
    // SmartAdd macro with an empty target keeps it empty.
    if (m_f.targetFolder.empty() && macro.ClassKind() != kKindSmartAdd) {
        m_f.targetFolder = KindName(kKindSmartAdd);
    }
}

void CEditMacroDlg::BindHandlers() {
    // Only the two owner-drawn combos are measured; for any other control the message returns
    // FALSE.
    OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM lParam) -> LRESULT {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlID == IDC_ED_KIND) {
            return CActionCB::MeasureItem(Hwnd(), item);
        }
        if (item.CtlID == IDC_ED_NEW_KIND) {
            return CCoolComboBox::MeasureItem(Hwnd(), item);
        }
        return FALSE;
    });
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM lParam) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // m_kinds is tried first. Because || short-circuits, m_newKinds sees the item only when
        // m_kinds did not draw it.
        return m_kinds.DrawItem(item) || m_newKinds.DrawItem(item);
    });
    // A dialog procedure returns TRUE here and passes the real answer through DWLP_MSGRESULT.
    // Event 0 gets kBroadcastQueryDeny, every other event gets 0.
    OnMessage(WM_POWERBROADCAST, [this](WPARAM event, LPARAM) -> LRESULT {
        // Suspending while a macro is half edited would lose the hook library's state.
        const LRESULT answer = event == 0 ? kBroadcastQueryDeny : 0;
        ::SetWindowLongPtrA(Hwnd(), DWLP_MSGRESULT, answer);
        return TRUE;
    });
    OnCommand(IDC_ED_KIND, CBN_SELCHANGE, [this] { OnKindChange(); });
    // A change of window operation goes through the same path as a change of kind.
    OnCommand(IDC_ED_WINDOW_OPERATION, CBN_SELCHANGE, [this] { OnKindChange(); });
    for (const int id : {IDC_ED_FILTER_ALL, IDC_ED_FILTER_ONLY, IDC_ED_FILTER_EXCEPT, IDC_ED_WAIT_TIME,
                         IDC_ED_WAIT_WINDOW, IDC_ED_MENU_POPUP, IDC_ED_MENU_NEW, IDC_ED_MENU_SEQUENCE,
                         IDC_ED_MENU_FOREVER}) {
        // The fields are read first so UpdateEnabling sees the newly clicked state. If the
        // exchange fails, the enabling is left unchanged.
        OnCommand(static_cast<UINT>(id), BN_CLICKED, [this] {
            if (UpdateData(true)) {
                UpdateEnabling();
            }
        });
    }
    // This needs no exchange: the speed label and the enabling are refreshed straight from the
    // controls.
    OnCommand(IDC_ED_WITH_MOUSE, BN_CLICKED, [this] {
        ShowSpeedLabel();
        UpdateEnabling();
    });
    OnMessage(WM_HSCROLL, [this](WPARAM, LPARAM lParam) -> LRESULT {
        // WM_HSCROLL from any horizontal control reaches the dialog, but only the speed trackbar
        // is handled.
        if (reinterpret_cast<HWND>(lParam) == Item(IDC_ED_SPEED)) {
            ShowSpeedLabel();
            UpdateEnabling();
        }
        return 0;
    });
    OnNotify(IDC_ED_SECONDS_SPIN, UDN_DELTAPOS, [this](NMHDR& header) { return OnDelaySpin(header); });
    OnCommand(IDC_ED_FILTER_LIST, CBN_SELCHANGE, [this] { OnFilterListSelection(); });
    OnCommand(IDC_ED_TEXT_INSERT, BN_CLICKED, [this] { OnInsert(); });
    OnCommand(IDC_ED_REPLACEMENT_INSERT, BN_CLICKED, [this] { OnInsert(); });
    OnCommand(IDC_ED_TEXT_ENLARGE, BN_CLICKED, [this] { OnEnlarge(IDC_ED_TEXT); });
    OnCommand(IDC_ED_REPLACEMENT_ENLARGE, BN_CLICKED, [this] { OnEnlarge(IDC_ED_REPLACEMENT); });
    OnCommand(IDC_ED_TYPE_KEYS, BN_CLICKED, [this] { OnTypeKeys(); });
    OnCommand(IDC_ED_RECORD, BN_CLICKED, [this] { OnRecord(); });
    OnCommand(IDC_ED_REPEAT, BN_CLICKED, [this] { OnRepeat(); });
    OnCommand(IDC_ED_BROWSE_PROGRAM, BN_CLICKED, [this] { OnBrowseProgram(); });
    OnCommand(IDC_ED_BROWSE_FOLDER, BN_CLICKED, [this] { OnBrowseFolder(); });
    OnCommand(IDC_ED_FAVORITES, BN_CLICKED, [this] { OnFavorites(); });
    OnCommand(IDC_ED_SCHEDULE, BN_CLICKED, [this] { OnSchedule(); });
    OnCommand(IDC_ED_SOUND, BN_CLICKED, [this] { OnSound(); });
    OnCommand(IDC_ED_LINK_CHOOSE, BN_CLICKED, [this] { OnChooseLink(); });
}

// The two owner-drawn combos are attached and the services probed before the base class runs.
// ProbeServices sets m_hasMixer and fills the volume and connection lists, and DoDataExchange
// reads all three when loading.
BOOL CEditMacroDlg::OnInitDialog() {
    m_kinds.Attach(Hwnd(), IDC_ED_KIND);
    m_newKinds.Attach(Hwnd(), IDC_ED_NEW_KIND);
    ProbeServices();
    const BOOL result = CSpecialDialog::OnInitDialog();
    ::SendDlgItemMessageA(Hwnd(), IDC_ED_TEXT, EM_LIMITTEXT, 0, 0);
    ::SendDlgItemMessageA(Hwnd(), IDC_ED_REPLACEMENT, EM_LIMITTEXT, 0, 0);
    // Before this call, the two EM_LIMITTEXT messages with 0 raise the paste and replacement edit
    // limits to the system maximum.
    FillKindList();
    SetButtonIcons();
    FillTargetMenus();
    ::SendDlgItemMessageA(Hwnd(), IDC_ED_MENU_REPEAT_SPIN, UDM_SETRANGE32, 0, kMaxMenuRepeat);
    ::SendDlgItemMessageA(Hwnd(), IDC_ED_SECONDS_SPIN, UDM_SETRANGE32, 0, static_cast<LPARAM>(kMaxDelaySeconds));
    // m_lastKind starts at the initial selection, so the first kind change has a real previous
    // kind to compare with.
    m_lastKind = SelectedKind();
    ShowKindControls();
    UpdateEnabling();
    ShowSpeedLabel();
    ShowLinkDescription();
    // The click is posted rather than handled at once, so recording begins only after OnInitDialog
    // returns and the message loop takes the posted command.
    if (m_recordAtOnce) {
        ::PostMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ED_RECORD, BN_CLICKED),
                       reinterpret_cast<LPARAM>(Item(IDC_ED_RECORD)));
    }
    return result;
}

int CEditMacroDlg::SelectedKind() const {
    // Returns -1 until m_kinds is attached, so DefaultName and OnOK give up before initialisation.
    return m_kinds.Hwnd() != nullptr ? m_kinds.SelectedKind() : -1;
}

// The flags are set by ProbeServices and are all false before it runs, so the four service kinds
// count as unavailable until then.
bool CEditMacroDlg::IsKindAvailable(uint32_t kind) const noexcept {
    switch (kind) {
    case kKindVolume: return m_hasMixer;
    case kKindDial: return m_hasDialUp;
    case kKindBrowse: return m_hasUrlHandler;
    case kKindCDPlayer: return m_hasCd;
    default: return true;
    }
}

std::string CEditMacroDlg::KindName(uint32_t kind) const {
    // An index past the end of commonWords yields an empty name rather than an out-of-range read.
    return kind < m_context.commonWords.size() ? m_context.commonWords[kind] : std::string();
}

// Most kinds take the detail from m_f, which holds what the last exchange read. The combo-based
// kinds read the live selection text, and OnOK exchanges before validating, so the two sources
// agree there.
std::string CEditMacroDlg::DefaultNameDetail(uint32_t kind) const {
    switch (kind) {
    case kKindPaste: return FirstLine(m_f.text);
    case kKindExecute: return m_f.command;
    case kKindWndManipulation: return ComboSelectedText(IDC_ED_WINDOW_OPERATION);
    case kKindOpenFolder: return m_f.folder;
    case kKindVolume: return m_f.volumeText;
    case kKindReplace: return m_f.abbreviation;
    case kKindDial: return ComboSelectedText(IDC_ED_CONNECTION);
    case kKindShutdown: return ComboSelectedText(IDC_ED_SHUTDOWN);
    case kKindCDPlayer: return ComboSelectedText(IDC_ED_CD);
    case kKindWinamp: return ComboSelectedText(IDC_ED_PLAYER);
    case kKindBrowse: return m_f.url;
    case kKindReminder: return FirstLine(m_f.message);
    case kKindSmartAdd: return m_f.targetFolder;
    default: return {};
    }
}

std::string CEditMacroDlg::DefaultName() const {
    const int kind = SelectedKind();
    if (kind < 0) {
        return {};
    }
    const auto k = static_cast<uint32_t>(kind);
    // Combines the kind's word with the detail using two resource strings; for example a program
    // macro passes its command text as the detail.
    return DefaultMacroName(KindName(k), DefaultNameDetail(k), LoadResString(IDS_ED_DEFAULT_NAME),
                            LoadResString(IDS_ED_NAME_CUT));
}

// Collects only what ValidateEditorFields needs. The name check sees both the typed name and the
// default that would replace an empty one.
EditorFields CEditMacroDlg::ValidationFields(uint32_t kind) const {
    EditorFields f;
    f.kind = kind;
    f.name = m_f.name;
    f.defaultName = DefaultName();
    f.filterMode = static_cast<uint32_t>(m_f.filterMode);
    f.filterList = m_f.filterList;
    // For a replace macro, the text checked is the replacement, not the paste text box.
    if (kind == kKindReplace) {
        f.text = m_f.replacement;
        // The replace macro keeps its own typing mode; its text is checked for clipboard output.
        f.textTyped = false;
    } else {
        f.text = m_f.text;
        f.textTyped = m_f.typeKeys;
    }
    f.hasEvents = !m_events.empty();
    f.command = m_f.command;
    f.windowOperation = static_cast<uint32_t>(m_f.windowOperation);
    f.windowTitle = m_f.titleText;
    f.left = m_f.left;
    f.top = m_f.top;
    f.right = m_f.right;
    f.bottom = m_f.bottom;
    f.folderPath = m_f.folder;
    f.hasItemList = !m_itemList.empty();
    f.volumeControl = m_f.controlId;
    f.volumeText = m_f.volumeText;
    f.abbreviation = m_f.abbreviation;
    f.url = m_f.url;
    f.reminderText = m_f.message;
    return f;
}

// The steps run in this order: read the kind, exchange the controls into m_f, validate, swap the
// object if needed, write, close. A failed exchange or a reported problem returns with the macro
// untouched and the dialog still open.
void CEditMacroDlg::OnOK() {
    const int selected = SelectedKind();
    if (selected < 0 || !UpdateData(true)) {
        return;
    }
    const auto kind = static_cast<uint32_t>(selected);
    if (const uint32_t problem = ValidateEditorFields(ValidationFields(kind))) {
        ProgramMessageBox(Hwnd(), problem, MB_OK | MB_ICONERROR);
        return;
    }
    // A new macro (null pointer) or a change of class needs a fresh object; otherwise the existing
    // one is written in place.
    if (m_macro == nullptr || kind != m_macro->ClassKind()) {
        ReplaceMacroObject(kind);
    }
    WriteMacro();
    EndDialog(IDOK);
}

// The identity fields guid, parent and treeItem move to the new object, so schedule entries keyed
// by guid still match. With no old macro, the new object keeps its defaults.
void CEditMacroDlg::ReplaceMacroObject(uint32_t kind) {
    std::unique_ptr<CMacro> fresh = NewMacroOfKind(kind);
    if (const CMacro* old = m_macro) {
        fresh->guid = old->guid;
        fresh->parent = old->parent;
        fresh->treeItem = old->treeItem;
    }
    // The old object stays where it is: the caller puts the new one in its place, after it has told
    // whatever refers to the old one that it goes away.
    m_macro = fresh.get();
    m_replacement = std::move(fresh);
}

// Leaves m_replacement null, so a second call, or a call when no replacement was made, returns
// null.
std::unique_ptr<CMacro> CEditMacroDlg::TakeReplacement() noexcept {
    return std::move(m_replacement);
}

} // namespace kv
