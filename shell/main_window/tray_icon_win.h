#pragma once
// The main window's icon in the notification area: add, modify (which adds the icon again when the
// shell has lost it), balloons with a lifetime, and removal. With "-notray" every operation does
// nothing.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kv {

class TrayIcon {
public:
    // `window` receives the callback message; `enabled` false: no icon at all.
    TrayIcon(HWND window, bool enabled) noexcept : window_(window), enabled_(enabled) {}
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon with the tooltip string (0: empty tooltip). False when the shell refused.
    bool Add(HICON icon, uint32_t tooltipId);
    // Changes picture and tooltip; adds the icon again when the shell has lost it.
    bool Modify(HICON icon, uint32_t tooltipId);
    void Remove() noexcept;
    // The shell restarted ("TaskbarCreated"): the icon is added again with its last picture.
    void Restore();

    // Shows a balloon with `text` for `seconds` (counted down by Tick); an earlier one is removed first.
    void ShowBalloon(const std::string& text, uint32_t seconds);
    void RemoveBalloon();
    // One 250 ms tick of the balloon's lifetime.
    void Tick();

    bool IsAdded() const noexcept { return added_; }
    bool Enabled() const noexcept { return enabled_; }

private:
    bool Apply(DWORD message, DWORD flags, const std::string& tooltip, const std::string* info);

    HWND window_;
    bool enabled_;
    bool added_ = false;
    HICON icon_ = nullptr;
    std::string tooltip_;
    uint32_t balloonTicks_ = 0;
    bool balloonShown_ = false;
};

} // namespace kv
