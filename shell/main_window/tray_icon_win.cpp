/*
 * Wraps one notification-area icon, with fixed id 1, for a given window. Apply fills
 * NOTIFYICONDATAA from the stored icon and tooltip and calls the shell, and the public methods
 * choose the message and flags. added_ records whether the shell last accepted the icon, and every
 * operation returns early while the icon is disabled. A balloon's lifetime is held as a count of
 * Tick calls at four per second, and RemoveBalloon clears the balloon by sending an empty info
 * text.
 */
#include "shell/main_window/tray_icon_win.h"

#include <shellapi.h>

#include <cstring>

#include "framework/win/resource_module_win.h"
#include "shell/app_messages.h"
#include "shell/main_window/main_layout.h"

namespace kv {

namespace {
constexpr UINT kTrayIconId = 1;
constexpr UINT kBalloonTimeout = 999999999;
constexpr uint32_t kTicksPerSecond = 4;

// CutToField's result is copied with its terminating zero, so that result has to be shorter than N
// to stay inside the field.
template <size_t N> void CopyField(char (&field)[N], const std::string& text) {
    const std::string cut = CutToField(text, N);
    std::memcpy(field, cut.c_str(), cut.size() + 1);
}
} // namespace

TrayIcon::~TrayIcon() {
    Remove();
}

bool TrayIcon::Apply(DWORD message, DWORD flags, const std::string& tooltip, const std::string* info) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kTrayIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kMsgTrayCallback;
    data.hIcon = icon_;
    CopyField(data.szTip, tooltip);
    if (info != nullptr) {
        // With NIF_INFO the shell shows the info text as a balloon, or removes the balloon when
        // that text is empty.
        data.uFlags |= NIF_INFO;
        CopyField(data.szInfo, *info);
        data.szInfoTitle[0] = '\0';
        data.uTimeout = kBalloonTimeout;
        data.dwInfoFlags = NIIF_INFO;
    }
    return ::Shell_NotifyIconA(message, &data) != FALSE;
}

bool TrayIcon::Add(HICON icon, uint32_t tooltipId) {
    if (!enabled_) {
        return false;
    }
    icon_ = icon;
    tooltip_ = tooltipId != 0 ? LoadResString(tooltipId) : std::string();
    added_ = Apply(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tooltip_, nullptr);
    return added_;
}

bool TrayIcon::Modify(HICON icon, uint32_t tooltipId) {
    if (!enabled_) {
        return false;
    }
    icon_ = icon;
    tooltip_ = tooltipId != 0 ? LoadResString(tooltipId) : std::string();
    // When the modify fails, for example after the shell lost the icon, the icon is added anew
    // with the same data.
    if (added_ && Apply(NIM_MODIFY, NIF_MESSAGE | NIF_ICON | NIF_TIP, tooltip_, nullptr)) {
        return true;
    }
    added_ = Apply(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tooltip_, nullptr);
    return added_;
}

void TrayIcon::Restore() {
    if (!enabled_) {
        return;
    }
    added_ = Apply(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, tooltip_, nullptr);
}

void TrayIcon::Remove() noexcept {
    if (!enabled_ || !added_) {
        return;
    }
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kTrayIconId;
    ::Shell_NotifyIconA(NIM_DELETE, &data);
    added_ = false;
    balloonShown_ = false;
}

void TrayIcon::ShowBalloon(const std::string& text, uint32_t seconds) {
    if (!enabled_ || !added_) {
        return;
    }
    if (balloonShown_) {
        RemoveBalloon();
    }
    // Only NIF_TIP accompanies NIF_INFO, so the icon and callback message stay as they are.
    balloonShown_ = Apply(NIM_MODIFY, NIF_TIP, tooltip_, &text);
    // Example: 5 seconds give 20 ticks, so the 20th Tick call removes the balloon, about five
    // seconds later at 250 ms per tick.
    balloonTicks_ = balloonShown_ ? seconds * kTicksPerSecond : 0;
}

void TrayIcon::RemoveBalloon() {
    if (!enabled_ || !added_) {
        return;
    }
    const std::string empty;
    Apply(NIM_MODIFY, NIF_TIP, tooltip_, &empty);
    balloonShown_ = false;
    balloonTicks_ = 0;
}

void TrayIcon::Tick() {
    // Zero means no balloon is being timed, including after a failed ShowBalloon.
    if (balloonTicks_ == 0) {
        return;
    }
    if (--balloonTicks_ == 0) {
        RemoveBalloon();
    }
}

} // namespace kv
