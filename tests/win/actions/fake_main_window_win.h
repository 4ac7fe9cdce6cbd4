#pragma once
// A main window as far as playback and recording see it: it changes state on kMsgChangeState (a
// change to the state it is in does nothing), runs the playback thread while it is in Playback, notes
// every state change asked of it, and, when told to, passes the hook library's reports to the
// recorder while a recording runs.

#include "framework/win/handle_win.h"
#include "shell/app_messages.h"

#include <windows.h>

#include <vector>

namespace kv::test {

class FakeMainWindow {
public:
    explicit FakeMainWindow(bool passReportsToRecorder = false);
    FakeMainWindow(const FakeMainWindow&) = delete;
    FakeMainWindow& operator=(const FakeMainWindow&) = delete;

    HWND get() const noexcept { return window_.get(); }
    void ChangeState(MainState next);

    MainState state = MainState::Tray;
    std::vector<WPARAM> received; // the wParams of kMsgChangeState, in order

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool passReports_;
    UniqueHwnd window_;
};

} // namespace kv::test
