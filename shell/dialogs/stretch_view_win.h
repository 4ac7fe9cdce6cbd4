#pragma once
// CStretchView: a static control that draws a bitmap of the language library stretched over its
// whole client area, with a palette made from the bitmap's colour table for palette devices. The
// bitmap is read in place from the resource (which belongs to the resource module); its header is
// checked first (dib_layout.h), so a malformed picture is not drawn rather than read out of bounds.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/win/handle_win.h"
#include "shell/dialogs/dib_layout.h"

namespace kv {

class CStretchView {
public:
    CStretchView() = default;
    ~CStretchView();
    CStretchView(const CStretchView&) = delete;
    CStretchView& operator=(const CStretchView&) = delete;

    // Takes over the static control `control` (subclassing it); false when it could not.
    bool Attach(HWND control);
    HWND Hwnd() const noexcept { return m_hwnd; }

    // Loads bitmap `bitmapId` of the resource module; false when it is missing or malformed (then
    // nothing is drawn). Repaints the control when it exists.
    bool LoadPicture(uint32_t bitmapId);
    // The same for a packed bitmap in memory that outlives the view (a resource, a test's bytes).
    bool LoadPictureData(std::span<const uint8_t> dib);

    bool HasPicture() const noexcept { return m_layout.has_value(); }
    const std::optional<DibLayout>& Layout() const noexcept { return m_layout; }
    HPALETTE Palette() const noexcept { return m_palette.get(); }

    // Draws the picture stretched onto `target` of `dc`; nothing without a picture.
    void Draw(HDC dc, const RECT& target) const;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
    std::span<const uint8_t> m_dib;
    std::optional<DibLayout> m_layout;
    std::vector<uint8_t> m_info; // the checked info block the system draws with
    UniqueHpalette m_palette;
};

} // namespace kv
