#pragma once
// The system's side of the macro model's smaller seams: the foreground window's title, the ANSI
// upper-case table, shell locations, the mixer's default volume control and the macro tree view.

#include "macro_seams.h"

#include <windows.h>

namespace kv {

// The last foreground window that is not the program's own; the main window sets it as it tracks.
class ForegroundWindowWin final : public IForegroundWindow {
public:
    void SetWindow(HWND window) noexcept { window_ = window; }
    HWND Window() const noexcept { return window_; }
    std::optional<std::string> Title() override;

private:
    HWND window_ = nullptr;
};

// Replaces the macro model's upper-case table with the system's table for the ANSI code page.
void InstallSystemUpperCaseTable();

class ShellLocationsWin final : public IShellLocations {
public:
    std::vector<uint8_t> SpecialFolderItemList(int csidl) override;
    std::string ItemListDisplayName(std::span<const uint8_t> itemList) override;
};

// Mixer 0, the speakers' line, its volume control; -1 when any of them is missing.
class VolumeDefaultsWin final : public IVolumeDefaults {
public:
    int32_t DefaultVolumeControl() override;
};

// A comctl32 tree view that shows macros.
class MacroTreeViewWin final : public IMacroTreeView {
public:
    explicit MacroTreeViewWin(HWND tree) noexcept : tree_(tree) {}
    void* InsertItem(void* parent, const std::string& text, int image, CMacro* macro) override;

private:
    HWND tree_;
};

} // namespace kv
