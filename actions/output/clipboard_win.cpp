/*
 * Keeps one saved copy of the clipboard in a function-local static state, which SaveClipboard,
 * RestoreClipboard and the tick functions all share. SaveClipboard walks the offered formats in
 * order, skips uncopyable ones and keeps the first member of each text, bitmap and metafile
 * family. Each accepted format is copied by one of three savers, while a running byte total is
 * kept. RestoreClipboard empties the clipboard, hands each saved entry to PutBack in saved order,
 * then forgets the copy. A restore can be deferred by arming a countdown that each timer tick
 * lowers; every queued callback runs once after the restore was tried, whether or not it
 * succeeded.
 */
#include "actions/output/clipboard_win.h"

#include "actions/output/output_host_win.h"
#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"

#include <windows.h>

#include <cstring>

namespace kv {

namespace {

struct ClipboardState {
    std::vector<ClipData> saved;
    // Separate from `saved` being empty: a clipboard with no copyable format still counts as
    // saved, so the restore empties the clipboard.
    bool isSaved = false;
    // Ticks left before a deferred restore; 0 means none is pending and ClipboardRestoreTick does
    // nothing.
    uint32_t countdown = 0;
    std::vector<std::function<void()>> waiting; // told once the restore has been tried
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

bool IsTextFormat(UINT f) noexcept {
    return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT;
}
bool IsBitmapFormat(UINT f) noexcept {
    return f == CF_BITMAP || f == CF_DIB || f == CF_DIBV5;
}
bool IsMetafileFormat(UINT f) noexcept {
    return f == CF_ENHMETAFILE || f == CF_METAFILEPICT;
}
// Formats whose data is no global memory the program could copy: drawn by their owner, or handles
// private to the owner.
bool IsUncopyable(UINT f) noexcept {
    return f == CF_OWNERDISPLAY || f == CF_DSPTEXT || f == CF_DSPBITMAP || f == CF_DSPMETAFILEPICT ||
           f == CF_DSPENHMETAFILE || (f >= CF_PRIVATEFIRST && f <= CF_PRIVATELAST) ||
           (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

// Needs the clipboard open. The format is skipped, with nothing appended and `total` unchanged,
// when its handle cannot be locked or its size does not fit in what remains of the limit.
bool SaveGlobal(UINT format, std::size_t& total, std::vector<ClipData>& out) {
    const HANDLE handle = ::GetClipboardData(format);
    const LockedGlobal lock(static_cast<HGLOBAL>(handle));
    if (!lock) {
        return false;
    }
    const std::size_t size = lock.size();
    // Subtracting from the limit instead of adding to `total` cannot overflow. With `total` at 60
    // MiB under a 64 MiB limit, a 5 MiB format is dropped while a 4 MiB one fits.
    if (size > kMaxSavedClipboardBytes - total) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(lock.data());
    out.push_back(ClipData{format, ClipData::Kind::Global, std::vector<uint8_t>(bytes, bytes + size),
                           static_cast<uint32_t>(size)});
    total += size;
    return true;
}

bool SaveEnhancedMetafile(std::size_t& total, std::vector<ClipData>& out) {
    const auto metafile = static_cast<HENHMETAFILE>(::GetClipboardData(CF_ENHMETAFILE));
    // A first call with no buffer asks for the size; the second fills the buffer. A size mismatch
    // drops the entry without counting it.
    const UINT size = metafile != nullptr ? ::GetEnhMetaFileBits(metafile, 0, nullptr) : 0;
    if (size == 0 || size > kMaxSavedClipboardBytes - total) {
        return false;
    }
    ClipData entry{CF_ENHMETAFILE, ClipData::Kind::EnhancedMetafile, std::vector<uint8_t>(size), size};
    if (::GetEnhMetaFileBits(metafile, size, entry.data.data()) != size) {
        return false;
    }
    total += size;
    out.push_back(std::move(entry));
    return true;
}

bool SavePalette(std::vector<ClipData>& out) {
    const auto palette = static_cast<HPALETTE>(::GetClipboardData(CF_PALETTE));
    const UINT count = palette != nullptr ? ::GetPaletteEntries(palette, 0, 0, nullptr) : 0;
    if (count == 0 || count > 256) {
        return false;
    }
    // The buffer is a LOGPALETTE header followed by `count` entries, so CreatePalette in PutBack
    // can read it back. For 16 entries: 4 header bytes + 16 × 4 = 68 bytes. Palettes are not
    // counted against the byte limit.
    const std::size_t size = offsetof(LOGPALETTE, palPalEntry) + count * sizeof(PALETTEENTRY);
    ClipData entry{CF_PALETTE, ClipData::Kind::Palette, std::vector<uint8_t>(size),
                   static_cast<uint32_t>(size)};
    auto* logical = reinterpret_cast<LOGPALETTE*>(entry.data.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(count);
    if (::GetPaletteEntries(palette, 0, count, logical->palPalEntry) != count) {
        return false;
    }
    out.push_back(std::move(entry));
    return true;
}

// Hands one saved format to the open clipboard; the clipboard owns what it accepts.
void PutBack(const ClipData& entry) {
    switch (entry.kind) {
    case ClipData::Kind::Global: {
        UniqueHglobal memory(
            ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, entry.data.empty() ? 1 : entry.data.size()));
        if (!memory) {
            return;
        }
        {
            // Scoped so the block is unlocked before it is handed to SetClipboardData.
            const LockedGlobal lock(memory.get());
            if (!lock) {
                return;
            }
            if (!entry.data.empty()) {
                std::memcpy(lock.data(), entry.data.data(), entry.data.size());
            }
        }
        // Ownership goes to the clipboard only on success; on failure `memory` keeps the block.
        if (::SetClipboardData(entry.format, memory.get()) != nullptr) {
            (void)memory.release();
        }
        return;
    }
    case ClipData::Kind::EnhancedMetafile: {
        const HENHMETAFILE metafile =
            ::SetEnhMetaFileBits(static_cast<UINT>(entry.data.size()), entry.data.data());
        // A metafile the clipboard refuses is deleted here; if SetEnhMetaFileBits fails, nothing
        // is put back for this entry.
        if (metafile != nullptr && ::SetClipboardData(CF_ENHMETAFILE, metafile) == nullptr) {
            ::DeleteEnhMetaFile(metafile);
        }
        return;
    }
    case ClipData::Kind::Palette: {
        UniqueHpalette palette(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(entry.data.data())));
        if (palette && ::SetClipboardData(CF_PALETTE, palette.get()) != nullptr) {
            (void)palette.release();
        }
        return;
    }
    }
}

void TellWaiting() {
    std::vector<std::function<void()>> waiting;
    // Swapped out first, so a callback that queues a new waiter adds it to a fresh list rather
    // than the one being walked.
    waiting.swap(State().waiting);
    for (const auto& finished : waiting) {
        if (finished) {
            finished();
        }
    }
}

} // namespace

bool SaveClipboard() {
    ClipboardState& state = State();
    // A second save keeps the first copy. Formats that fail to save are left out silently, so true
    // does not mean every format was kept.
    if (state.isSaved) {
        return true;
    }
    const ClipboardSession clipboard(OutputMainWindow());
    if (!clipboard) {
        return false;
    }
    std::vector<ClipData> saved;
    std::size_t total = 0;
    bool text = false;
    bool bitmap = false;
    bool metafile = false;
    // The system makes the other formats of a family from the one first offered: only that is kept.
    for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format)) {
        if (IsUncopyable(format)) {
            continue;
        }
        if (IsTextFormat(format)) {
            // std::exchange returns the old flag, so only the first text format offered is kept.
            // If CF_UNICODETEXT comes before CF_TEXT, only CF_UNICODETEXT is saved.
            if (!std::exchange(text, true)) {
                SaveGlobal(format, total, saved);
            }
        } else if (IsBitmapFormat(format)) {
            if (!std::exchange(bitmap, true)) {
                SaveGlobal(CF_DIB, total, saved); // a bitmap comes back from its device-independent form
            }
        } else if (IsMetafileFormat(format)) {
            if (!std::exchange(metafile, true)) {
                SaveEnhancedMetafile(total, saved);
            }
        } else if (format == CF_PALETTE) {
            SavePalette(saved);
        } else {
            SaveGlobal(format, total, saved);
        }
    }
    state.saved = std::move(saved);
    state.isSaved = true;
    // Saving cancels any pending deferred restore; queued callbacks stay queued.
    state.countdown = 0;
    return true;
}

bool RestoreClipboard() {
    ClipboardState& state = State();
    if (!state.isSaved) {
        return true;
    }
    const ClipboardSession clipboard(OutputMainWindow());
    if (!clipboard) {
        // Arms a one-tick retry, so the next ClipboardRestoreTick tries again.
        state.countdown = 1;
        return false;
    }
    ::EmptyClipboard();
    for (const ClipData& entry : state.saved) {
        PutBack(entry);
    }
    state.saved.clear();
    state.isSaved = false;
    state.countdown = 0;
    return true;
}

bool ClipboardSaved() noexcept {
    return State().isSaved;
}

const std::vector<ClipData>& SavedClipboard() noexcept {
    return State().saved;
}

void RestoreClipboardAfterTicks(uint32_t ticks, std::function<void()> finished) {
    ClipboardState& state = State();
    // The callback is queued before anything else, so a zero-tick call tells it at once. A later
    // call overwrites the countdown: a countdown of 3 called again with 5 restores after 5 more
    // ticks, and all waiters are told together.
    state.waiting.push_back(std::move(finished));
    if (ticks == 0) {
        ClipboardRestoreNow();
        return;
    }
    state.countdown = ticks;
}

void ClipboardRestoreTick() {
    ClipboardState& state = State();
    if (state.countdown == 0) {
        return;
    }
    // With ticks = 2, the first tick goes 2→1 and the second 1→0 and restores. The waiters are
    // told even when the restore failed.
    if (--state.countdown == 0) {
        RestoreClipboard(); // on failure the countdown is 1 again: retried at the next tick
        TellWaiting();
    }
}

void ClipboardRestoreNow() {
    RestoreClipboard();
    TellWaiting();
}

} // namespace kv
