// The main window's side of editing macros: what the hotkey entry controls ask of the program, the
// macro editor's host and the tree commands' host.

#include "shell/main_window/typer_dlg_hosts_win.h"

#include <commctrl.h>

#include "editing/hotkey_entry/hotkey_ctrl_win.h"
#include "editing/macro_editor/edit_macro_dlg_win.h"
#include "shell/dialogs/notes_win.h"
#include "shell/main_window/shared_images_win.h"
#include "shell/new_macro/new_macro_kind_menu_win.h"
#include "shell/new_macro/new_macro_rules.h"
#include "shell/startup/common_words.h"
#include "shell/tree/macro_browse_dlg_win.h"
#include "framework/win/resource_strings_win.h"
#include "macros/hotkey_free_win.h"
#include "shell/files/macro_data_store_win.h"
#include "shell/settings/settings.h"
#include "resources/main_window_ids.h"

namespace kv {

namespace {
// The owner of a hotkey in a hotkey entry control: the codes of the program hotkeys or the macro.
HotkeyOwner OwnerOfToken(uintptr_t token) {
    // A token equal to one of the three program hotkey codes names that program hotkey; any other
    // value is taken as the address of a macro.
    HotkeyOwner owner;
    if (token == static_cast<uintptr_t>(kOwnerRecordHotkey) || token == static_cast<uintptr_t>(kOwnerActivationHotkey) ||
        token == static_cast<uintptr_t>(kOwnerReferenceCardHotkey)) {
        owner.programHotkey = static_cast<int>(token);
    } else {
        owner.macro = reinterpret_cast<const CMacro*>(token);
    }
    return owner;
}
} // namespace

void CTyperDlg::InstallEditingServices() {
    HotKeyCtrlServices services;
    // With no macro data loaded there is nothing to conflict with, so no conflict is reported.
    services.findConflict = [this](Hotkey hotkey, uintptr_t token) -> std::optional<std::string> {
        if (m_services.macros == nullptr || !m_services.macros->root) {
            return std::nullopt;
        }
        ResourceModuleStrings strings;
        return FindHotkeyConflict(AppSettings(), hotkey, OwnerOfToken(token), m_services.macros->root.get(),
                                  strings);
    };
    // The setting is read on each call, so a change to it applies at once.
    services.greedyMode = [] { return AppSettings().greedyMode != 0; };
    services.availabilityTest = [](HWND control, Hotkey hotkey) {
        // The questions are owned by the control's parent window.
        MessageBoxQuestions questions(::GetParent(control));
        return HotkeyAvailabilityTest(control, hotkey, false, &questions);
    };
    SetHotKeyCtrlServices(std::move(services));
}

// ---- Tree commands

void CTyperDlg::CreateTreeCommands() {
    // The host is created before the commands, which are given a reference to it.
    m_treeHost = std::make_unique<TreeHost>(*this);
    m_treeCommands = std::make_unique<MacroTreeCommands>(Hwnd(), *m_treeHost);
    m_treeCommands->SetDetailLabels(m_hotkeyLabel, m_replaceLabel);
}

void CTyperDlg::BindTreeCommands() {
    // The tree view's notifications go to the tree commands; a selection change made while another
    // part of the program rebuilds the tree is not the user's choice.
    for (const UINT code : {UINT(TVN_SELCHANGEDA), UINT(NM_DBLCLK), UINT(NM_RCLICK), UINT(NM_RETURN),
                            UINT(TVN_KEYDOWN), UINT(TVN_BEGINLABELEDITA), UINT(TVN_ENDLABELEDITA),
                            UINT(TVN_BEGINDRAGA)}) {
        // result starts at 0, and that 0 is returned when there are no tree commands or a
        // selection change is skipped.
        OnNotify(IDC_MACRO_TREE, code, [this, code](NMHDR& header) -> LRESULT {
            LRESULT result = 0;
            if (!m_treeCommands || (code == UINT(TVN_SELCHANGEDA) && TreeUpdateCount() > 0)) {
                return result;
            }
            m_treeCommands->OnNotify(header, result);
            return result;
        });
    }
    OnCommand(IDC_EDIT, [this] {
        if (m_treeCommands) {
            m_treeCommands->Edit();
        }
    });
    OnCommand(IDC_NEW, [this] {
        // The record flag is read and cleared at once, so it applies to this one New command only.
        const bool record = m_recordHotkeyStarted;
        m_recordHotkeyStarted = false;
        if (m_treeCommands) {
            m_treeCommands->New(false, record);
        }
    });
    OnCommand(IDC_CMD_NEW_IN_FOLDER, [this] {
        if (m_treeCommands) {
            m_treeCommands->New(true, false);
        }
    });
    OnCommand(IDC_DELETE, [this] {
        if (m_treeCommands) {
            m_treeCommands->Delete();
        }
    });
    OnCommand(IDC_CMD_MOVE_UP, [this] {
        if (m_treeCommands) {
            m_treeCommands->MoveUp();
        }
    });
    OnCommand(IDC_CMD_MOVE_DOWN, [this] {
        if (m_treeCommands) {
            m_treeCommands->MoveDown();
        }
    });
    OnCommand(IDC_CMD_DUPLICATE, [this] {
        // Duplicating is refused while the tree is being rebuilt elsewhere.
        if (m_treeCommands && TreeUpdateCount() == 0) {
            m_treeCommands->Duplicate();
        }
    });
    // Mouse messages count here only during a drag the tree commands started. Coordinates are
    // signed 16-bit values: an x of -5 arrives as 0xFFFB and becomes -5 again through the short
    // cast.
    OnMessage(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (m_treeCommands && m_treeCommands->IsDragging()) {
            m_treeCommands->OnMouseMove(static_cast<UINT>(wParam),
                                        POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        }
        return 0;
    });
    OnMessage(WM_LBUTTONUP, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (m_treeCommands && m_treeCommands->IsDragging()) {
            m_treeCommands->OnLButtonUp(static_cast<UINT>(wParam),
                                        POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        }
        return 0;
    });
    // Losing the mouse capture in the middle of a drag lets the tree commands end it.
    OnMessage(WM_CAPTURECHANGED, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_treeCommands && m_treeCommands->IsDragging()) {
            m_treeCommands->OnCaptureChanged();
        }
        return 0;
    });
}

