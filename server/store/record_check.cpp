/*
 * Runs a record through the macro model's single-record archive reader and turns each way it can
 * fail into a sentence for the refusal.
 */
#include "record_check.h"

#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include "framework/archive.h"

namespace kv::server {

std::optional<std::string> CheckMacroRecord(const MacroGuid& id, uint16_t kind,
                                            std::span<const uint8_t> record) {
    RegisterMacroClasses();
    if (record.empty()) {
        return "the record is empty";
    }
    // Both switches hold only until the function returns, so the reader's mode is restored even on
    // an early return.
    ScopedMacroSwitch withGuids(MacroState().guidsPresent, true);
    ScopedMacroSwitch plainReading(MacroState().loadingTutorial, false);
    CArchive ar(record);
    std::unique_ptr<CMacro> macro = ReadSingleMacro(ar);
    if (!macro) {
        return std::string("the record does not read as a macro (") + ArchiveErrorName(ar.Error()) + ")";
    }
    // Trailing bytes fail the check even when the macro itself reads.
    if (!ar.AtEnd()) {
        return "the record has " + std::to_string(ar.Remaining()) + " bytes after the macro";
    }
    if (DynamicDowncast<CRootMacro>(macro.get()) != nullptr) {
        return "the record is a storage root, which is stored without a record";
    }
    // The kind is compared only after the record has read as a whole macro.
    if (macro->ClassKind() != kind) {
        return "the record is a macro of kind " + std::to_string(macro->ClassKind()) + ", the node says " +
               std::to_string(kind);
    }
    if (macro->guid != id) {
        return "the record carries another macro's identifier";
    }
    return std::nullopt;
}

} // namespace kv::server
