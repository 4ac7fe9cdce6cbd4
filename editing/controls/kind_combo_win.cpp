/*
 * Fills, selects and draws owner-drawn combo boxes whose item data is a kind code. Attach finds
 * the control in its owner and loads the picture strip into an image list once; AddKind stores
 * each item's text and its code; DrawItem draws the picture chosen by ImageIndexOfKind and then
 * the text, shifted 20 pixels right. The two MeasureItem functions are static because the owner
 * asks for item heights before any object is attached, and they measure the control's font or,
 * failing that, the owner's.
 */
#include "editing/controls/kind_combo_win.h"

#include <algorithm>
#include <vector>

#include "framework/win/resource_module_win.h"
#include "framework/win/scoped_win.h"
#include "resources/image_list.h"
#include "resources/resource_ids.h"

namespace kv {

namespace {

// The pictures of bitmap 24000, one per kind code; null when the bitmap is missing.
HIMAGELIST LoadKindImages() {
    UniqueHbitmap strip(LoadResBitmap(IDB_KIND_IMAGES));
    if (!strip) {
        return nullptr;
    }
    // The list is sized for the whole strip and grows by one image when more are added.
    HIMAGELIST list = ::ImageList_Create(KV_IMAGE_SIZE, KV_IMAGE_SIZE, ILC_COLOR24 | ILC_MASK, KV_IMAGE_STRIP_COUNT, 1);
    if (list == nullptr) {
        return nullptr;
    }
    // The mask colour is unpacked from a 0xRRGGBB value into COLORREF's byte order; pixels of that
    // colour become transparent.
    constexpr COLORREF mask =
        RGB((KV_IMAGE_MASK_RGB >> 16) & 0xFF, (KV_IMAGE_MASK_RGB >> 8) & 0xFF, KV_IMAGE_MASK_RGB & 0xFF);
    ::ImageList_AddMasked(list, strip.get(), mask);
    // The image list holds its own copy of the images, so the strip bitmap is freed on return.
    return list;
}

// The font a combo box draws with. While its dialog is being created the control has none yet and
// will get the dialog's, so that one is measured instead.
HFONT ComboFont(HWND combo, HWND owner) {
    HFONT font = combo != nullptr ? reinterpret_cast<HFONT>(::SendMessageA(combo, WM_GETFONT, 0, 0)) : nullptr;
    if (font == nullptr && owner != nullptr) {
        font = reinterpret_cast<HFONT>(::SendMessageA(owner, WM_GETFONT, 0, 0));
    }
    return font;
}

int TextHeight(HDC dc, HFONT font) {
    // With no font found, the system font is measured instead.
    SelectedObject selected(dc, font != nullptr ? font : ::GetStockObject(SYSTEM_FONT));
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    return metrics.tmHeight;
}

std::string ItemText(HWND combo, int index) {
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // Both CB_ERR (-1) and an empty item give an empty string.
    if (length <= 0) {
        return {};
    }
    // One extra byte holds the terminator that CB_GETLBTEXT writes.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                          reinterpret_cast<LPARAM>(buffer.data()));
    return copied > 0 ? std::string(buffer.data(), static_cast<size_t>(copied)) : std::string();
}

} // namespace

bool CKindComboBox::Attach(HWND owner, int controlId) {
    m_combo = owner != nullptr ? ::GetDlgItem(owner, controlId) : nullptr;
    if (m_combo == nullptr) {
        return false;
    }
    // The pictures are loaded only once; attaching again keeps them.
    if (!m_images) {
        m_images.reset(LoadKindImages());
    }
    return true;
}

int CKindComboBox::AddKind(uint32_t kind, const std::string& text) {
    if (m_combo == nullptr) {
        return CB_ERR;
    }
    const LRESULT index = ::SendMessageA(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // A negative index means CB_ADDSTRING failed (CB_ERR or CB_ERRSPACE); the kind code is stored
    // only for an item that was added.
    if (index >= 0) {
        ::SendMessageA(m_combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(kind));
    }
    return static_cast<int>(index);
}

void CKindComboBox::SelectKind(uint32_t kind) {
    if (m_combo == nullptr) {
        return;
    }
    const LRESULT count = ::SendMessageA(m_combo, CB_GETCOUNT, 0, 0);
    if (count <= 0) {
        return;
    }
    // found starts at 0, so when no item matches, the first item is selected.
    LRESULT found = 0;
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT data = ::SendMessageA(m_combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // The CB_ERR check stops a failed query from matching kind 0xFFFFFFFF.
        if (static_cast<uint32_t>(data) == kind && data != CB_ERR) {
            found = i;
            break;
        }
    }
    ::SendMessageA(m_combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

int CKindComboBox::SelectedKind() const {
    if (m_combo == nullptr) {
        return CB_ERR;
    }
    const LRESULT selected = ::SendMessageA(m_combo, CB_GETCURSEL, 0, 0);
    if (selected < 0) {
        return CB_ERR;
    }
    return static_cast<int>(::SendMessageA(m_combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

bool CKindComboBox::DrawItem(const DRAWITEMSTRUCT& item) const {
    // Items of other controls are refused, so the owner can pass every WM_DRAWITEM here first.
    if (m_combo == nullptr || item.hwndItem != m_combo || item.CtlType != ODT_COMBOBOX) {
        return false;
    }
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    RECT area = item.rcItem;
    ::FillRect(dc, &area, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

    // An itemID of -1, for an empty list or no selection, gets only the background and the focus
    // rectangle.
    if (item.itemID != static_cast<UINT>(-1)) {
        const int index = static_cast<int>(item.itemID);
        if (m_images) {
            const int picture = ImageIndexOfKind(static_cast<uint32_t>(item.itemData));
            // The picture is drawn 2 pixels from the left and 8 pixels above the item's vertical
            // centre.
            const int centre = (area.top + area.bottom) / 2;
            ::ImageList_Draw(m_images.get(), picture, dc, area.left + 2, centre - 8, ILD_TRANSPARENT);
        }
        const std::string text = ItemText(m_combo, index);
        // A null owner means only the combo box's own font is used here.
        SelectedObject font(dc, ComboFont(m_combo, nullptr));
        const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        RECT textArea = area;
        // The text starts 20 pixels in, past the picture; the focus rectangle starts at 19, one
        // pixel before the text.
        textArea.left += 20;
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        ::SetBkMode(dc, oldMode);
        ::SetTextColor(dc, oldColour);
    }
    if (m_focusRectangle && (item.itemAction & ODA_FOCUS) != 0) {
        RECT focus = area;
        focus.left += 19;
        ::DrawFocusRect(dc, &focus);
    }
    return true;
}

bool CActionCB::MeasureItem(HWND owner, MEASUREITEMSTRUCT& item) {
    const HWND combo = ::GetDlgItem(owner, static_cast<int>(item.CtlID));
    // The combo box's DC is used when the control exists, else the owner's.
    WindowDc dc(combo != nullptr ? combo : owner);
    const int height = dc ? TextHeight(dc.get(), ComboFont(combo, owner)) : 0;
    // One plus the larger of text height and 16: a height of 13 gives 18, a height of 20 gives 22.
    item.itemHeight = static_cast<UINT>(std::max(height, 16) + 2);
    return true;
}

bool CCoolComboBox::MeasureItem(HWND owner, MEASUREITEMSTRUCT& item) {
    const HWND combo = ::GetDlgItem(owner, static_cast<int>(item.CtlID));
    WindowDc screen(nullptr);
    const int height = screen ? TextHeight(screen.get(), ComboFont(combo, owner)) : 0;
    // Heights under 17 become 16, so 13 gives 16 and 20 stays 20.
    item.itemHeight = static_cast<UINT>(height < 17 ? 16 : height);
    return true;
}

} // namespace kv