void CTyperDlg::MacroGoingAway(CMacro& /*macro*/) {
    // Claims live in the macro objects: in Tray they are given back before a macro is deleted, and the
    // change of the tree claims them again. In the other states no hotkey is claimed. Sequences and
    // playbacks work on copies and find macros by MacroGuid, so nothing else holds the object.
    if (m_state == MainState::Tray && !m_claimsReleasedForChange) {
        // The flag makes the release happen once per change, so a second deletion in the same
        // change does not release again.
        ReleasePassAll();
        m_claimsReleasedForChange = true;
    }
}

// In Tray the claims are made again from the changed tree, after a release unless a deletion
// already did one. Example: deleting a macro in Tray makes MacroGoingAway release and set the
// flag, and here the release is skipped, claims are made again and the flag is cleared. The flag
// is cleared in every state.
void CTyperDlg::TreeChanged() {
    AppSettings().MarkChanged();
    if (m_state == MainState::Tray) {
        if (!m_claimsReleasedForChange) {
            ReleasePassAll();
        }
        RegistrationPassAll();
    }
    m_claimsReleasedForChange = false;
}

// ---- The macro editor

bool CTyperDlg::EditorHost::ShowOneTimeNote(HWND owner, int note) {
    return kv::ShowNote(owner, note);
}

void CTyperDlg::EditorHost::StartRecording(HWND editor, EventArray& target) {
    // The editor window and the target array are stored before the state change, so both are set
    // when the Recording state begins.
    window_.m_openEditor = editor;
    window_.m_recordTarget = &target;
    window_.ChangeState(MainState::Recording);
}

