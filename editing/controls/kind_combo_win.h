#pragma once
// Owner-drawn drop-down lists that show a macro kind's picture before each item's text: the macro
// editor's action list (CActionCB) and its SmartAdd kind list (CCoolComboBox). Each item's data is
// the kind code of its picture; each list owns an image list made from bitmap 24000 of the
// language library (picture k = kind code k).
//
// The combo box is a control of a dialog template with CBS_OWNERDRAWFIXED | CBS_HASSTRINGS. Its
// owner, the dialog, receives WM_MEASUREITEM while the dialog is being created, before any object
// is attached, and WM_DRAWITEM afterwards. The dialog therefore forwards both for the control's id:
//
//   OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) -> LRESULT {
//       auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(l);
//       return item.CtlID == kMyCombo && CActionCB::MeasureItem(Hwnd(), item);
//   });
//   OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
//       return m_kinds.DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
//   });
//
// and attaches the object in OnInitDialog (Attach(Hwnd(), kMyCombo)) before filling it. Any window
// that owns such a combo box (not only a dialog) does the same.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

#include "framework/win/handle_win.h"

namespace kv {

using UniqueHimagelist = UniqueHandle<NullHandleTraits<HIMAGELIST, ::ImageList_Destroy>>;

class CKindComboBox {
public:
    CKindComboBox(const CKindComboBox&) = delete;
    CKindComboBox& operator=(const CKindComboBox&) = delete;
    virtual ~CKindComboBox() = default;

    // Ties the object to the combo box `controlId` of `owner` and loads the pictures; false when
    // there is no such control (the pictures may be missing: items are then drawn without them).
    bool Attach(HWND owner, int controlId);
    HWND Hwnd() const noexcept { return m_combo; }

    // Adds an item (CB_ADDSTRING, then the kind code as its data); its index, or CB_ERR.
    int AddKind(uint32_t kind, const std::string& text);
    // Selects the first item whose data is `kind`, else item 0; nothing on an empty list.
    void SelectKind(uint32_t kind);
    // The kind code of the selected item; CB_ERR (-1) with no selection.
    int SelectedKind() const;

    // Draws an item of this combo box; false (nothing drawn) for another control's item.
    bool DrawItem(const DRAWITEMSTRUCT& item) const;

protected:
    explicit CKindComboBox(bool focusRectangle) noexcept : m_focusRectangle(focusRectangle) {}

private:
    HWND m_combo = nullptr;
    UniqueHimagelist m_images;
    bool m_focusRectangle;
};

// The action list: items as high as its font's text (at least 16 pixels) plus 2; no focus
// rectangle.
class CActionCB final : public CKindComboBox {
public:
    CActionCB() noexcept : CKindComboBox(false) {}
    // Fills in the item height for WM_MEASUREITEM of the combo box item.CtlID of `owner`; true.
    static bool MeasureItem(HWND owner, MEASUREITEMSTRUCT& item);
};

// The kind list: items as high as its font's text on the screen, at least 16 pixels; a focus
// rectangle around the focused item's text.
class CCoolComboBox final : public CKindComboBox {
public:
    CCoolComboBox() noexcept : CKindComboBox(true) {}
    static bool MeasureItem(HWND owner, MEASUREITEMSTRUCT& item);
};

} // namespace kv
