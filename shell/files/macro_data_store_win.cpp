#include "shell/files/macro_data_store_win.h"

#include <cstdio>

#include "macros/macro_process.h"
#include "shell/settings/settings.h"

namespace kv {

std::optional<std::vector<uint8_t>> RegistryMacroDataValue::Read() {
    if (key_ == nullptr || !*key_) {
        return std::nullopt;
    }
    return key_->ReadBinary(kValueMacroData, kMaxMacroDataValueSize);
}

bool RegistryMacroDataValue::Write(std::span<const uint8_t> bytes) {
    // Writing goes through a key opened for writing; the settings store hands one in.
    return key_ != nullptr && *key_ && const_cast<RegistryKey*>(key_)->WriteBinary(kValueMacroData, bytes);
}

bool RegistryMacroDataValue::Delete() {
    return key_ != nullptr && *key_ && const_cast<RegistryKey*>(key_)->DeleteValue(kValueMacroData);
}

CalendarDate LocalToday() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return CalendarDate{now.wYear, now.wMonth, now.wDay};
}

std::string LocalTimeStamp() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

void MacroDataStoreWin::LoadMacroData(const RegistryKey* settingsKey, bool guidsPresent) {
    RegistryMacroDataValue value(settingsKey);
    MacroStore store(files_, value, folder_, fileName_);
    // The program loads only while it holds the single-instance lock: no save of another instance
    // can be writing one of these now.
    store.RemoveSaveLeftovers();
    lastLoad_ = store.Load(guidsPresent, LocalToday(), LocalTimeStamp());
    blocked_ = store.SavingBlocked();
    if (lastLoad_.status == LoadResult::Status::Loaded) {
        macros_.root = std::move(lastLoad_.data->root);
        macros_.events = std::move(lastLoad_.data->events);
        lastLoad_.data.reset();
    } else {
        macros_.root = std::make_unique<CRootMacro>();
        macros_.events.clear();
    }
    // Everything in memory carries identifiers from now on.
    MacroState().guidsPresent = true;
}

bool MacroDataStoreWin::SaveMacroData(RegistryKey* settingsKey, bool allowDataFile) {
    if (blocked_) {
        lastSave_ = SaveResult::Blocked;
        return false;
    }
    if (macros_.root == nullptr) {
        return true;
    }
    RegistryMacroDataValue value(settingsKey);
    MacroStore store(files_, value, folder_, fileName_);
    lastSave_ = store.Save(*macros_.root, macros_.events, allowDataFile);
    return lastSave_ == SaveResult::Saved;
}

} // namespace kv