CMacro* CTyperDlg::EditorHost::BrowseForMacro(HWND owner) {
    if (window_.m_services.macros == nullptr || !window_.m_services.macros->root) {
        return nullptr;
    }
    // Browsing uses the shared image list, which is null if it was never built.
    return kv::BrowseForMacro(owner, *window_.m_services.macros->root, SharedImageList());
}

bool CTyperDlg::EditorHost::EditScheduledEvent(HWND /*owner*/, CTimerEvent& /*event*/) {
    return false; // the scheduled-event editor is not part of this program yet
}

bool CTyperDlg::RunMacroEditor(CMacro& macro, bool recordAtOnce, std::unique_ptr<CMacro>& replacement) {
    if (m_services.macros == nullptr || !m_services.macros->root) {
        return false;
    }
    // The host is made on first use and reused by later editors.
    if (!m_editorHost) {
        m_editorHost = std::make_unique<EditorHost>(*this);
    }
    MacroEditorContext context;
    context.localRoot = m_services.macros->root.get();
    context.localEvents = &m_services.macros->events;
    context.markSettingsChanged = [] { AppSettings().MarkChanged(); };
    // The editor gets its own copy of the common words.
    context.commonWords.assign(CommonWords().begin(), CommonWords().end());
    context.host = m_editorHost.get();

    // The editor receives the address of this local pointer, not the macro's own address.
    CMacro* place = &macro;
    CEditMacroDlg editor(Hwnd(), place, recordAtOnce, context);
    const INT_PTR result = editor.DoModal();
    // Cleared whatever the result, since the editor window is gone once DoModal returns.
    m_openEditor = nullptr;
    if (m_state == MainState::Recording) {
        ChangeState(MainState::Window); // the editor closed while a recording ran
    }
    if (result != IDOK) {
        return false;
    }
    // The replacement may be null; the caller then keeps the macro it passed in.
    replacement = editor.TakeReplacement();
    return true;
}

// ---- New macros from a selection

void CTyperDlg::ProcessNewMacroRequest(const HandoverRequest& request) {
    if (m_services.macros == nullptr || !m_services.macros->root || !m_treeCommands) {
        return;
    }
    // kNewMacroNone means the request named no kind, so the user picks one from a menu; choosing
    // none there ends the request.
    uint32_t code = request.code;
    if (code == kNewMacroNone) {
        code = AskNewMacroKind(Hwnd(), request.third);
        if (code == kNewMacroNone) {
            return;
        }
    }
    std::unique_ptr<CMacro> macro = CreateNewMacro(code, request.second, request.third);
    if (!macro) {
        return;
    }
    // A request that arrives in Tray opens the window before the editor runs.
    if (m_state == MainState::Tray) {
        ChangeState(MainState::Window);
    }
    std::unique_ptr<CMacro> replacement;
    if (!RunMacroEditor(*macro, false, replacement)) {
        return; // cancelled: the macro is discarded
    }
    if (replacement) {
        macro = std::move(replacement);
    }
    // The raw pointer is taken before ownership moves to the folder, so the new node can be
    // selected afterwards.
    CMacro* added = macro.get();
    {
        MacroTreeCommands::UpdateScope updating(*m_treeCommands);
        TargetFolder target =
            ResolveTargetFolder(*m_services.macros->root, request.first, macro->ClassKind(), CommonWords());
        // With no target folder the new macro is destroyed when it goes out of scope, and the tree
        // stays unchanged.
        if (target.folder == nullptr) {
            return;
        }
        target.folder->AddChild(std::move(macro));
        m_treeCommands->Rebuild();
    }
    // The new macro's node is selected only when it has one after the rebuild.
    if (added->treeItem != nullptr) {
        TreeView_SelectItem(m_treeCommands->Tree(), static_cast<HTREEITEM>(added->treeItem));
    }
    m_treeCommands->UpdateDetails();
    // Marks the settings changed and, in Tray, claims hotkeys again from the tree that now holds
    // the new macro.
    TreeChanged();
}

} // namespace kv
