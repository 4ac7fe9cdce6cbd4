/*
 * Subclasses one static control and paints a bitmap resource over its client area. Attach installs
 * SubclassProc with the view as reference data, so every message reaches Handle. LoadPicture finds
 * the resource and passes its bytes to LoadPictureData, which checks the header, builds the
 * drawing info and palette, and invalidates the control; WM_PAINT then calls Draw. Either the view
 * or the window may go first: WM_NCDESTROY unhooks and forgets the window, and the destructor
 * unhooks only a window that is still attached.
 */
#include "shell/dialogs/stretch_view_win.h"

#include <commctrl.h>

#include "framework/win/procedure_guard_win.h"
#include "framework/win/resource_module_win.h"

namespace kv {

namespace {
constexpr UINT_PTR kSubclassId = 0x53545256; // "STRV"
constexpr int kPaletteDeviceFlag = 0x100;    // RC_PALETTE
} // namespace

CStretchView::~CStretchView() {
    if (m_hwnd != nullptr) {
        ::RemoveWindowSubclass(m_hwnd, &CStretchView::SubclassProc, kSubclassId);
    }
}

// Refuses a null control, and a second attach while one is held; m_hwnd is set only once the
// subclass is in place.
bool CStretchView::Attach(HWND control) {
    if (control == nullptr || m_hwnd != nullptr ||
        !::SetWindowSubclass(control, &CStretchView::SubclassProc, kSubclassId,
                             reinterpret_cast<DWORD_PTR>(this))) {
        return false;
    }
    m_hwnd = control;
    return true;
}

// Any failed step, including a missing resource module, ends in an empty span, so the old picture
// is dropped and false is returned. The span points into the loaded resource and is not copied.
bool CStretchView::LoadPicture(uint32_t bitmapId) {
    const HINSTANCE module = ResourceModule();
    HRSRC info = module != nullptr ? ::FindResourceA(module, MAKEINTRESOURCEA(bitmapId), MAKEINTRESOURCEA(2))
                                   : nullptr; // RT_BITMAP
    HGLOBAL loaded = info != nullptr ? ::LoadResource(module, info) : nullptr;
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    const DWORD size = info != nullptr ? ::SizeofResource(module, info) : 0;
    if (data == nullptr) {
        return LoadPictureData({});
    }
    return LoadPictureData(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

// Every field is reset before the new bytes are checked, so a malformed picture leaves nothing
// drawn; m_dib keeps the caller's bytes only with a valid layout, because Draw reads the pixels
// from them.
bool CStretchView::LoadPictureData(std::span<const uint8_t> dib) {
    m_layout = ReadDibLayout(dib);
    m_palette.reset();
    m_info.clear();
    m_dib = m_layout ? dib : std::span<const uint8_t>();
    if (m_layout) {
        m_info = MakeDrawingInfo(dib, *m_layout);
        if (m_layout->colorCount > 0) {
            const std::vector<DibColor> colors = ReadDibColors(dib, *m_layout);
            std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
            auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
            palette->palVersion = 0x300;
            palette->palNumEntries = static_cast<WORD>(colors.size());
            for (size_t i = 0; i < colors.size(); ++i) {
                palette->palPalEntry[i] = PALETTEENTRY{colors[i].red, colors[i].green, colors[i].blue, 0};
            }
            m_palette.reset(::CreatePalette(palette));
        }
    }
    if (m_hwnd != nullptr) {
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    return m_layout.has_value();
}

void CStretchView::Draw(HDC dc, const RECT& target) const {
    if (!m_layout) {
        return;
    }
    HPALETTE oldPalette = nullptr;
    if (m_palette && (::GetDeviceCaps(dc, RASTERCAPS) & kPaletteDeviceFlag) != 0) {
        oldPalette = ::SelectPalette(dc, m_palette.get(), FALSE);
        ::RealizePalette(dc);
    }
    const int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
    // A negative height marks a top-down bitmap, but the source size needs the row count, so a
    // height of -20 draws 20 rows.
    const int rows = m_layout->height < 0 ? -m_layout->height : m_layout->height;
    ::StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                    m_layout->width, rows, m_dib.data() + m_layout->pixelOffset,
                    reinterpret_cast<const BITMAPINFO*>(m_info.data()), DIB_RGB_COLORS, SRCCOPY);
    ::SetStretchBltMode(dc, oldMode);
    if (oldPalette != nullptr) {
        ::SelectPalette(dc, oldPalette, FALSE);
    }
}

LRESULT CStretchView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Copied first because WM_NCDESTROY clears m_hwnd, while DefSubclassProc below still needs the
    // handle.
    const HWND hwnd = m_hwnd;
    switch (message) {
    case WM_ERASEBKGND:
        if (m_layout) {
            return TRUE; // the picture covers the whole control
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(hwnd, &paint);
        if (dc != nullptr) {
            RECT client;
            ::GetClientRect(hwnd, &client);
            Draw(dc, client);
            ::EndPaint(hwnd, &paint);
        }
        return 0;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, &CStretchView::SubclassProc, kSubclassId);
        m_hwnd = nullptr;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CStretchView::SubclassProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<CStretchView*>(data);
    return GuardedCall([&] { return self->Handle(message, wParam, lParam); }, LRESULT{0});
}

} // namespace kv
