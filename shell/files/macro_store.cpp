/*
 * Loads and saves the local macro data, which is kept in the registry value or in the data file.
 * The value is read first and the file only when the value is missing. A load tries both
 * identifier settings and keeps unreadable data aside; when that fails, it blocks later saves. A
 * save puts data up to kMaxRegistryMacroData in the value and larger data in the file, and removes
 * the other copy only after the new one is in place. Helpers carry an older data file over to the
 * current name and write numbered safety copies.
 */
#include "macro_store.h"

#include "macros/macro_process.h"

#include <charconv>

namespace kv {

std::string DataFileName(uint32_t major, uint32_t minor) {
    // Version 3.1 gives "keyvane_3_1.data".
    return "keyvane_" + std::to_string(major) + "_" + std::to_string(minor) + ".data";
}

LoadResult MacroStore::Load(bool guidsPresent, const CalendarDate& today, const std::string& stamp) {
    LoadResult result;
    bool fromValue = true;
    std::optional<std::vector<uint8_t>> bytes = value_.Read();
    if (!bytes && !folder_.empty()) {
        fromValue = false;
        bytes = files_.ReadAll(DataFilePath());
    }
    if (!bytes) {
        return result;
    }
    // The caller's setting of MacroState().guidsPresent is tried first, then its opposite;
    // result.guidsPresent records which one read the data.
    for (bool guids : {guidsPresent, !guidsPresent}) {
        ScopedMacroSwitch guard(MacroState().guidsPresent, guids);
        if (std::optional<MacroData> data = ReadMacroData(*bytes, today)) {
            result.status = LoadResult::Status::Loaded;
            result.data = std::move(data);
            result.guidsPresent = guids;
            return result;
        }
    }
    // Keep the unreadable bytes where no save will overwrite them.
    result.status = LoadResult::Status::Damaged;
    const std::string aside = DataFilePath() + ".damaged-" + stamp;
    bool kept = false;
    if (folder_.empty()) {
        kept = false; // nowhere to keep it
    } else if (fromValue) {
        // Data from the value is copied into the folder, and the value stays as it was.
        kept = files_.CreateFolder(folder_) && files_.WriteAtomically(aside, *bytes);
    } else {
        // The rename moves the damaged file away from the name the next load reads; writing a copy
        // is the fallback if it fails.
        kept = files_.Rename(DataFilePath(), aside) || files_.WriteAtomically(aside, *bytes);
    }
    if (kept) {
        result.keptAsidePath = aside;
    } else {
        // With the damaged data not kept anywhere else, SaveBytes refuses from now on, so no save
        // overwrites it.
        blocked_ = true;
    }
    return result;
}

size_t MacroStore::RemoveSaveLeftovers() {
    if (folder_.empty()) {
        return 0;
    }
    size_t removed = 0;
    for (const std::string& name : files_.ListFiles(folder_, TemporaryNamePrefix(fileName_), "")) {
        // The listing matches only the prefix; IsTemporaryNameOf filters the exact shape, and only
        // deletes that succeed are counted.
        if (IsTemporaryNameOf(name, fileName_) && files_.Delete(JoinPath(folder_, name))) {
            ++removed;
        }
    }
    return removed;
}

SaveResult MacroStore::Save(CRootMacro& root, const TimerEventArray& events, bool allowDataFile) {
    const std::vector<uint8_t> bytes = WriteMacroData(root, events);
    // Empty output from WriteMacroData is taken as a failed write.
    if (bytes.empty()) {
        return SaveResult::Failed;
    }
    return SaveBytes(bytes, allowDataFile);
}

SaveResult MacroStore::SaveBytes(std::span<const uint8_t> bytes, bool allowDataFile) {
    if (blocked_) {
        return SaveResult::Blocked;
    }
    if (bytes.size() > kMaxRegistryMacroData) {
        if (!allowDataFile) {
            // Data too large for the value, with the file not allowed, is held back, and both
            // stored copies stay unchanged.
            return SaveResult::Deferred;
        }
        if (folder_.empty()) {
            return SaveResult::Failed; // no data folder: there is no shared place to fall back on
        }
        if (!files_.CreateFolder(folder_) || !files_.WriteAtomically(DataFilePath(), bytes)) {
            return SaveResult::Failed;
        }
        // The value would be read before the file: it goes only now that the file is in place.
        return value_.Delete() ? SaveResult::Saved : SaveResult::Failed;
    }
    if (!value_.Write(bytes)) {
        return SaveResult::Failed;
    }
    // A data file left behind is harmless while the value exists, which is read first.
    if (!folder_.empty()) {
        // The result is ignored, because the value is read before any file.
        files_.Delete(DataFilePath());
    }
    return SaveResult::Saved;
}

namespace {
// "keyvane_<major>_<minor>.data" -> major, minor.
std::optional<std::pair<uint32_t, uint32_t>> VersionOfDataFile(std::string_view name) {
    constexpr std::string_view kPrefix = "keyvane_";
    constexpr std::string_view kSuffix = ".data";
    // At least one character must lie between "keyvane_" and ".data".
    if (name.size() <= kPrefix.size() + kSuffix.size()) {
        return std::nullopt;
    }
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const size_t underscore = middle.find('_');
    if (underscore == std::string_view::npos) {
        return std::nullopt;
    }
    auto number = [](std::string_view text) -> std::optional<uint32_t> {
        uint32_t value = 0;
        // Nine digits at most always fit in uint32_t.
        if (text.empty() || text.size() > 9) {
            return std::nullopt;
        }
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be digits: "3a" is rejected.
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    };
    const auto major = number(middle.substr(0, underscore));
    const auto minor = number(middle.substr(underscore + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return std::pair{*major, *minor};
}
} // namespace

bool MigrateDataFile(IFileSystem& files, const std::string& dataFolder, uint32_t major, uint32_t minor) {
    const std::string current = JoinPath(dataFolder, DataFileName(major, minor));
    if (files.Exists(current)) {
        // A current file already exists, so nothing is migrated and the result is false.
        return false;
    }
    std::optional<std::pair<uint32_t, uint32_t>> best;
    std::string bestName;
    for (const std::string& name : files.ListFiles(dataFolder, "keyvane_", ".data")) {
        const auto version = VersionOfDataFile(name);
        // Pairs compare major first, then minor; for 3.1, the versions 3.0 and 2.9 are candidates,
        // 3.1 and 4.0 are skipped, and 3.0 wins.
        if (!version || *version >= std::pair{major, minor}) {
            continue;
        }
        if (!best || *version > *best) {
            best = version;
            bestName = name;
        }
    }
    // True only when an older file was found and renamed; Rename does not replace an existing
    // file.
    return best && files.Rename(JoinPath(dataFolder, bestName), current);
}

std::optional<std::string> WriteSafetyCopy(IFileSystem& files, const std::string& dataFolder, uint32_t tick,
                                           CRootMacro& root, const TimerEventArray& events) {
    const std::vector<uint8_t> bytes = WriteMacroData(root, events);
    // A tick of 42 gives "Backup42.data" in the data folder.
    const std::string path = JoinPath(dataFolder, "Backup" + std::to_string(tick) + ".data");
    // The path comes back only after the copy was written; any failure gives nothing.
    if (bytes.empty() || !files.CreateFolder(dataFolder) || !files.WriteAtomically(path, bytes)) {
        return std::nullopt;
    }
    return path;
}

} // namespace kv
