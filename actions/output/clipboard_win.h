#pragma once
// Clipboard preservation: the user's clipboard is saved before the program puts its own text there
// and restored afterwards, at once or a few timer ticks later when the target window has read it.
// Formats held in global memory are copied byte for byte; bitmaps are kept as device-independent
// bitmaps, metafiles and palettes with their own copies; formats the system makes from another saved
// one, display formats and private handles are left out. All on the user-interface thread; the main
// window is the clipboard's owner (output_host_win.h).

#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// One saved clipboard format.
struct ClipData {
    enum class Kind { Global, EnhancedMetafile, Palette };
    uint32_t format = 0;
    Kind kind = Kind::Global;
    std::vector<uint8_t> data; // the bytes; a metafile's bits; a palette's LOGPALETTE
    uint32_t size = 0;
};

// The most the saved copy holds; formats beyond it are left out.
inline constexpr std::size_t kMaxSavedClipboardBytes = 64u << 20;

// Saves the clipboard unless a copy is saved already (so that nested uses give back the clipboard the
// user had first). False when it could not be opened (nothing saved).
bool SaveClipboard();
// Puts the saved copy back and forgets it. False when the clipboard could not be opened: the copy
// stays and the next timer tick tries again.
bool RestoreClipboard();
bool ClipboardSaved() noexcept;

// Restores the clipboard `ticks` timer ticks from now and then calls `finished` once (the macro that
// pasted has finished).
void RestoreClipboardAfterTicks(uint32_t ticks, std::function<void()> finished);
// On every tick of the main window's timer.
void ClipboardRestoreTick();
// When the main window ends: restores what is saved now and calls what waits for the restore.
void ClipboardRestoreNow();

// The saved formats, in order (for tests and diagnostics).
const std::vector<ClipData>& SavedClipboard() noexcept;

} // namespace kv
