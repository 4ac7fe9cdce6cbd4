#pragma once
// CEditInTree: the edit control in which a macro is renamed in the tree view. It asks the dialog
// manager for every key, so that Enter and Escape end the label edit instead of pressing the main
// window's default button or closing it.

#include <windows.h>

namespace kv {

class CEditInTree {
public:
    // Subclasses the tree view's label edit control for the rest of its life; false when it could not.
    static bool Attach(HWND edit) noexcept;
    static bool IsAttached(HWND edit) noexcept;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
};

} // namespace kv
