/*
 * Runs a text macro. RunPasteMacro expands the text and lets the installed prompt fill it in or
 * cancel it. It then either pastes the text through the clipboard or plays it as typed keys. A
 * FinishedGuard owns the caller's callback, so every early return still calls it. The clipboard
 * path hands the callback to the clipboard restore; the typing path hands it to the typing player,
 * or to a guard around the synchronous player. g_typingRun stays set while a typed text plays and
 * turns away a second typing run until that run's callback clears it.
 */
#include "actions/text/paste_macro_win.h"

#include "actions/output/clipboard_win.h"
#include "actions/output/foreground_win.h"
#include "actions/output/keyboard_win.h"
#include "actions/output/output_host_win.h"
#include "actions/output/player_win.h"
#include "actions/text/expand_sources_win.h"
#include "actions/text/text_keys.h"
#include "framework/win/handle_win.h"
#include "framework/win/step_timing_win.h"
#include "framework/win/scoped_win.h"
#include "macros/macro_kinds.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstring>
#include <utility>

namespace kv {

namespace {

InputPromptFunction g_prompt;
TypingPlayerFunction g_typingPlayer;
bool g_typingRun = false;

// Posted as WM_SYSCOMMAND to a console window in place of Shift+Insert.
constexpr UINT kConsolePasteCommand = 0xFFF1;
constexpr DWORD kConsolePasteDelayMs = 100;

// Calls the macro's `finished` when it goes out of scope, unless it was handed on.
class FinishedGuard {
public:
    explicit FinishedGuard(std::function<void()> finished) : finished_(std::move(finished)) {}
    ~FinishedGuard() {
        if (finished_) {
            finished_();
        }
    }
    FinishedGuard(const FinishedGuard&) = delete;
    FinishedGuard& operator=(const FinishedGuard&) = delete;
    // After Take the destructor calls nothing, so whoever takes the callback becomes responsible
    // for calling it.
    std::function<void()> Take() { return std::exchange(finished_, {}); }

private:
    std::function<void()> finished_;
};

// Copies `size` bytes into movable global memory for the open clipboard. Once SetClipboardData
// succeeds, the system owns the memory, so the handle is released rather than freed; on every
// earlier failure the handle still holds it.
template <class T> bool PutGlobal(UINT format, const T* data, std::size_t size) {
    UniqueHglobal memory(::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size));
    if (!memory) {
        return false;
    }
    {
        const LockedGlobal lock(memory.get());
        if (!lock) {
            return false;
        }
        std::memcpy(lock.data(), data, size);
    }
    if (::SetClipboardData(format, memory.get()) == nullptr) {
        return false;
    }
    (void)memory.release();
    return true;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    return window != nullptr && ::GetClassNameA(window, name, sizeof name) > 0 ? std::string(name)
                                                                               : std::string();
}

void PasteIntoConsole(HWND console) {
    // The held modifiers are let go before the paste command so the console does not see them
    // down; after the command is posted, MatchUserModifiersNow brings the keyboard back to what
    // the user holds.
    const uint32_t heldNow = ModifiersToRelease();
    const WinKeyboardLayout layout;
    KeyStrokes release;
    ReleaseHeldModifiers(heldNow, layout, release);
    SendKeyStrokesNow(release);
    ::Sleep(kConsolePasteDelayMs);
    ::PostMessageA(console, WM_SYSCOMMAND, kConsolePasteCommand, 0);
    MatchUserModifiersNow(heldNow);
}

void RunClipboardMode(const CPasteMacro& macro, const std::string& text, FinishedGuard& finished) {
    KvTimingStep("paste: clipboard mode");
    SaveClipboard();
    KvTimingStep("paste: clipboard saved");
    {
        const ClipboardSession clipboard(OutputMainWindow());
        if (!clipboard) {
            return; // the saved copy comes back with the next restore
        }
        ::EmptyClipboard();
        const LCID locale = ::GetSystemDefaultLCID();
        PutGlobal(CF_LOCALE, &locale, sizeof locale);
        // The size includes the terminating null that CF_TEXT needs.
        PutGlobal(CF_TEXT, text.c_str(), text.size() + 1);
    }
    KvTimingStep("paste: clipboard set");
    const HWND foreground = ::GetForegroundWindow();
    // Console windows get their paste command; every other window gets Shift+Insert.
    if (ClassOf(foreground) == "ConsoleWindowClass") {
        PasteIntoConsole(foreground);
    } else {
        PasteWithShiftInsert(BuildPasteKeys(macro));
    }
    RestoreClipboardAfterTicks(kPasteRestoreTicks, finished.Take());
}

void RunTypingMode(const ExpandedText& text, HWND target, FinishedGuard& finished) {
    // Returning here lets the guard call `finished` at once: the new text is dropped, not queued.
    if (g_typingRun) {
        return; // a text is still being typed
    }
    KvTimingStep("typing: keys building");
    const EventArray events =
        BuildTypingKeys(text, ModifiersToRelease(), WinKeyboardLayout(LayoutOfWindow(target)), ::timeGetTime());
    KvTimingStep("typing: keys built");
    g_typingRun = true;
    // done clears g_typingRun before it calls the caller's callback, so that callback can already
    // start another typing run.
    std::function<void()> done = [told = finished.Take()] {
        g_typingRun = false;
        if (told) {
            told();
        }
    };
    if (g_typingPlayer) {
        g_typingPlayer(events, std::move(done));
        return;
    }
    // Without a typing player the keys play synchronously, and `ending` calls done on the way out,
    // also when PlayKeysNow throws.
    FinishedGuard ending(std::move(done));
    PlayKeysNow(events);
}

} // namespace

void SetInputPrompt(InputPromptFunction prompt) {
    g_prompt = std::move(prompt);
}

void SetTypingPlayer(TypingPlayerFunction player) {
    g_typingPlayer = std::move(player);
}

bool TypingRunActive() noexcept {
    return g_typingRun;
}

EventArray BuildPasteKeys(const CPasteMacro& /*macro: its kind decides the keys*/) {
    return BuildPasteKeys(ModifiersToRelease(), IsNumLockOn(), WinKeyboardLayout(nullptr), ::timeGetTime());
}

void RunPasteMacro(CPasteMacro& macro, std::function<void()> finished) {
    FinishedGuard guard(std::move(finished));
    const HWND target = LastForegroundWindow();
    if (target == nullptr) {
        return;
    }
    // A nonzero typeKeys chooses typing; otherwise the text goes through the clipboard.
    const OutputMode mode = macro.typeKeys != 0 ? OutputMode::Typing : OutputMode::Clipboard;
    WinExpandSources sources;
    std::optional<ExpandedText> text = Expand(macro.text, mode, sources);
    if (!text) {
        return;
    }
    if (g_prompt) {
        PromptOutcome outcome = g_prompt(*text, macro.name);
        // A prompt that was shown may have taken the focus, so the target is brought back even
        // when the prompt was cancelled.
        if (outcome.result != PromptOutcome::Result::NotShown) {
            BringToForeground(target);
        }
        if (outcome.result == PromptOutcome::Result::Cancelled) {
            return;
        }
        text = std::move(outcome.text);
    }
    if (mode == OutputMode::Clipboard) {
        RunClipboardMode(macro, text->Joined(), guard);
    } else {
        RunTypingMode(*text, target, guard);
    }
}

} // namespace kv
