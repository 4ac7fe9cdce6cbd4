#pragma once
// The program's help as its dialogs see it: topics of the help file (help_win.h) and the setting
// "In-place help" of the running program's settings. The application installs it at start.

#include "editing/dialog_base/dialog_help.h"

namespace kv {

class ProgramDialogHelp final : public IDialogHelp {
public:
    void ShowTopic(const std::string& topic) override;
    bool InPlaceHelpOn() const override;
};

} // namespace kv
