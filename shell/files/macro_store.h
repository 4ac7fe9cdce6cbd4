#pragma once
// Where the local macro data lives: the registry value "Macro data" while it takes at most 10240 bytes,
// the data file keyvane_<major>_<minor>.data in the data folder above that. Saving never leaves the
// stored macros without a readable copy: the file is replaced atomically, the registry value is
// deleted only after the file is in place, and the file only after the value is written. A load that
// cannot read the data keeps the bytes aside before anything can overwrite them.

#include "file_framings.h"
#include "file_seam.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

inline constexpr size_t kMaxRegistryMacroData = 10240;

// "keyvane_4_2.data" for version 4.2.
std::string DataFileName(uint32_t major, uint32_t minor);

enum class SaveResult {
    Saved,
    Failed,   // nothing was lost; keep the settings marked changed and try again at the next save
    Deferred, // the data needs the data file and the caller did not allow writing it; nothing changed
    Blocked,  // the stored data could not be read nor kept aside at load; it is not overwritten
};

struct LoadResult {
    enum class Status {
        Empty,   // nothing stored
        Loaded,  // `data` holds the tree and the events
        Damaged, // unreadable either way of the GUID switch; the caller starts with an empty tree
    };
    Status status = Status::Empty;
    std::optional<MacroData> data;
    bool guidsPresent = true;  // the switch with which the data was read
    std::string keptAsidePath; // damaged bytes: where they were kept (empty when they could not be)
};

// `dataFolder` empty: the system named no data folder; only the registry value is used then.
class MacroStore {
public:
    MacroStore(IFileSystem& files, IMacroDataValue& value, std::string dataFolder, std::string fileName)
        : files_(files), value_(value), folder_(std::move(dataFolder)), fileName_(std::move(fileName)) {}

    std::string DataFilePath() const { return JoinPath(folder_, fileName_); }

    // Reads the registry value when it exists, else the data file. `guidsPresent` is the "Use GUIDs"
    // setting; a failed read is retried once with it flipped. `stamp` names the damaged copy.
    LoadResult Load(bool guidsPresent, const CalendarDate& today, const std::string& stamp);

    // Writes the tree and events where their size says.
    SaveResult Save(CRootMacro& root, const TimerEventArray& events, bool allowDataFile);
    SaveResult SaveBytes(std::span<const uint8_t> bytes, bool allowDataFile);

    bool SavingBlocked() const noexcept { return blocked_; }

    // Deletes the temporary files that saves of the data file left behind when the program ended
    // during one (killed, or the system went down): the names TemporaryPathOf gives for the data file,
    // in the data folder. The data file, copies kept aside and every other file stay. Only for the
    // running instance, which no other instance's save runs beside. Returns how many were deleted.
    size_t RemoveSaveLeftovers();

private:
    IFileSystem& files_;
    IMacroDataValue& value_;
    std::string folder_;
    std::string fileName_;
    bool blocked_ = false;
};

// At start, before the settings are read: when the current data file is missing, the data file of the
// highest older version in the folder is renamed to it. Newer versions' files are left alone. Returns
// true when a file was renamed.
bool MigrateDataFile(IFileSystem& files, const std::string& dataFolder, uint32_t major, uint32_t minor);

// The safety copy before an update: "<folder>Backup<tick>.data" with the macro data. Returns its path,
// or nothing when it could not be written.
std::optional<std::string> WriteSafetyCopy(IFileSystem& files, const std::string& dataFolder, uint32_t tick,
                                           CRootMacro& root, const TimerEventArray& events);

} // namespace kv
