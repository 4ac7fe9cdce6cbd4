/*
 * Maps each one-time note to its strings and shows it through CMessageWithOptionDlg when its bit
 * in the settings' note flags is set, clearing the bit when the user unchecks the show-again box.
 */
#include "shell/dialogs/notes_win.h"

#include "resources/dialog_ids.h"
#include "shell/dialogs/message_with_option_dialog_win.h"
#include "shell/settings/settings.h"

namespace kv {

std::optional<NoteStrings> NoteStringsOf(int note) noexcept {
    switch (note) {
    case 0:
        return NoteStrings{IDS_NOTE0_TEXT, IDS_NOTE0_TITLE};
    case 1:
        return NoteStrings{IDS_NOTE1_TEXT, IDS_NOTE1_TITLE};
    case 2:
        return NoteStrings{IDS_NOTE2_TEXT, IDS_NOTE2_TITLE};
    case 3:
        return NoteStrings{IDS_NOTE3_TEXT, IDS_NOTE3_TITLE};
    default:
        return std::nullopt;
    }
}

bool ShowNote(HWND owner, int note) {
    const std::optional<NoteStrings> strings = NoteStringsOf(note);
    if (!strings) {
        return true;
    }
    // Only notes 0 to 3 reach this shift, so it stays in range: note 2 gives bit 4, and flags of 5
    // (bits 1 and 4) show it.
    const uint32_t bit = 1u << note;
    if ((AppSettings().noteFlags & bit) == 0) {
        return true;
    }
    int32_t showAgain = 1;
    CMessageWithOptionDlg dialog(owner, strings->textId, strings->titleId, showAgain);
    const INT_PTR result = dialog.DoModal();
    if (result == IDCANCEL) {
        return false;
    }
    if (result != IDOK) {
        return true; // the note could not be shown: the action goes ahead
    }
    if (showAgain == 0) {
        AppSettings().noteFlags &= ~bit;
        AppSettings().MarkChanged();
    }
    return true;
}

} // namespace kv
