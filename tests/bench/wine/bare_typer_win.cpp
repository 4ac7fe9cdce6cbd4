// The baseline of the hotkey-to-text benchmark: the least a program can do to turn a hotkey into a
// text. It claims the benchmark's hotkeys with RegisterHotKey and answers each WM_HOTKEY with one
// SendInput call: the modifiers still held released (Control tapped around Alt), then either the
// text's keys (VkKeyScan per character, Shift around upper case, the keys a typed text macro sends),
// or, for a pasted text, Shift+Insert after putting the text on the clipboard.
//
// kv_bare_typer.exe [--alternate] [--hook]
//   --alternate  the hotkeys with Shift added, so that the program can run beside Keyvane holding the
//                plain ones.
//   --hook       also a thread with low-level keyboard and mouse hooks that only pass each event on:
//                the least that any program with such hooks costs every event.
// Ends on WM_QUIT to its thread. Exit code 0, or 2 when a hotkey could not be claimed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_macros.h"
#include "framework/win/handle_win.h"

namespace {

using kv::bench::BenchMacro;
using kv::bench::Output;

INPUT Key(uint8_t key, bool up) {
    // Left and right modifiers go out as the generic key with the specific key's scan code.
    uint8_t sent = key;
    DWORD flags = up ? KEYEVENTF_KEYUP : 0;
    switch (key) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        sent = VK_SHIFT;
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        sent = VK_CONTROL;
        break;
    case VK_LMENU:
    case VK_RMENU:
        sent = VK_MENU;
        break;
    default:
        break;
    }
    if (key == VK_RSHIFT || key == VK_RCONTROL || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN) {
        flags |= KEYEVENTF_EXTENDEDKEY;
    }
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = sent;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    return input;
}

void Tap(uint8_t key, std::vector<INPUT>& inputs) {
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
}

// The modifiers the user still holds from the hotkey, released; a Control tap before releasing Alt or
// a Windows key keeps the menu bar and the Start menu closed.
void ReleaseHeld(std::vector<INPUT>& inputs) {
    constexpr uint8_t kKeys[] = {VK_LCONTROL, VK_LMENU,  VK_LSHIFT, VK_RCONTROL,
                                 VK_RMENU,    VK_RSHIFT, VK_LWIN,   VK_RWIN};
    std::vector<uint8_t> held;
    bool altOrWin = false;
    for (const uint8_t key : kKeys) {
        if ((::GetAsyncKeyState(key) & 0x8000) != 0) {
            held.push_back(key);
            altOrWin = altOrWin || key == VK_LMENU || key == VK_RMENU || key == VK_LWIN || key == VK_RWIN;
        }
    }
    if (altOrWin) {
        inputs.push_back(Key(VK_LCONTROL, false));
        inputs.push_back(Key(VK_LCONTROL, true));
    }
    for (const uint8_t key : held) {
        inputs.push_back(Key(key, true));
    }
}

std::vector<INPUT> TypingKeys(const std::string& text) {
    std::vector<INPUT> inputs;
    for (const char c : text) {
        const SHORT scan = ::VkKeyScanA(c);
        if (scan == -1) {
            continue;
        }
        const auto key = static_cast<uint8_t>(scan & 0xFF);
        const auto shiftState = static_cast<uint8_t>(scan >> 8);
        if ((shiftState & 1) != 0) {
            inputs.push_back(Key(VK_LSHIFT, false));
        }
        if ((shiftState & 2) != 0) {
            inputs.push_back(Key(VK_LCONTROL, false));
        }
        if ((shiftState & 4) != 0) {
            inputs.push_back(Key(VK_LMENU, false));
        }
        Tap(key, inputs);
        if ((shiftState & 1) != 0) {
            inputs.push_back(Key(VK_LSHIFT, true));
        }
        if ((shiftState & 2) != 0) {
            inputs.push_back(Key(VK_LCONTROL, true));
        }
        if ((shiftState & 4) != 0) {
            inputs.push_back(Key(VK_LMENU, true));
        }
    }
    return inputs;
}

