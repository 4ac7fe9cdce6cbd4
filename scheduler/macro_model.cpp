/*
 * Connects the scheduler's interfaces to the macro tree. FindMacro searches the macro roots and
 * returns the finder's single Found member aimed at the match, so each call replaces what an
 * earlier result refers to. Reminder descriptions come from the first matching event in the local
 * list. The connect function registers the event class and installs the GUID reader for older
 * records.
 */
#include "macro_model.h"

#include "timer_event.h"

#include "macros/macro.h"
#include "macros/macro_tree.h"

namespace kv {

IScheduledMacro* MacroTreeFinder::FindMacro(const MacroGuid& macro) {
    // A none GUID returns null without searching the roots.
    if (macro.IsNone()) {
        return nullptr;
    }
    found_.macro = FindInRoots(macro);
    return found_.macro != nullptr ? &found_ : nullptr;
}

bool MacroTreeFinder::Found::IsReminder() const {
    return macro->ClassKind() == kKindReminder;
}

bool MacroTreeFinder::Found::FilterAllowsForeground() const {
    return macro->IsActiveForWindow();
}

void MacroTreeFinder::Found::Run() {
    macro->Run();
}

// Only the local list is searched, in list order; no matching event gives nullopt.
std::optional<std::string> LocalEventDescriptions::FirstEventDescription(const MacroGuid& macro) {
    for (const CTimerEvent& event : lists_.List(EventStorage::Local)) {
        if (event.macro == macro) {
            return event.Describe(strings_, locale_);
        }
    }
    return std::nullopt;
}

MacroGuid GuidOfMacroObject(const CObject* object) {
    // Any object that is not a CMacro, including null, gives an empty MacroGuid.
    const CMacro* macro = DynamicDowncast<CMacro>(object);
    return macro != nullptr ? macro->guid : MacroGuid{};
}

void ConnectSchedulerToMacroModel() noexcept {
    RegisterSchedulerClasses();
    SetMacroObjectGuidReader(&GuidOfMacroObject);
}

} // namespace kv
