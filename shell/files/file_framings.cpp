#include "file_framings.h"

#include "macros/macro_process.h"
#include "macros/macro_tree.h"

#include "framework/archive.h"

#include <cstdio>

namespace kv {

namespace {

// Events of the older form: `count` objects whose count has been read already.
bool ReadEvents(CArchive& ar, uint32_t count, TimerEventArray& events, const CalendarDate& today) {
    if (!ar.CheckRemaining(count, kMinObjectReferenceSize)) {
        return false;
    }
    TimerEventArray read;
    read.reserve(count);
    for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
        std::unique_ptr<CTimerEvent> event = ar.ReadNewObject<CTimerEvent>();
        if (event == nullptr) {
            if (ar.Ok()) {
                ar.Fail(ArchiveError::BadData);
            }
            break;
        }
        event->CompleteLoad(today);
        read.push_back(std::move(*event));
    }
    if (ar.Failed()) {
        return false;
    }
    events = std::move(read);
    return true;
}

void SetError(ArchiveError* error, ArchiveError value) {
    if (error != nullptr) {
        *error = value;
    }
}

void WriteStorageBlock(CArchive& ar, CRootMacro* root, const TimerEventArray* events) {
    ar.WriteDword(root != nullptr ? 1 : 0);
    if (root != nullptr) {
        WriteMacroTree(ar, *root);
        static const TimerEventArray kNone;
        WriteEventList(ar, events != nullptr ? *events : kNone);
    }
}

bool ReadStorageBlock(CArchive& ar, StorageBlock& block, const CalendarDate& today) {
    const uint32_t present = ar.ReadDword();
    if (ar.Failed()) {
        return false;
    }
    if (present == 0) {
        return true;
    }
    if (present != 1) {
        ar.Fail(ArchiveError::BadData);
        return false;
    }
    block.root = ReadMacroTree(ar);
    return block.root != nullptr && ReadEventList(ar, block.events, today);
}

std::string Cut(std::string text) {
    if (text.size() > kMaxServerText) {
        text.resize(kMaxServerText);
    }
    return text;
}

} // namespace

std::vector<uint8_t> WriteMacroData(CRootMacro& root, const TimerEventArray& events) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    CArchive ar(&bytes);
    WriteMacroTree(ar, root);
    ar.WriteDword(kEventListMarker);
    WriteEventList(ar, events);
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<MacroData> ReadMacroData(std::span<const uint8_t> bytes, const CalendarDate& today,
                                       ArchiveError* error) {
    CArchive ar(bytes);
    MacroData data;
    data.root = ReadMacroTree(ar);
    if (data.root != nullptr) {
        const uint32_t next = ar.ReadDword();
        if (ar.Ok()) {
            if (next == kEventListMarker) {
                ReadEventList(ar, data.events, today);
            } else {
                ReadEvents(ar, next, data.events, today);
            }
        }
    }
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return data;
}

std::vector<uint8_t> WriteExchangeFile(CRootMacro& root, const WriterVersion& version) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    ar.WriteString(kExchangeHeader);
    ar.WriteDword(version.major);
    ar.WriteDword(version.minor);
    ar.WriteDword(version.build);
    WriteMacroTree(ar, root);
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<ExchangeContents> ReadExchangeFile(std::span<const uint8_t> bytes, ArchiveError* error) {
    CArchive ar(bytes);
    ExchangeContents contents;
    const std::string header = ar.ReadString();
    if (ar.Ok()) {
        if (header == kExchangeHeader) {
            contents.carriedGuids = true;
            ar.ReadDword();
            ar.ReadDword();
            ar.ReadDword();
        } else if (header != kExchangeHeaderPlain) {
            ar.Fail(ArchiveError::BadData);
        }
    }
    if (ar.Ok()) {
        ScopedMacroSwitch guids(MacroState().guidsPresent, contents.carriedGuids);
        contents.root = ReadMacroTree(ar);
    }
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return contents;
}

std::string BackupDescription(const BackupStamp& s) {
    char text[160];
    std::snprintf(text, sizeof text, "Keyvane version: %i.%i.%i\nCreated: %04i.%02i.%02i, %02i:%02i\n",
                  static_cast<int>(s.version.major), static_cast<int>(s.version.minor),
                  static_cast<int>(s.version.build), s.year, s.month, s.day, s.hour, s.minute);
    return text;
}

