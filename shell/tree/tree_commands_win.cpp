/*
 * Keeps the main window's macro tree view in step with the local macro tree and runs the tree
 * commands: edit, new, delete, move, duplicate, rename in place, drag and drop, context menu and
 * keys. Each item's lParam holds its CMacro pointer, and each macro's treeItem holds its item, so
 * every change to the model is followed by DeleteItem, InsertAtItsPlace or SetItemText. Commands
 * that change the tree do so inside an UpdateScope and then call TreeChanged and UpdateDetails.
 * The selection, label-end and duplicate handlers do nothing while m_updates is above zero.
 * Removed macros pass through LetGo, which drops their items and tells the host before destroying
 * them.
 */
#include "tree_commands_win.h"

#include <utility>

#include "framework/win/message_box_win.h"
#include "framework/win/resource_module_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_platform_win.h"
#include "macros/macro_process.h"
#include "resources/main_window_ids.h"
#include "resources/resource_ids.h"
#include "resources/tree_ids.h"
#include "shell/main_window/main_layout.h"
#include "shell/startup/common_words.h"
#include "shell/tree/edit_in_tree_win.h"

namespace kv {

namespace {

// The common word that names a SmartAdd macro.
constexpr size_t kSmartAddWord = 14;

std::string WindowTextOf(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    // Allows one byte past the reported length for the NUL, then trims to the count GetWindowTextA
    // actually copied.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

bool NoModifiers() {
    // GetKeyState is negative while a key is down, so three non-negative results mean Shift, Ctrl
    // and Alt are all up.
    return ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0;
}

FirstChildNames NamesOfFirstChild() {
    return FirstChildNames{CommonWords()[kSmartAddWord], LoadResString(IDS_FIRST_CHILD_NAME)};
}

// A new folder starts with one macro in it.
void GiveFirstChildIfEmptyFolder(CMacro& macro) {
    // Only a folder that is still empty gets a first child; a non-folder or a folder with children
    // is left alone.
    if (auto* folder = DynamicDowncast<CMenuMacro>(&macro); folder != nullptr && folder->children.empty()) {
        AddFirstChild(*folder, NamesOfFirstChild());
    }
}

// Turns the tree view's redrawing off for a scope.
class RedrawOff {
public:
    explicit RedrawOff(HWND window) noexcept : m_window(window) { ::SendMessageA(m_window, WM_SETREDRAW, FALSE, 0); }
    // Turns redrawing back on and invalidates the whole view, so every change made while redrawing
    // was off gets painted.
    ~RedrawOff() {
        ::SendMessageA(m_window, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_window, nullptr, TRUE);
    }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    HWND m_window;
};

} // namespace

MacroTreeCommands::MacroTreeCommands(HWND mainWindow, ITreeCommandsHost& host)
    : m_main(mainWindow), m_tree(::GetDlgItem(mainWindow, IDC_MACRO_TREE)), m_host(host) {
    if (HWND label = ::GetDlgItem(m_main, IDC_HOTKEY_LABEL)) {
        // The label's text at start holds both captions; SplitHotkeyLabels divides it into the
        // ordinary and the replace caption.
        std::tie(m_ordinaryLabel, m_replaceLabel) = SplitHotkeyLabels(WindowTextOf(label));
    }
}

MacroTreeCommands::~MacroTreeCommands() {
    // A drag still running at destruction is ended, so the mouse capture and the drop highlight
    // are released.
    if (m_dragged != nullptr) {
        EndDrag();
    }
}

void MacroTreeCommands::SetDetailLabels(std::string ordinary, std::string replace) {
    m_ordinaryLabel = std::move(ordinary);
    m_replaceLabel = std::move(replace);
}

namespace {

CMacro* MacroOfItem(HWND tree, HTREEITEM item) {
    if (tree == nullptr || item == nullptr) {
        return nullptr;
    }
    TVITEMA data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    // Gives null when the item cannot be read; otherwise gives the pointer stored at insertion.
    return TreeView_GetItem(tree, &data) ? reinterpret_cast<CMacro*>(data.lParam) : nullptr;
}

} // namespace

CMacro* MacroTreeCommands::Selected() const {
    return m_tree != nullptr ? MacroOfItem(m_tree, TreeView_GetSelection(m_tree)) : nullptr;
}

// ---- The view

void MacroTreeCommands::Rebuild() {
    if (m_tree == nullptr) {
        return;
    }
    {
        UpdateScope scope(*this);
        RedrawOff redraw(m_tree);
        TreeView_DeleteAllItems(m_tree);
        CRootMacro& root = m_host.LocalRoot();
        // Every item was just deleted, so the handles the macros held are stale before the tree is
        // inserted again.
        root.ForgetTreeItem();
        MacroTreeViewWin view(m_tree);
        root.InsertIntoTree(view, TVI_ROOT);
    }
    // Runs after the scope has closed and redrawing is back on, so the details are refreshed once
    // for the final selection.
    UpdateDetails();
}

void MacroTreeCommands::UpdateDetails() {
    CMacro* macro = Selected();
    // The root counts as no selection: empty details and disabled buttons.
    if (macro != nullptr && IsRoot(*macro)) {
        macro = nullptr;
    }
    const bool replace = macro != nullptr && macro->ClassKind() == kKindReplace;
    std::string hotkeyText;
    std::string description;
    if (macro != nullptr) {
        if (replace) {
            // The cast holds because ClassKind was checked; a replace macro shows its abbreviation
            // under m_replaceLabel instead of a hotkey.
            hotkeyText = static_cast<CReplaceMacro*>(macro)->abbreviation;
        } else if (macro->key != 0 && MacroState().hotkeyText) {
            hotkeyText = MacroState().hotkeyText(macro->GetHotkey(), true);
        }
        description = macro->DescribeAction();
    }
    ::SetDlgItemTextA(m_main, IDC_HOTKEY_LABEL, (replace ? m_replaceLabel : m_ordinaryLabel).c_str());
    ::SetDlgItemTextA(m_main, IDC_HOTKEY_TEXT, hotkeyText.c_str());
    ::SetDlgItemTextA(m_main, IDC_DESCRIPTION, description.c_str());
    for (int button : {IDC_EDIT, IDC_DELETE, IDC_SCHEDULE}) {
        if (HWND control = ::GetDlgItem(m_main, button)) {
            ::EnableWindow(control, macro != nullptr);
        }
    }
}

bool MacroTreeCommands::IsExpanded(const CMacro& folder) const {
    // A folder without an item, that is, one not shown, counts as collapsed.
    return folder.treeItem != nullptr &&
           (TreeView_GetItemState(m_tree, static_cast<HTREEITEM>(folder.treeItem), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

HTREEITEM MacroTreeCommands::ParentItem(const CMacro& macro) const {
    const CMenuMacro* parent = macro.parent;
    // Top-level macros belong to the local root, which has no item of its own, so they go under
    // TVI_ROOT.
    if (parent == nullptr || parent == &m_host.LocalRoot()) {
        return TVI_ROOT;
    }
    // This is null when the parent folder has no item, and InsertAtItsPlace then inserts nothing.
    return static_cast<HTREEITEM>(parent->treeItem);
}

HTREEITEM MacroTreeCommands::InsertAtItsPlace(CMacro& macro) {
    const HTREEITEM parentItem = ParentItem(macro);
    if (parentItem == nullptr) {
        return nullptr; // the folder is not shown
    }
    const CMacro* previous = PreviousSibling(macro);
    TVINSERTSTRUCTA insert{};
    insert.hParent = parentItem;
    // Goes right after the previous sibling's item, or first when there is no previous sibling or
    // it is not shown; for example, a third child whose second sibling is shown lands just after
    // that sibling.
    insert.hInsertAfter = previous != nullptr && previous->treeItem != nullptr
                              ? static_cast<HTREEITEM>(previous->treeItem)
                              : TVI_FIRST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(macro.name.c_str());
    insert.item.iImage = static_cast<int>(macro.kind);
    insert.item.iSelectedImage = static_cast<int>(macro.kind);
    insert.item.lParam = reinterpret_cast<LPARAM>(&macro);
    const auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(m_tree, TVM_INSERTITEMA, 0,
                                                                 reinterpret_cast<LPARAM>(&insert)));
    if (item != nullptr) {
        MacroTreeViewWin view(m_tree);
        // InsertIntoTree then gets the new item, just as Rebuild hands the root TVI_ROOT.
        macro.InsertIntoTree(view, item);
    }
    return item;
}

void MacroTreeCommands::DeleteItem(CMacro& macro) {
    if (macro.treeItem != nullptr) {
        // Deleting a tree item also removes its subtree; ForgetTreeItem runs whether or not an
        // item was shown.
        TreeView_DeleteItem(m_tree, static_cast<HTREEITEM>(macro.treeItem));
    }
    macro.ForgetTreeItem();
}

void MacroTreeCommands::Select(CMacro& macro) {
    if (macro.treeItem != nullptr) {
        TreeView_SelectItem(m_tree, static_cast<HTREEITEM>(macro.treeItem));
        TreeView_EnsureVisible(m_tree, static_cast<HTREEITEM>(macro.treeItem));
    }
}

void MacroTreeCommands::SetItemText(CMacro& macro) {
    if (macro.treeItem == nullptr) {
        return;
    }
    TVITEMA item{};
    item.mask = TVIF_TEXT;
    item.hItem = static_cast<HTREEITEM>(macro.treeItem);
    item.pszText = const_cast<char*>(macro.name.c_str());
    TreeView_SetItem(m_tree, &item);
}

void MacroTreeCommands::LetGo(RemovedMacros& removed) {
    // The order matters: the item goes first, the host is told while the macro is still whole, and
    // only then is the macro destroyed.
    for (auto& macro : removed) {
        DeleteItem(*macro);
        m_host.MacroGoingAway(*macro);
        macro.reset();
    }
    removed.clear();
}

// ---- Commands

void MacroTreeCommands::Edit() {
    CMacro* macro = Selected();
    // The root and macros with no parent cannot be edited.
    if (macro == nullptr || IsRoot(*macro) || macro->parent == nullptr) {
        return;
    }
    // The id and the name are copied because the editor runs a message loop, during which the
    // macro may be deleted or replaced.
    const MacroGuid id = macro->guid;
    const std::string oldName = macro->name;
    std::unique_ptr<CMacro> replacement;
    const bool ok = m_host.RunMacroEditor(*macro, false, replacement);
    // The program kept running while the editor was open: go on only when the macro is still there.
    if (!ok || m_host.LocalRoot().FindByGuid(id) != macro) {
        UpdateDetails();
        return;
    }
    {
        UpdateScope scope(*this);
        if (replacement) {
            CMenuMacro& parent = *macro->parent;
            RedrawOff redraw(m_tree);
            // The old item is removed first because its lParam points at the object being swapped
            // out.
            DeleteItem(*macro);
            // The replacement takes the old id, so lookups by id keep finding the macro.
            replacement->guid = id;
            RemovedMacros old;
            for (auto& slot : parent.children) {
                if (slot.get() == macro) {
                    // The exchange puts the replacement into the same slot, which keeps its
                    // position among its siblings, and moves the old object into `old`.
                    old.push_back(std::exchange(slot, std::move(replacement)));
                    slot->parent = &parent;
                    old.back()->parent = nullptr;
                    macro = slot.get();
                    break;
                }
            }
            GiveFirstChildIfEmptyFolder(*macro);
            InsertAtItsPlace(*macro);
            // The old object is let go only after the new item is in, and the host sees it still
            // whole.
            LetGo(old);
        } else if (macro->name != oldName) {
            // Without a replacement only a changed name needs the view updated.
            SetItemText(*macro);
        }
        m_host.TreeChanged();
    }
    Select(*macro);
    UpdateDetails();
}

void MacroTreeCommands::New(bool insideSelectedFolder, bool recordHotkeyStarted) {
    CRootMacro& root = m_host.LocalRoot();
    CMenuMacro* parent = &ParentForNew(root, Selected(), insideSelectedFolder);
    // The parent's id is kept so that after the editor closes the code can tell whether the folder
    // still exists.
    const MacroGuid parentId = parent->guid;
    std::unique_ptr<CMacro> macro;
    if (recordHotkeyStarted) {
        // When recording has already started the new macro is a CPlayMacro; the editor may still
        // switch kinds through `replacement`.
        macro = std::make_unique<CPlayMacro>();
    } else {
        macro = std::make_unique<CMacro>();
    }
    macro->guid = NewMacroGuid();
    std::unique_ptr<CMacro> replacement;
    if (!m_host.RunMacroEditor(*macro, recordHotkeyStarted, replacement)) {
        // On Cancel the unsaved macro is destroyed with its unique_ptr, and the tree stays
        // untouched.
        return;
    }
    if (replacement) {
        replacement->guid = macro->guid;
        macro = std::move(replacement);
    }
    if (parent != &root && root.FindByGuid(parentId) != parent) {
        // Falls back to the root when the chosen folder vanished while the editor was open.
        parent = &root; // the folder went away while the editor was open
    }
    CMacro* added = nullptr;
    {
        UpdateScope scope(*this);
        added = parent->AddChild(std::move(macro));
        GiveFirstChildIfEmptyFolder(*added);
        InsertAtItsPlace(*added);
        Select(*added);
        m_host.TreeChanged();
    }
    UpdateDetails();
}

void MacroTreeCommands::Delete() {
    CMacro* macro = Selected();
    if (macro == nullptr || IsRoot(*macro)) {
        return;
    }
    const MacroGuid id = macro->guid;
    // The message box runs a modal loop, so the macro is looked up by id again before anything is
    // deleted.
    if (ProgramMessageBox(m_main, IDS_CONFIRM_DELETE, MB_OKCANCEL | MB_ICONWARNING, {macro->name}) != IDOK ||
        m_host.LocalRoot().FindByGuid(id) != macro) {
        return;
    }
    {
        UpdateScope scope(*this);
        // The view item of DeleteTarget(*macro) is removed before TakeOutForDelete detaches the
        // macro from the model.
        DeleteItem(DeleteTarget(*macro));
        RemovedMacros removed;
        removed.push_back(TakeOutForDelete(*macro));
        // When TakeOutForDelete gives null there is nothing to let go.
        if (removed.back()) {
            LetGo(removed);
        }
        // Scheduled events are cleaned up once the macro is out of the tree, and before
        // TreeChanged renews the claims.
        m_host.RemoveEventsOfMissingMacros();
        m_host.TreeChanged();
    }
    UpdateDetails();
}

void MacroTreeCommands::ShowMove(CMacro& macro, TreeMove& move) {
    // A moved macro is deleted from the view and inserted again at its new place; LetGo handles
    // any macros the move removed.
    DeleteItem(macro);
    InsertAtItsPlace(macro);
    LetGo(move.removed);
    m_host.TreeChanged();
}

void MacroTreeCommands::MoveSelected(bool down) {
    CMacro* macro = Selected();
    if (macro == nullptr || IsRoot(*macro)) {
        return;
    }
    {
        UpdateScope scope(*this);
        {
            RedrawOff redraw(m_tree);
            // Hands the move functions the view's expanded state of a folder, which the model
            // itself does not hold.
            const ExpandedTest expanded = [this](const CMacro& folder) { return IsExpanded(folder); };
            TreeMove move = down ? kv::MoveDown(*macro, expanded) : kv::MoveUp(*macro, expanded);
            if (move.moved) {
                ShowMove(*macro, move);
            }
        }
        // Runs after the inner scope has turned redrawing back on, so the selection is scrolled
        // into view on a live control.
        Select(*macro);
    }
    UpdateDetails();
}

void MacroTreeCommands::MoveUp() {
    MoveSelected(false);
}

void MacroTreeCommands::MoveDown() {
    MoveSelected(true);
}

void MacroTreeCommands::Duplicate() {
    CMacro* macro = Selected();
    // Refused while an update is running and for the root.
    if (m_updates > 0 || macro == nullptr || IsRoot(*macro)) {
        return;
    }
    {
        UpdateScope scope(*this);
        CMacro* copy = kv::Duplicate(*macro);
        if (copy == nullptr) {
            // Returning inside the block still closes the UpdateScope, but skips UpdateDetails.
            return;
        }
        InsertAtItsPlace(*copy);
        Select(*copy);
        m_host.TreeChanged();
    }
    UpdateDetails();
}

// ---- Renaming in place

bool MacroTreeCommands::OnBeginLabelEdit(const NMTVDISPINFOA& info) {
    CMacro* macro = MacroOfItem(m_tree, info.item.hItem);
    if (macro == nullptr || IsRoot(*macro)) {
        // True cancels the label edit, so the root and items without a macro cannot be renamed.
        return true;
    }
    // Subclasses the label edit so that Enter and Escape end the edit instead of reaching the
    // dialog.
    CEditInTree::Attach(TreeView_GetEditControl(m_tree));
    return false;
}

void MacroTreeCommands::OnEndLabelEdit(const NMTVDISPINFOA& info) {
    CMacro* macro = MacroOfItem(m_tree, info.item.hItem);
    // A null text means the user cancelled the edit.
    if (m_updates > 0 || macro == nullptr || info.item.pszText == nullptr) {
        return;
    }
    // The view and the details are refreshed only when Rename accepts the text.
    if (Rename(*macro, info.item.pszText)) {
        SetItemText(*macro);
        m_host.TreeChanged();
        UpdateDetails();
    }
}

// ---- Drag and drop

void MacroTreeCommands::OnBeginDrag(const NMTREEVIEWA& info) {
    CMacro* macro = MacroOfItem(m_tree, info.itemNew.hItem);
    if (macro == nullptr || IsRoot(*macro) || m_dragged != nullptr) {
        return;
    }
    m_dragged = macro;
    m_target = nullptr;
    m_scroll = 0;
    ::SetCapture(m_main);
    ::SetCursor(LoadResCursor(IDCUR_DRAG_MOVE));
}

CMenuMacro* MacroTreeCommands::TargetAt(POINT point, int& scroll) const {
    POINT inTree = point;
    ::MapWindowPoints(m_main, m_tree, &inTree, 1);
    RECT tree{};
    ::GetClientRect(m_tree, &tree);
    // Gives -1 above the tree, 1 at or below its bottom and 0 inside; for example, y = -5 gives
    // -1. ScrollOneLine reads the result.
    scroll = inTree.y < tree.top ? -1 : inTree.y >= tree.bottom ? 1 : 0;
    PointerPlace place = PointerPlace::Elsewhere;
    CMacro* under = nullptr;
    if (::PtInRect(&tree, inTree)) {
        TVHITTESTINFO hit{};
        hit.pt = inTree;
        const HTREEITEM item = TreeView_HitTest(m_tree, &hit);
        under = MacroOfItem(m_tree, item);
        place = under != nullptr ? PointerPlace::OnItem : PointerPlace::InTreeNoItem;
    } else {
        RECT client{};
        ::GetClientRect(m_main, &client);
        // A point below the tree but still inside the main window's client area is BelowTree; any
        // other point outside the tree stays Elsewhere.
        if (inTree.y >= tree.bottom && ::PtInRect(&client, point)) {
            place = PointerPlace::BelowTree;
        }
    }
    // DropTarget picks the folder; null means no drop is possible here.
    return DropTarget(place, under, *m_dragged, m_host.LocalRoot());
}

void MacroTreeCommands::OnMouseMove(UINT flags, POINT point) {
    if (m_dragged == nullptr) {
        return;
    }
    m_target = TargetAt(point, m_scroll);
    // The local root has no item, so only a real folder item gets the drop highlight.
    const bool onFolderItem = m_target != nullptr && m_target != &m_host.LocalRoot() && m_target->treeItem != nullptr;
    TreeView_SelectDropTarget(m_tree, onFolderItem ? static_cast<HTREEITEM>(m_target->treeItem) : nullptr);
    HCURSOR cursor = nullptr;
    if (m_target == nullptr) {
        cursor = ::LoadCursor(nullptr, IDC_NO);
    } else if (DropCopies(*m_dragged, *m_target, (flags & MK_CONTROL) != 0)) {
        cursor = LoadResCursor(IDCUR_DRAG_COPY);
    } else {
        cursor = LoadResCursor(IDCUR_DRAG_MOVE);
    }
    ::SetCursor(cursor);
}

void MacroTreeCommands::OnLButtonUp(UINT flags, POINT point) {
    if (m_dragged == nullptr) {
        return;
    }
    int scroll = 0;
    CMenuMacro* target = TargetAt(point, scroll);
    // The dragged macro is saved because EndDrag clears m_dragged.
    CMacro* dragged = m_dragged;
    // Ending the drag before the model changes releases the capture and the highlight even when
    // the drop is refused.
    EndDrag();
    if (target == nullptr) {
        return;
    }
    {
        UpdateScope scope(*this);
        CMacro* shown = nullptr;
        // Uses the same DropCopies test as the cursor did, so the drop does what the cursor
        // showed.
        if (DropCopies(*dragged, *target, (flags & MK_CONTROL) != 0)) {
            shown = DragCopy(*dragged, *target);
            if (shown != nullptr) {
                InsertAtItsPlace(*shown);
                m_host.TreeChanged();
            }
        } else {
            TreeMove move = DragMove(*dragged, *target);
            if (move.moved) {
                shown = dragged;
                // Declared inside the if block, so redrawing resumes before Select scrolls to the
                // item.
                RedrawOff redraw(m_tree);
                ShowMove(*dragged, move);
            }
        }
        if (shown != nullptr) {
            Select(*shown);
        }
    }
    UpdateDetails();
}

void MacroTreeCommands::OnCaptureChanged() {
    // Losing the capture to another window ends the drag without a drop.
    if (m_dragged != nullptr) {
        EndDrag();
    }
}

void MacroTreeCommands::EndDrag() {
    m_dragged = nullptr; // first: releasing the capture reports back here
    m_target = nullptr;
    m_scroll = 0;
    TreeView_SelectDropTarget(m_tree, nullptr);
    if (::GetCapture() == m_main) {
        ::ReleaseCapture();
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void MacroTreeCommands::ScrollOneLine() {
    // Scrolls only during a drag with the pointer above or below the tree.
    if (m_dragged != nullptr && m_scroll != 0) {
        ::SendMessageA(m_tree, WM_VSCROLL, m_scroll < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
}

// ---- Context menu and keys

UniqueHmenu MacroTreeCommands::ContextMenuFor(const CMacro& macro, HMENU* popup) {
    UniqueHmenu menu(LoadResMenu(IDM_TREE_CONTEXT));
    *popup = menu ? ::GetSubMenu(menu.get(), 0) : nullptr;
    if (*popup != nullptr) {
        ::SetMenuDefaultItem(*popup, IDC_EDIT, FALSE);
        // A macro that is not a folder cannot take new children, so its menu loses that command.
        if (!IsFolder(macro)) {
            ::DeleteMenu(*popup, IDC_CMD_NEW_IN_FOLDER, MF_BYCOMMAND);
        }
    }
    return menu;
}

void MacroTreeCommands::ShowContextMenu(POINT screenPoint) {
    TVHITTESTINFO hit{};
    hit.pt = screenPoint;
    ::ScreenToClient(m_tree, &hit.pt);
    const HTREEITEM item = TreeView_HitTest(m_tree, &hit);
    if (item == nullptr) {
        return;
    }
    // The clicked item is selected first, so the posted command acts on it through Selected.
    TreeView_SelectItem(m_tree, item);
    CMacro* macro = MacroOfItem(m_tree, item);
    if (macro == nullptr || IsRoot(*macro)) {
        return;
    }
    HMENU popup = nullptr;
    UniqueHmenu menu = ContextMenuFor(*macro, &popup);
    if (popup == nullptr) {
        return;
    }
    const auto command = static_cast<UINT>(::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                            screenPoint.x, screenPoint.y, 0, m_main, nullptr));
    // TPM_RETURNCMD returns the choice instead of sending it; posting it as WM_COMMAND runs it
    // through the usual command path after the menu has closed.
    if (command != 0) {
        ::PostMessageA(m_main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    }
}

bool MacroTreeCommands::OnNotify(NMHDR& header, LRESULT& result) {
    if (m_tree == nullptr || header.hwndFrom != m_tree) {
        return false;
    }
    result = 0;
    switch (header.code) {
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
        // Selection changes caused by the commands' own updates are ignored; the commands refresh
        // the details afterwards.
        if (m_updates == 0) {
            UpdateDetails();
        }
        return true;
    case NM_DBLCLK: {
        TVHITTESTINFO hit{};
        const DWORD position = ::GetMessagePos();
        // GetMessagePos packs screen coordinates as signed 16-bit values, so the short casts keep
        // negative coordinates on monitors left of or above the primary one.
        hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        ::ScreenToClient(m_tree, &hit.pt);
        // Only a hit on the item itself opens the editor; result 1 then stops the tree's own
        // double-click handling.
        if (TreeView_HitTest(m_tree, &hit) != nullptr && (hit.flags & TVHT_ONITEM) != 0) {
            Edit();
            result = 1;
        }
        return true;
    }
    case NM_RCLICK: {
        const DWORD position = ::GetMessagePos();
        ShowContextMenu({static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))});
        result = 1;
        return true;
    }
    case TVN_KEYDOWN: {
        const auto& key = reinterpret_cast<const NMTVKEYDOWN&>(header);
        // While the program is busy or a modifier is held, the key counts as handled, with result
        // 0.
        if (m_host.IsBusy() || !NoModifiers()) {
            return true;
        }
        switch (key.wVKey) {
        case VK_SPACE:
            Edit();
            result = 1;
            break;
        case VK_INSERT:
            New(false, false);
            result = 1;
            break;
        case VK_DELETE:
            Delete();
            result = 1;
            break;
        default:
            break;
        }
        return true;
    }
    case TVN_BEGINLABELEDITA:
        // TRUE stops the label edit from starting.
        result = OnBeginLabelEdit(reinterpret_cast<const NMTVDISPINFOA&>(header)) ? TRUE : FALSE;
        return true;
    case TVN_ENDLABELEDITA:
        OnEndLabelEdit(reinterpret_cast<const NMTVDISPINFOA&>(header));
        // FALSE tells the tree not to take the typed text as the label; OnEndLabelEdit has already
        // set the macro's name through SetItemText.
        result = FALSE;
        return true;
    case TVN_BEGINDRAGA:
    case TVN_BEGINDRAGW:
        OnBeginDrag(reinterpret_cast<const NMTREEVIEWA&>(header));
        return true;
    default:
        return false;
    }
}

bool MacroTreeCommands::PreTranslateKey(const MSG& message) {
    if (message.hwnd != m_tree || m_tree == nullptr || m_host.IsBusy()) {
        return false;
    }
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    // Alt+Enter arrives as WM_SYSKEYDOWN; with Shift and Ctrl up it opens the editor.
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_RETURN && !shift && !control) {
        Edit();
        return true;
    }
    // Shift+Up or Shift+Down with Ctrl and Alt up moves the selected macro and keeps the key from
    // the tree.
    if (message.message == WM_KEYDOWN && (message.wParam == VK_UP || message.wParam == VK_DOWN) && shift &&
        !control && ::GetKeyState(VK_MENU) >= 0) {
        MoveSelected(message.wParam == VK_DOWN);
        return true;
    }
    // Any other key goes on to the normal message handling.
    return false;
}

} // namespace kv
