/*
 * Holds the installed dialog help in one file-level pointer; installing swaps it and returns the
 * previous one.
 */
#include "editing/dialog_base/dialog_help.h"

namespace kv {

namespace {
IDialogHelp* g_help = nullptr;
} // namespace

IDialogHelp* InstallDialogHelp(IDialogHelp* help) noexcept {
    IDialogHelp* const previous = g_help;
    g_help = help;
    return previous;
}

IDialogHelp* InstalledDialogHelp() noexcept {
    return g_help;
}

} // namespace kv
