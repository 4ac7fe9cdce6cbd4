#pragma once
// The scheduler joined to the macro model: events find their macros in the process's macro roots and run
// them as a hotkey does; reminder macros describe their first local event; older event records take the
// MacroGuid of the macro object they refer to.

#include "event_lists.h"
#include "seams.h"

#include "macros/macro_seams.h"

namespace kv {

class CMacro;
class IResourceStrings;

// Looks macros up in MacroState().roots (the local root, then the server storages' roots while
// connected). A found macro is a reminder by its kind, passes its window-title filter against the
// foreground window the macro model knows, and runs through the macro model's runner.
class MacroTreeFinder final : public IMacroFinder {
public:
    IScheduledMacro* FindMacro(const MacroGuid& macro) override;

private:
    class Found final : public IScheduledMacro {
    public:
        CMacro* macro = nullptr;
        bool IsReminder() const override;
        bool FilterAllowsForeground() const override;
        void Run() override;
    };
    Found found_;
};

// The descriptions that reminder macros show of their first local event.
class LocalEventDescriptions final : public IReminderEvents {
public:
    LocalEventDescriptions(const EventLists& lists, const IResourceStrings& strings,
                           const ISchedulerLocale& locale) noexcept
        : lists_(lists), strings_(strings), locale_(locale) {}
    std::optional<std::string> FirstEventDescription(const MacroGuid& macro) override;

private:
    const EventLists& lists_;
    const IResourceStrings& strings_;
    const ISchedulerLocale& locale_;
};

// The MacroGuid of a macro object read from an archive (none for other objects).
MacroGuid GuidOfMacroObject(const CObject* object);

// Registers the event class and installs GuidOfMacroObject as the reader of older event records.
// Called once at start, before the data file is read.
void ConnectSchedulerToMacroModel() noexcept;

} // namespace kv
