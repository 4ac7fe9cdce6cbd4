#pragma once
// The macro tree commands on the main window's tree view (control 1007) and its detail pane: rebuild,
// detail update, edit, new, delete, rename in place, move up and down, duplicate, drag and drop and the
// context menu. The model changes are tree_edit.h's; this class keeps the tree view in line with them
// and owns the tree update count, which keeps the view's own notifications during a change from being
// taken for the user's choice.
//
// All of it runs on the main window's thread.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

#include "framework/win/handle_win.h"
#include "shell/tree/tree_commands_host.h"
#include "shell/tree/tree_edit.h"

namespace kv {

class MacroTreeCommands {
public:
    // `mainWindow` holds the tree view and the detail controls. The hotkey label's two texts are taken
    // from control 1104 as it is now ("ordinary/replace"); SetDetailLabels replaces them.
    MacroTreeCommands(HWND mainWindow, ITreeCommandsHost& host);
    ~MacroTreeCommands();
    MacroTreeCommands(const MacroTreeCommands&) = delete;
    MacroTreeCommands& operator=(const MacroTreeCommands&) = delete;

    void SetDetailLabels(std::string ordinary, std::string replace);

    // The tree update count, the one count of the main window: raised around every change of the tree
    // or the view, by these commands and by the program's other tree changes (import, restore, handed-
    // over requests); while above 0 selection changes are not taken into the detail pane, and duplicate
    // and the end of a label edit do nothing. Every raise is matched by one lower.
    void RaiseUpdate() noexcept { ++m_updates; }
    void LowerUpdate() noexcept {
        if (m_updates > 0) {
            --m_updates;
        }
    }
    uint32_t UpdateCount() const noexcept { return m_updates; }
    // Raises the count for its lifetime; with no commands (null) it does nothing.
    class UpdateScope {
    public:
        explicit UpdateScope(MacroTreeCommands& commands) noexcept : UpdateScope(&commands) {}
        explicit UpdateScope(MacroTreeCommands* commands) noexcept : m_commands(commands) {
            if (m_commands != nullptr) {
                m_commands->RaiseUpdate();
            }
        }
        ~UpdateScope() {
            if (m_commands != nullptr) {
                m_commands->LowerUpdate();
            }
        }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        MacroTreeCommands* m_commands;
    };

    HWND Tree() const noexcept { return m_tree; }
    // The macro of the tree view's selected item; null when none.
    CMacro* Selected() const;

    void Rebuild();
    void UpdateDetails();
    void Edit();
    void New(bool insideSelectedFolder, bool recordHotkeyStarted);
    void Delete();
    void MoveUp();
    void MoveDown();
    void Duplicate();

    // Label editing: true refuses the start (roots); the end takes a non-empty text as the name and sets
    // the item's text itself, so the tree view is always told FALSE.
    bool OnBeginLabelEdit(const NMTVDISPINFOA& info);
    void OnEndLabelEdit(const NMTVDISPINFOA& info);

    // Drag and drop. Points are in the main window's client coordinates, flags as in WM_MOUSEMOVE.
    void OnBeginDrag(const NMTREEVIEWA& info);
    void OnMouseMove(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);
    void OnCaptureChanged();
    bool IsDragging() const noexcept { return m_dragged != nullptr; }
    // The main window's timer scrolls while dragging: -1 up, 1 down, 0 not.
    int DragScrollDirection() const noexcept { return m_dragged != nullptr ? m_scroll : 0; }
    void ScrollOneLine();

    // The context menu of the item under `screenPoint`: the item is selected; for a macro that is not a
    // root, the chosen command is posted to the main window as WM_COMMAND.
    void ShowContextMenu(POINT screenPoint);
    // The first popup of menu 133 as shown for `macro` (1010 default, 20050 only for a folder); the
    // returned menu owns it.
    static UniqueHmenu ContextMenuFor(const CMacro& macro, HMENU* popup);

    // The tree view's notifications; true when handled, with the result in `result`.
    bool OnNotify(NMHDR& header, LRESULT& result);
    // Keys the tree view does not report itself: Alt+Enter edits, Shift+Up and Shift+Down move. True when
    // the message was consumed.
    bool PreTranslateKey(const MSG& message);

private:
    bool IsExpanded(const CMacro& folder) const;
    HTREEITEM ParentItem(const CMacro& macro) const;
    // Inserts the macro's subtree under its parent's item, after its previous sibling's item.
    HTREEITEM InsertAtItsPlace(CMacro& macro);
    void DeleteItem(CMacro& macro);
    void Select(CMacro& macro);
    void SetItemText(CMacro& macro);
    // Announces macros that left the tree and deletes them (their items are gone already).
    void LetGo(RemovedMacros& removed);
    void ShowMove(CMacro& macro, TreeMove& move);
    void MoveSelected(bool down);

    // Drag helpers: the target under a point and the scroll direction there.
    CMenuMacro* TargetAt(POINT point, int& scroll) const;
    void EndDrag();

    HWND m_main;
    HWND m_tree;
    ITreeCommandsHost& m_host;
    uint32_t m_updates = 0;
    std::string m_ordinaryLabel;
    std::string m_replaceLabel;

    CMacro* m_dragged = nullptr;
    CMenuMacro* m_target = nullptr;
    int m_scroll = 0;
};

} // namespace kv
