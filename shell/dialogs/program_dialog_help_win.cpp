/*
 * Answers the dialogs' help requests from the program's help file and its in-place help setting.
 */
#include "shell/dialogs/program_dialog_help_win.h"

#include "shell/dialogs/help_win.h"
#include "shell/settings/settings.h"

namespace kv {

void ProgramDialogHelp::ShowTopic(const std::string& topic) {
    ShowHelp(topic);
}

bool ProgramDialogHelp::InPlaceHelpOn() const {
    return AppSettings().inPlaceHelp != 0;
}

} // namespace kv
