#pragma once
// CMacroBrowseDlg: the dialog in which the user picks one macro of a tree (template 545), for example
// the target of a link.

#include <windows.h>
#include <commctrl.h>

#include "framework/win/dialog_win.h"

namespace kv {

class CMacro;

class CMacroBrowseDlg : public CDialog {
public:
    // Shows `root`'s macros with the pictures of `images` (the shared image list; null: none).
    CMacroBrowseDlg(CMacro& root, HIMAGELIST images, HWND parent);

    // The macro chosen with OK; null after Cancel or when no item was selected.
    CMacro* Chosen() const noexcept { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CMacro* SelectedMacro() const;
    void ShowDescription();

    CMacro& m_root;
    HIMAGELIST m_images;
    CMacro* m_chosen = nullptr;
};

// Runs the browser over `root`; the chosen macro, or null.
CMacro* BrowseForMacro(HWND parent, CMacro& root, HIMAGELIST images);

} // namespace kv
