// The owner-drawn kind lists on a real combo box: items by kind code, the item heights their owner
// gets when it forwards WM_MEASUREITEM, and what an item looks like when drawn (the kind's picture
// from bitmap 24000, the selection colour).

#include "editing/controls/kind_combo_win.h"

#include <gtest/gtest.h>

#include "framework/win/handle_win.h"
#include "framework/win/resource_module_win.h"
#include "framework/win/scoped_win.h"
#include "resources/image_list.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"

namespace kv_test {
namespace {

constexpr int kComboId = 300;
constexpr char kHostClass[] = "KvTestKindComboHost";

// The owner of the combo boxes under test: answers WM_GETFONT with the font of the test and
// forwards item measuring the way a dialog does.
struct Host {
    HFONT font = nullptr;
    bool cool = false;
};
thread_local Host* t_host = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (t_host != nullptr) {
        if (message == WM_GETFONT) {
            return reinterpret_cast<LRESULT>(t_host->font);
        }
        if (message == WM_MEASUREITEM) {
            auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            return t_host->cool ? kv::CCoolComboBox::MeasureItem(hwnd, item) : kv::CActionCB::MeasureItem(hwnd, item);
        }
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

class KindComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &HostProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kHostClass;
        ::RegisterClassA(&wc);
        t_host = &m_host;
    }
    void TearDown() override {
        m_parent.reset();
        t_host = nullptr;
    }

    // A host window with an owner-drawn drop-down list, measured with a font of `height` pixels.
    HWND MakeCombo(int fontHeight, bool cool) {
        m_font.reset(::CreateFontA(-fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
        m_host.font = m_font.get();
        m_host.cool = cool;
        m_parent.reset(::CreateWindowExA(0, kHostClass, "kinds", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                         nullptr, ::GetModuleHandleA(nullptr), nullptr));
        const HWND combo = ::CreateWindowExA(
            0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 10, 10,
            200, 150, m_parent.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)),
            ::GetModuleHandleA(nullptr), nullptr);
        ::SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), FALSE);
        return combo;
    }

    int FontTextHeight() const {
        kv::WindowDc screen(nullptr);
        kv::SelectedObject selected(screen.get(), m_font.get());
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(screen.get(), &metrics);
        return metrics.tmHeight;
    }

    DialogsLibraryScope m_library;
    Host m_host;
    kv::UniqueHfont m_font;
    kv::UniqueHwnd m_parent;
};

TEST_F(KindComboTest, SelectsAndReadsBackByKindCode) {
    ASSERT_NE(MakeCombo(12, false), nullptr);
    kv::CActionCB kinds;
    ASSERT_TRUE(kinds.Attach(m_parent.get(), kComboId));
    EXPECT_FALSE(kv::CActionCB().Attach(m_parent.get(), kComboId + 1));

    // An empty list selects nothing.
    kinds.SelectKind(6);
    EXPECT_EQ(kinds.SelectedKind(), CB_ERR);

    for (uint32_t kind : {0u, 6u, 3u, 6u}) {
        EXPECT_GE(kinds.AddKind(kind, "kind " + std::to_string(kind)), 0);
    }
    EXPECT_EQ(kinds.SelectedKind(), CB_ERR);
    struct Case {
        uint32_t ask;
        int index;
        int kind;
    };
    for (const Case& c : {Case{3, 2, 3}, Case{6, 1, 6}, Case{0, 0, 0}, Case{3, 2, 3}, Case{17, 0, 0}}) {
        kinds.SelectKind(c.ask);
        EXPECT_EQ(::SendMessageA(kinds.Hwnd(), CB_GETCURSEL, 0, 0), c.index) << c.ask;
        EXPECT_EQ(kinds.SelectedKind(), c.kind) << c.ask;
    }
}

