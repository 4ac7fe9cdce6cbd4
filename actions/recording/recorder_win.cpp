#include "actions/recording/recorder_win.h"

#include "actions/output/key_events.h"
#include "actions/output/keyboard_win.h"
#include "actions/recording/recording_records.h"
#include "hooklib/hook_protocol.h"
#include "hooklib/kvhook.h"
#include "macros/app_messages.h"

namespace kv {

namespace {

// The process-wide recording: one at a time, only touched on the user-interface thread.
struct RecorderState {
    RecordingBuffer buffer;
    HWND mainWindow = nullptr;
};

RecorderState& State() noexcept {
    static RecorderState state;
    return state;
}

// The window's context; left and top stay 0 for no window or one that is gone.
WindowContext ContextOf(HWND window) noexcept {
    WindowContext context;
    context.window = reinterpret_cast<uintptr_t>(window);
    RECT rect = {};
    if (window != nullptr && ::GetWindowRect(window, &rect)) {
        context.left = rect.left;
        context.top = rect.top;
    }
    return context;
}

bool BelongsToThisProcess(HWND window) noexcept {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

// Window handles travel as 32 bits and are sign-extended back, as the system does.
HWND WindowFromReport(uint32_t value) noexcept {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(value)));
}

} // namespace

void StartRecording(HWND mainWindow, EventArray& target) {
    StopRecording();
    RecorderState& state = State();
    ::HookFlagsChange(0, 0xFFFFFFFFu);

    POINT pointer = {};
    ::GetCursorPos(&pointer);
    const uint32_t now = ::GetTickCount();
    state.buffer.Begin(target, pointer.x, pointer.y, ::GetSystemMetrics(SM_CXSCREEN),
                       ::GetSystemMetrics(SM_CYSCREEN), now);
    state.buffer.RecordWindowContext(ContextOf(::GetForegroundWindow()), now);
    state.mainWindow = mainWindow;

    ::HookFlagsChange(kvhook::kFlagRecording, 0);
    ::KeyObserverSet(KvHookWindowArg(mainWindow));
    ::MouseObserverSet(KvHookWindowArg(mainWindow));

    // The hotkey that started the recording may still be held: Control goes down first so that a
    // released Alt or Windows key opens no menu, every modifier but Control is let go, and then the
    // keyboard is brought to what the user really holds. These are the program's own events, which
    // the hook does not report, so none of them is recorded.
    // What is held counts the hook's view too: the system's key state read on this thread can be a
    // moment old, and a held Control missed there would be let go here, so that the Alt pressed
    // again and then released by the user opened the focused window's menu.
    const uint32_t heldBefore = ModifiersToRelease();
    AddKeyEvent(vkey::kLeftControl, true, nullptr, nullptr);
    ChangeModifiers(held::kAll, held::kControl | held::kLeftControl, nullptr, nullptr);
    ChangeModifiers(held::kControl | held::kLeftControl, heldBefore, nullptr, nullptr);
}

void StopRecording() noexcept {
    RecorderState& state = State();
    if (!state.buffer.Active()) {
        return;
    }
    ::HookFlagsChange(0, kvhook::kFlagRecording);
    ::KeyObserverStop();
    ::MouseObserverStop();
    state.buffer.End();
}

bool IsRecording() noexcept {
    return State().buffer.Active();
}

void RecordKey(uint32_t info, uint32_t time) noexcept {
    RecorderState& state = State();
    try {
        if (state.buffer.RecordKey(info, time) != RecordingBuffer::KeyResult::Stop) {
            return;
        }
    } catch (...) {
        // Out of memory: the recording keeps what it has and ends like a stop by the user.
    }
    StopRecording();
    if (state.mainWindow != nullptr) {
        ::SendMessageA(state.mainWindow, kMsgChangeState, static_cast<WPARAM>(MainState::Window), 0);
    }
}

void RecordMouse(uint32_t code, uint32_t value) noexcept {
    RecorderState& state = State();
    try {
        if (code == kvhook::kMouseReportActivation) {
            const HWND window = WindowFromReport(value);
            if (state.buffer.Active() && !BelongsToThisProcess(window)) {
                state.buffer.RecordWindowContext(ContextOf(window), ::GetTickCount());
            }
            return;
        }
        state.buffer.RecordMouse(code, value);
    } catch (...) {
        // Out of memory: this event is lost, the recording goes on.
    }
}

} // namespace kv
