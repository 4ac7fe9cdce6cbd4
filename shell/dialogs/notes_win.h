#pragma once
// The one-time notes. "Note flags" holds one bit per note; a note whose bit is set is shown, before
// the action it concerns, with a box that says whether to show it again.

#include <windows.h>

#include <cstdint>
#include <optional>

namespace kv {

inline constexpr int kNoteCount = 4;

struct NoteStrings {
    uint32_t textId;
    uint32_t titleId;
};
// The text and title strings of note `note` (0 to 3); nullopt for another number.
std::optional<NoteStrings> NoteStringsOf(int note) noexcept;

// Shows note `note` when its bit of "Note flags" is set. False when the user cancels it (the
// action it concerns is then cancelled); true otherwise, also when the note is not shown. Clearing
// the box clears the note's bit and marks the settings changed.
bool ShowNote(HWND owner, int note);

} // namespace kv