TEST_F(KindComboTest, ItemHeightsFollowTheFont) {
    for (const int fontHeight : {8, 30}) {
        for (const bool cool : {false, true}) {
            SCOPED_TRACE(std::to_string(fontHeight) + (cool ? " cool" : " action"));
            const HWND combo = MakeCombo(fontHeight, cool);
            ASSERT_NE(combo, nullptr);
            const int text = FontTextHeight();
            const int expected = cool ? std::max(text, 16) : std::max(text, 16) + 2;
            EXPECT_EQ(::SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0), expected);
        }
    }
}

// Draws item `index` of `combo` into a white bitmap; the bitmap's pixels.
struct Drawn {
    kv::UniqueHdc dc;
    kv::UniqueHbitmap bitmap;
    HGDIOBJ old = nullptr;
    ~Drawn() {
        if (old != nullptr) {
            ::SelectObject(dc.get(), old);
        }
    }
};

TEST_F(KindComboTest, DrawsTheKindsPictureBeforeTheText) {
    ASSERT_NE(MakeCombo(12, true), nullptr);
    kv::CCoolComboBox kinds;
    ASSERT_TRUE(kinds.Attach(m_parent.get(), kComboId));
    kinds.AddKind(0, "plain");
    const int index = kinds.AddKind(9, "ninth");

    // The picture the item should show: picture 9 of the strip, mask colour left out.
    kv::UniqueHbitmap strip(kv::LoadResBitmap(IDB_KIND_IMAGES));
    ASSERT_TRUE(strip);
    kv::UniqueHdc stripDc(::CreateCompatibleDC(nullptr));
    kv::SelectedObject stripSelected(stripDc.get(), strip.get());

    constexpr int width = 120;
    constexpr int height = 24;
    kv::WindowDc screen(nullptr);
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        Drawn drawn;
        drawn.dc.reset(::CreateCompatibleDC(screen.get()));
        drawn.bitmap.reset(::CreateCompatibleBitmap(screen.get(), width, height));
        drawn.old = ::SelectObject(drawn.dc.get(), drawn.bitmap.get());
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = kComboId;
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = selected ? ODS_SELECTED : 0;
        item.hwndItem = kinds.Hwnd();
        item.hDC = drawn.dc.get();
        item.rcItem = RECT{0, 0, width, height};
        item.itemData = 9;
        ASSERT_TRUE(kinds.DrawItem(item));

        const COLORREF background = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        EXPECT_EQ(::GetPixel(drawn.dc.get(), 1, 1), background);
        EXPECT_EQ(::GetPixel(drawn.dc.get(), width - 2, 1), background);
        // Centred vertically, 2 pixels from the left edge: top = 12 - 8.
        int pictureDots = 0;
        for (int y = 0; y < KV_IMAGE_SIZE; ++y) {
            for (int x = 0; x < KV_IMAGE_SIZE; ++x) {
                const COLORREF source = ::GetPixel(stripDc.get(), 9 * KV_IMAGE_SIZE + x, y);
                const COLORREF shown = ::GetPixel(drawn.dc.get(), 2 + x, 4 + y);
                if (source == RGB(255, 0, 255)) {
                    EXPECT_EQ(shown, background) << x << "," << y;
                } else {
                    EXPECT_EQ(shown, source) << x << "," << y;
                    ++pictureDots;
                }
            }
        }
        EXPECT_GT(pictureDots, 20);
        // The text starts at 20 pixels: something other than the background right of it.
        bool text = false;
        for (int x = 20; x < width && !text; ++x) {
            for (int y = 0; y < height && !text; ++y) {
                text = ::GetPixel(drawn.dc.get(), x, y) != background;
            }
        }
        EXPECT_TRUE(text);
    }

    // Another control's item is not drawn.
    DRAWITEMSTRUCT other{};
    other.CtlType = ODT_COMBOBOX;
    other.hwndItem = m_parent.get();
    EXPECT_FALSE(kinds.DrawItem(other));
}

} // namespace
} // namespace kv_test