std::vector<uint8_t> WriteBackupFile(const BackupSource& source, const BackupStamp& stamp) {
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    ar.WriteString(kBackupHeader);
    ar.WriteString(BackupDescription(stamp));
    ar.WriteDword(kBackupBodyVersion);
    for (size_t i = 0; i < 3; ++i) {
        WriteStorageBlock(ar, source.roots[i], source.events[i]);
    }
    const BackupSettings& s = source.settings;
    for (uint16_t word : s.programHotkeys) {
        ar.WriteWord(word);
    }
    ar.WriteDword(s.noteFlags);
    ar.WriteDword(s.inPlaceHelp);
    ar.WriteByte(s.setupWizard);
    ar.WriteDword(s.minimizeOnClose);
    ar.WriteDword(s.useExtKeyFlag);
    ar.WriteDword(s.greedyMode);
    ar.WriteDword(s.desktopInMenu);
    ar.WriteDword(s.shellExtensions);
    ar.WriteDword(s.lettersFirstInMenu);
    ar.WriteDword(s.windowWidth);
    ar.WriteDword(s.windowHeight);
    ar.WriteString(s.keyListPath);
    ar.WriteDword(s.networkClient);
    ar.WriteString(s.serverAddress);
    ar.WriteString(s.userName);
    ar.WriteDword(s.serverPort);
    ar.WriteDword(s.serverTimeout);
    ar.WriteDword(s.loginAtStartup);
    ar.WriteDword(s.rememberPassword);
    // The password digest is never part of a backup.
    static constexpr std::array<uint8_t, 16> kNoDigest{};
    ar.WriteBytes(kNoDigest);
    ar.WriteDword(s.remoteOptionsStorage);
    ar.WriteDword(0); // reserved
    ar.WriteDword(s.subscribe);
    ar.WriteDword(s.updateCheckInterval);
    if (ar.Failed()) {
        bytes.clear();
    }
    return bytes;
}

std::optional<BackupContents> ReadBackupFile(std::span<const uint8_t> bytes, const CalendarDate& today,
                                             ArchiveError* error) {
    CArchive ar(bytes);
    BackupContents contents;
    if (ar.ReadString() != kBackupHeader && ar.Ok()) {
        ar.Fail(ArchiveError::BadData);
    }
    contents.description = ar.ReadString();
    ar.ReadDword(); // body version
    {
        // Backups are always written with identifiers.
        ScopedMacroSwitch guids(MacroState().guidsPresent, true);
        for (StorageBlock& block : contents.storages) {
            if (ar.Failed() || !ReadStorageBlock(ar, block, today)) {
                break;
            }
        }
    }
    BackupSettings& s = contents.settings;
    for (uint16_t& word : s.programHotkeys) {
        word = ar.ReadWord();
    }
    s.noteFlags = ar.ReadDword();
    s.inPlaceHelp = ar.ReadDword();
    s.setupWizard = ar.ReadByte();
    s.minimizeOnClose = ar.ReadDword();
    s.useExtKeyFlag = ar.ReadDword();
    s.greedyMode = ar.ReadDword();
    s.desktopInMenu = ar.ReadDword();
    s.shellExtensions = ar.ReadDword();
    s.lettersFirstInMenu = ar.ReadDword();
    s.windowWidth = ar.ReadDword();
    s.windowHeight = ar.ReadDword();
    s.keyListPath = ar.ReadString();
    s.networkClient = ar.ReadDword();
    s.serverAddress = Cut(ar.ReadString());
    s.userName = Cut(ar.ReadString());
    s.serverPort = ar.ReadDword();
    s.serverTimeout = ar.ReadDword();
    s.loginAtStartup = ar.ReadDword();
    s.rememberPassword = ar.ReadDword();
    std::array<uint8_t, 16> ignoredDigest{};
    ar.ReadBytes(ignoredDigest);
    s.remoteOptionsStorage = ar.ReadDword();
    ar.ReadDword(); // reserved
    s.subscribe = ar.ReadDword();
    s.updateCheckInterval = ar.ReadDword();
    SetError(error, ar.Error());
    if (ar.Failed()) {
        return std::nullopt;
    }
    return contents;
}

} // namespace kv
