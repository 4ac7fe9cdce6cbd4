#pragma once
// The local macro data as the settings store loads and saves it: the registry value "Macro data" of
// the open settings key, or the data file in the user's data folder (MacroStore decides which).

#include <windows.h>

#include <memory>
#include <string>

#include "shell/files/file_seam.h"
#include "shell/files/macro_store.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings_store_win.h"
#include "scheduler/event_lists.h"

namespace kv {

// The value "Macro data" of an open key; with no key every access fails quietly.
class RegistryMacroDataValue final : public IMacroDataValue {
public:
    explicit RegistryMacroDataValue(const RegistryKey* key) noexcept : key_(key) {}

    std::optional<std::vector<uint8_t>> Read() override;
    bool Write(std::span<const uint8_t> bytes) override;
    bool Delete() override;

private:
    const RegistryKey* key_;
};

// Largest registry value the loader reads (the data file takes what is larger than 10240 bytes).
inline constexpr size_t kMaxMacroDataValueSize = 16 * 1024 * 1024;

// The program's local macros: the tree and the scheduled event lists (the local list is stored with
// the tree; the server storages' lists are filled while connected).
struct LocalMacros {
    LocalMacros() = default;
    LocalMacros(const LocalMacros&) = delete;
    LocalMacros& operator=(const LocalMacros&) = delete;

    std::unique_ptr<CRootMacro> root;
    EventLists eventLists;
    TimerEventArray& events = eventLists.List(EventStorage::Local);
};

class MacroDataStoreWin final : public IMacroDataStore {
public:
    // `dataFolder` empty: the system named no data folder (only the registry value is used).
    MacroDataStoreWin(IFileSystem& files, std::string dataFolder, std::string fileName, LocalMacros& macros)
        : files_(files), folder_(std::move(dataFolder)), fileName_(std::move(fileName)), macros_(macros) {}

    // Replaces the tree and events with what is stored (an empty root when nothing could be read).
    // First removes the temporary files that saves which never ended left beside the data file.
    void LoadMacroData(const RegistryKey* settingsKey, bool guidsPresent) override;
    bool SaveMacroData(RegistryKey* settingsKey, bool allowDataFile) override;

    const LoadResult& LastLoad() const noexcept { return lastLoad_; }
    SaveResult LastSave() const noexcept { return lastSave_; }

private:
    IFileSystem& files_;
    std::string folder_;
    std::string fileName_;
    LocalMacros& macros_;
    bool blocked_ = false; // damaged data that could not be kept aside stays where it is
    LoadResult lastLoad_;
    SaveResult lastSave_ = SaveResult::Saved;
};

// Today's local date, and a stamp of the local time for names of kept-aside files ("20240506-134501").
CalendarDate LocalToday();
std::string LocalTimeStamp();

} // namespace kv
