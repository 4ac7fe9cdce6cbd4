/*
 * Subclasses a tree view's label edit so that WM_GETDLGCODE also claims every key. A window
 * property marks the edit so that IsAttached can test it. Both the subclass and the mark are
 * removed on WM_NCDESTROY.
 */
#include "edit_in_tree_win.h"

#include <commctrl.h>

namespace kv {

namespace {
constexpr UINT_PTR kSubclassId = 0x4B56; // "KV"
// Marks a subclassed edit (the import library lacks GetWindowSubclass).
constexpr char kMarkProperty[] = "KvEditInTree";
} // namespace

bool CEditInTree::Attach(HWND edit) noexcept {
    // An edit that already carries the mark returns false without being subclassed a second time.
    if (edit == nullptr || IsAttached(edit) ||
        ::SetWindowSubclass(edit, &CEditInTree::Procedure, kSubclassId, 0) == FALSE) {
        return false;
    }
    ::SetPropA(edit, kMarkProperty, reinterpret_cast<HANDLE>(1));
    return true;
}

bool CEditInTree::IsAttached(HWND edit) noexcept {
    return edit != nullptr && ::GetPropA(edit, kMarkProperty) != nullptr;
}

LRESULT CALLBACK CEditInTree::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        // Keeps the codes the edit asks for by default and adds DLGC_WANTALLKEYS, so Enter and
        // Escape reach the edit.
        return ::DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_NCDESTROY:
        ::RemovePropA(window, kMarkProperty);
        ::RemoveWindowSubclass(window, &CEditInTree::Procedure, kSubclassId);
        // Breaks instead of returning, so WM_NCDESTROY still gets the default processing below.
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace kv
