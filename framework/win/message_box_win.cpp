/*
 * Builds and shows the program's message boxes. The text is a resource string with its inserts
 * filled, the caption is one of two caption strings chosen by the box's icon bits, and the
 * string's number doubles as the help context.
 */
#include "framework/win/message_box_win.h"

#include "framework/win/resource_module_win.h"
#include "framework/win/resource_strings_win.h"

namespace kv {

uint32_t ProgramMessageCaptionId(UINT type) noexcept {
    // Only the icon bits are compared, so MB_ICONERROR | MB_YESNO still takes the error caption,
    // while any other icon, or none, takes the plain one.
    return (type & MB_ICONMASK) == MB_ICONERROR ? kCaptionErrorStringId : kCaptionStringId;
}

std::string FormatProgramMessage(const IResourceStrings& strings, uint32_t id,
                                 std::span<const std::string> inserts) {
    return FormatInserts(strings.Load(id), inserts.data(), inserts.size());
}

int ProgramMessageBox(HWND owner, uint32_t id, UINT type, std::span<const std::string> inserts) {
    const ResourceModuleStrings strings;
    return ShowProgramMessage(owner, FormatProgramMessage(strings, id, inserts), type, id);
}

int ShowProgramMessage(HWND owner, const std::string& text, UINT type, uint32_t helpId) {
    const std::optional<std::string> caption =
        LoadModuleString(ResourceModule(), ProgramMessageCaptionId(type));
    MSGBOXPARAMSA params{};
    params.cbSize = sizeof(params);
    params.hwndOwner = owner;
    params.hInstance = ResourceModule();
    params.lpszText = text.c_str();
    params.lpszCaption = caption ? caption->c_str() : nullptr; // the system's "Error" without a library
    params.dwStyle = type;
    params.dwContextHelpId = helpId;
    return ::MessageBoxIndirectA(&params);
}

} // namespace kv
