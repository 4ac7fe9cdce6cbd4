/*
 * Builds StoreMacro nodes from real macro objects by archiving each one into a single-record byte
 * vector, and reads a text macro back out of such a record. Before every archive step the macro
 * classes are registered and guidsPresent is switched on for the scope of withGuids, so the guid
 * travels inside the record.
 */
#include "tools/kvprobe/probe_macros.h"

#include "framework/archive.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

namespace kv::probe {

namespace {

std::vector<uint8_t> RecordOf(CMacro& macro) {
    RegisterMacroClasses();
    ScopedMacroSwitch withGuids(MacroState().guidsPresent, true);
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteSingleMacro(ar, macro);
    return bytes;
}

} // namespace

wire::MacroNode TextNode(const MacroGuid& id, const std::string& name, const std::string& text) {
    CPasteMacro macro;
    macro.guid = id;
    macro.name = name;
    macro.text = text;
    // The kind comes from the macro's own ClassKind, while menus and roots use wire::kMenuKind.
    return wire::MacroNode{static_cast<uint16_t>(macro.ClassKind()), {}, RecordOf(macro)};
}

wire::MacroNode MenuNode(const MacroGuid& id, const std::string& name, std::vector<MacroGuid> children) {
    CMenuMacro menu;
    menu.guid = id;
    menu.name = name;
    return wire::MacroNode{wire::kMenuKind, std::move(children), RecordOf(menu)};
}

wire::MacroNode RootNode(std::vector<MacroGuid> children) {
    // A root has no record bytes, only its children.
    return wire::MacroNode{wire::kMenuKind, std::move(children), {}};
}

wire::MacroNode AdditionalDataNode(const MacroGuid& id, uint32_t key, const std::vector<uint8_t>& value) {
    CAdditionalData data;
    data.guid = id;
    CBArray bytes;
    bytes.bytes = value;
    // Exactly one entry, key to bytes, is set before archiving.
    data.Set(key, std::move(bytes));
    return wire::MacroNode{wire::kAdditionalDataKind, {}, RecordOf(data)};
}

std::optional<std::string> TextOfRecord(const std::vector<uint8_t>& record) {
    RegisterMacroClasses();
    ScopedMacroSwitch withGuids(MacroState().guidsPresent, true);
    CArchive ar(record);
    const std::unique_ptr<CMacro> macro = ReadSingleMacro(ar);
    // A record that fails to read and a record of another macro class both give nullptr, and so
    // nothing.
    const auto* text = macro ? DynamicDowncast<CPasteMacro>(macro.get()) : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    return text->text;
}

} // namespace kv::probe
