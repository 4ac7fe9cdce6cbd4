/*
 * Implements the test main window, a small unshown window whose procedure finds its FakeMainWindow
 * through GWLP_USERDATA. The pointer is stored there when WM_NCCREATE arrives. kMsgChangeState is
 * noted in `received` and then handed to ChangeState, which stops the playback thread when leaving
 * Playback and starts it when entering Playback. Key and mouse reports reach the recorder only
 * when the window was built with passReportsToRecorder and a recording runs; otherwise they are
 * dropped with 0.
 */
#include "fake_main_window_win.h"

#include "actions/playback/playback_thread_win.h"
#include "actions/recording/recorder_win.h"

#include <utility>

namespace kv::test {

FakeMainWindow::FakeMainWindow(bool passReportsToRecorder) : passReports_(passReportsToRecorder) {
    // The class is registered once per process by the function-local static, and later instances
    // reuse the same atom.
    static const ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &FakeMainWindow::Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvActionsTestMain";
        return ::RegisterClassA(&wc);
    }();
    // `this` travels as the create parameter so Proc can store it when WM_NCCREATE arrives.
    window_.reset(::CreateWindowExA(0, MAKEINTATOM(cls), "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), this));
}

void FakeMainWindow::ChangeState(MainState next) {
    if (next == state) {
        return;
    }
    // Because equal states return early, at most one branch below runs: Tray to Playback only
    // starts the thread, and Playback to Tray only stops it.
    const MainState old = std::exchange(state, next);
    if (old == MainState::Playback) {
        StopPlaybackThread();
    }
    if (next == MainState::Playback) {
        StartPlaybackThread();
    }
}

LRESULT CALLBACK FakeMainWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcA below.
    if (message == WM_NCCREATE) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<FakeMainWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case kMsgKeyReport:
        if (self->passReports_ && IsRecording()) {
            RecordKey(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        }
        return 0;
    case kMsgMouseReport:
        if (self->passReports_ && IsRecording()) {
            RecordMouse(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        }
        return 0;
    case kMsgChangeState:
        // Noted before ChangeState, so `received` also lists requests for the state already held,
        // which ChangeState ignores.
        self->received.push_back(wParam);
        self->ChangeState(static_cast<MainState>(wParam));
        return 0;
    default:
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace kv::test
