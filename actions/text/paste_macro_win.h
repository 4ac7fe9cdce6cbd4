#pragma once
// The run of a text macro: expand its variables, let the input prompt resolve what it asks, then
// paste the text through the clipboard (Shift+Insert, or a console's paste command) or type it as
// key events in the layout of the window that receives it.

#include "actions/text/text_expand.h"
#include "macros/event_array.h"

#include <functional>
#include <string>

namespace kv {

class CPasteMacro;

// The input prompt's seam. It resolves "$(input:...)", "$(selection)" and "$(clipboard)" and shows
// itself when it has to ask; what it puts in comes back as text pieces (never key commands).
struct PromptOutcome {
    enum class Result { NotShown, Confirmed, Cancelled };
    Result result = Result::NotShown;
    ExpandedText text;
};
using InputPromptFunction =
    std::function<PromptOutcome(const ExpandedText& text, const std::string& macroName)>;
// Without a prompt the text goes out as expanded.
void SetInputPrompt(InputPromptFunction prompt);

// Plays a typing run's key records and calls `finished` once when the run has ended. The playback
// of recordings installs its playback thread here; without one the keys are played by the
// synchronous player.
using TypingPlayerFunction = std::function<void(EventArray events, std::function<void()> finished)>;
void SetTypingPlayer(TypingPlayerFunction player);
bool TypingRunActive() noexcept;

// Runs the text macro in the last foreground window. `finished` is called exactly once when the macro
// has finished: at once when it does nothing, after the clipboard came back in clipboard mode
// (ClipboardRestoreTick), when the typing run has ended in typing mode.
void RunPasteMacro(CPasteMacro& macro, std::function<void()> finished);

// The Shift+Insert keys that paste the clipboard, for the modifiers held and the layout now.
EventArray BuildPasteKeys(const CPasteMacro& macro);

// How many timer ticks after a paste the clipboard comes back.
inline constexpr uint32_t kPasteRestoreTicks = 3;

} // namespace kv
