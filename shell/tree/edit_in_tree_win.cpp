#include "edit_in_tree_win.h"

#include <commctrl.h>

namespace kv {

namespace {
constexpr UINT_PTR kSubclassId = 0x4B56; // "KV"
} // namespace

bool CEditInTree::Attach(HWND edit) noexcept {
    return edit != nullptr && ::SetWindowSubclass(edit, &CEditInTree::Procedure, kSubclassId, 0) != FALSE;
}

bool CEditInTree::IsAttached(HWND edit) noexcept {
    DWORD_PTR data = 0;
    return edit != nullptr && ::GetWindowSubclass(edit, &CEditInTree::Procedure, kSubclassId, &data) != FALSE;
}

LRESULT CALLBACK CEditInTree::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR) {
    switch (message) {
    case WM_GETDLGCODE:
        return ::DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, &CEditInTree::Procedure, kSubclassId);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

} // namespace kv