bool PutOnClipboard(const std::string& text) {
    bool open = false;
    for (int attempt = 0; attempt < 50 && !open; ++attempt) {
        open = ::OpenClipboard(nullptr) != FALSE;
        if (!open) {
            ::Sleep(2);
        }
    }
    if (!open) {
        return false;
    }
    bool put = false;
    kv::UniqueHglobal block(::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1));
    if (block && ::EmptyClipboard()) {
        if (void* data = ::GlobalLock(block.get())) {
            std::memcpy(data, text.c_str(), text.size() + 1);
            ::GlobalUnlock(block.get());
            // The clipboard owns the block once it took it.
            put = ::SetClipboardData(CF_TEXT, block.get()) != nullptr;
            if (put) {
                (void)block.release();
            }
        }
    }
    ::CloseClipboard();
    return put;
}

void Answer(const BenchMacro& macro) {
    std::vector<INPUT> inputs;
    ReleaseHeld(inputs);
    if (macro.output == Output::Typed) {
        const std::vector<INPUT> typing = TypingKeys(macro.text);
        inputs.insert(inputs.end(), typing.begin(), typing.end());
    } else {
        if (!PutOnClipboard(macro.text)) {
            std::fprintf(stderr, "kv_bare_typer: the clipboard could not be set\n");
            return;
        }
        inputs.push_back(Key(VK_LSHIFT, false));
        Tap(VK_INSERT, inputs);
        inputs.push_back(Key(VK_LSHIFT, true));
    }
    const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        std::fprintf(stderr, "kv_bare_typer: SendInput took %u of %zu events\n", sent, inputs.size());
    }
}

LRESULT CALLBACK PassKey(int code, WPARAM wParam, LPARAM lParam) {
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PassMouse(int code, WPARAM wParam, LPARAM lParam) {
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The hooks' thread: the hooks are called on it while it waits for messages.
DWORD WINAPI HookThread(void* ready) {
    HHOOK keyboard = ::SetWindowsHookExA(WH_KEYBOARD_LL, PassKey, ::GetModuleHandleA(nullptr), 0);
    HHOOK mouse = ::SetWindowsHookExA(WH_MOUSE_LL, PassMouse, ::GetModuleHandleA(nullptr), 0);
    ::SetEvent(static_cast<HANDLE>(ready));
    if (keyboard == nullptr || mouse == nullptr) {
        std::fprintf(stderr, "kv_bare_typer: the hooks could not be installed (error %lu)\n", ::GetLastError());
    }
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    }
    if (keyboard != nullptr) {
        ::UnhookWindowsHookEx(keyboard);
    }
    if (mouse != nullptr) {
        ::UnhookWindowsHookEx(mouse);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool alternate = false;
    bool hook = false;
    for (int i = 1; i < argc; ++i) {
        alternate = alternate || std::strcmp(argv[i], "--alternate") == 0;
        hook = hook || std::strcmp(argv[i], "--hook") == 0;
    }
    // The hooks are in before the hotkeys are claimed: a hotkey that works finds them there.
    kv::UniqueKernelHandle hookThread;
    DWORD hookThreadId = 0;
    if (hook) {
        const kv::UniqueKernelHandle ready(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        hookThread.reset(::CreateThread(nullptr, 0, HookThread, ready.get(), 0, &hookThreadId));
        if (!ready || !hookThread || ::WaitForSingleObject(ready.get(), 5000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "kv_bare_typer: the hook thread did not start\n");
            return 2;
        }
    }
    const auto& macros = kv::bench::BenchMacros();
    // The thread's message queue exists before the first hotkey can arrive.
    MSG message;
    ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const UINT modifiers = MOD_CONTROL | MOD_ALT | (alternate ? MOD_SHIFT : 0);
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (!::RegisterHotKey(nullptr, static_cast<int>(i + 1), modifiers, macros[i].virtualKey)) {
            std::fprintf(stderr, "kv_bare_typer: hotkey %zu taken (error %lu)\n", i + 1, ::GetLastError());
            return 2;
        }
    }
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY && message.wParam >= 1 && message.wParam <= macros.size()) {
            Answer(macros[message.wParam - 1]);
        }
    }
    for (std::size_t i = 0; i < macros.size(); ++i) {
        ::UnregisterHotKey(nullptr, static_cast<int>(i + 1));
    }
    if (hookThread) {
        ::PostThreadMessageA(hookThreadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(hookThread.get(), 5000);
    }
    return 0;
}
