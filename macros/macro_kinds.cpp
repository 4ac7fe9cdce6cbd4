/*
 * Gives each leaf macro kind its archive layout, its kind code and the one-line text shown for it.
 * Every Serialize handles the base fields first and then writes or reads the kind's own fields in
 * a fixed order. Loaders branch on the object schema, so older archives fill newer fields with
 * defaults. DescribeAction builds text from string ids through FormatMacroString and falls back to
 * CMacro::DescribeAction when a value has no text of its own. Some kinds reach process-wide seams
 * in MacroState (shell, volume, reminders) and adjust loaded data while a tutorial is being
 * loaded. CReplaceMacro also feeds the registration pass's replace table, and CLinkMacro forwards
 * running and description to the macro its link resolves to.
 */
#include "macro_kinds.h"

#include "command_line.h"
#include "macro_process.h"
#include "macro_strings.h"
#include "macro_tree.h"
#include "registration.h"

#include "framework/archive.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

namespace kv {

// The last argument is the schema each kind now writes. The _OLD_SCHEMAS kinds are the ones whose
// loaders below branch on GetObjectSchema to read older layouts; CReplaceMacro does so through
// CPasteMacro::Serialize.
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CPasteMacro, CMacro, 2);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CReplaceMacro, CPasteMacro, 2);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CPlayMacro, CMacro, 4);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CExecuteMacro, CMacro, 2);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CWndManipulationMacro, CMacro, 2);
KV_IMPLEMENT_SERIAL(COpenFolderMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CVolumeMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CDialMacro, CMacro, 2);
KV_IMPLEMENT_SERIAL(CBrowseMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CShutdownMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CCDPlayerMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CReminderMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CSmartAddMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CWinampMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CDelayMacro, CMacro, 1);
KV_IMPLEMENT_SERIAL(CLinkMacro, CMacro, 1);

namespace {

using namespace macro_strings;

// Used for repeat counts and volume amounts.
std::string Decimal(uint64_t value) {
    return std::to_string(value);
}

// The shortest usual form of a number ("%g").
std::string ShortNumber(double value) {
    // %g keeps six significant digits and drops trailing zeros: 2.0 gives "2", 1.5 gives "1.5" and
    // 0.25 gives "0.25". 64 bytes hold any %g output of a double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// Shell location codes of the tutorial's one-letter folder paths.
int TutorialFolderLocation(std::string_view path) noexcept {
    // Only one-character paths are tutorial codes. Empty or longer paths, and unlisted letters,
    // give -1, which callers treat as an ordinary path.
    if (path.size() != 1) {
        return -1;
    }
    switch (path[0]) {
    case 'M':
        return 17; // My Computer
    case 'C':
        return 3; // Control Panel
    case 'D':
        return 16; // desktop directory
    case 'N':
        return 18; // network neighbourhood
    default:
        return -1;
    }
}

// One item of a '/'-separated list string ('|' when the string holds one); nothing past the end.
std::optional<std::string> ListItem(const std::string& list, uint32_t index) {
    // A single '|' anywhere switches the whole string to '|' separators, so a '/' inside an item
    // survives. Example: "a/b/c" with index 1 walks past the first '/' and returns "b". Index 3
    // reaches the end after "c" and returns nothing. An empty string has one empty item at index
    // 0.
    const char separator = list.find('|') != std::string::npos ? '|' : '/';
    size_t start = 0;
    for (uint32_t i = 0;; ++i) {
        const size_t end = list.find(separator, start);
        if (i == index) {
            // The last item runs to the end of the string, so npos is passed straight through as
            // the length.
            return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        if (end == std::string::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

// Maps an operation to a string id by its position in `ids`: in the CD player table, operation 2
// picks 10203. Indices past the table fall back to the generic description.
std::string TextFromTable(uint32_t operation, std::initializer_list<uint32_t> ids, const CMacro& macro) {
    if (operation < ids.size()) {
        return FormatMacroString(*(ids.begin() + operation), {});
    }
    // The qualified call skips virtual dispatch. Calling the derived override here would come
    // straight back into this function.
    return macro.CMacro::DescribeAction();
}

} // namespace

// ---- CPasteMacro

CPasteMacro::CPasteMacro() noexcept {
    kind = kKindPaste;
}

void CPasteMacro::Serialize(CArchive& ar) {
    // Base fields come first on both paths, so the kind's own fields always follow CMacro's in the
    // archive.
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(text);
        ar.WriteDword(typeKeys);
        return;
    }
    text = ar.ReadString();
    // Schema 1 archives end before the key-typing flag, so such texts load as clipboard pastes
    // (0).
    typeKeys = ar.GetObjectSchema() >= 2 ? ar.ReadDword() : 0;
}

std::string CPasteMacro::DescribeAction() const {
    // Texts over 100 characters show their first 100 plus "..". A 250-character text becomes 102
    // characters; shorter ones are shown whole.
    constexpr size_t kShownText = 100;
    std::string shown = text.size() > kShownText ? text.substr(0, kShownText) + ".." : text;
    return FormatMacroString(kPaste, {shown});
}

// ---- CReplaceMacro

CReplaceMacro::CReplaceMacro() noexcept {
    kind = kKindReplace;
}

void CReplaceMacro::Serialize(CArchive& ar) {
    // The abbreviation follows all of CPasteMacro's fields, so where it sits depends on the paste
    // layout, including the schema check there.
    CPasteMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(abbreviation);
    } else {
        abbreviation = ar.ReadString();
    }
}

void CReplaceMacro::RegisterHotkey(RegistrationPass& pass) {
    CMacro::RegisterHotkey(pass);
    RegistrationState& state = pass.State();
    // The entry keeps this pointer, so the macro has to outlive the replace table it is entered
    // in. longestAbbreviation ends as the maximum over every replace macro registered in the pass.
    state.replaceTable.push_back(ReplaceTableEntry{abbreviation, this});
    state.longestAbbreviation = std::max(state.longestAbbreviation, abbreviation.size());
}

std::string CReplaceMacro::DescribeAction() const {
    return FormatMacroString(kReplace, {abbreviation, text});
}

// ---- CPlayMacro

CPlayMacro::CPlayMacro() noexcept {
    kind = kKindPlay;
}

void CPlayMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        // WriteCount takes a 32-bit count; a larger recording fails the archive instead of writing
        // a truncated count.
        if (events.size() > UINT32_MAX) {
            ar.Fail(ArchiveError::LimitExceeded);
            return;
        }
        ar.WriteCount(static_cast<uint32_t>(events.size()));
        // Recordings run to thousands of records: encode them in one block.
        std::vector<uint8_t> block(events.size() * kStoredEventSize);
        // Each event becomes five 32-bit fields in little-endian byte order, 20 bytes in all, so
        // the block size assumes kStoredEventSize matches that.
        uint8_t* out = block.data();
        for (const EventMsg& event : events) {
            // The field order message, paramL, paramH, time, hwnd is the stored order and must
            // match the reader's next() calls.
            for (uint32_t field : {event.message, event.paramL, event.paramH, event.time, event.hwnd}) {
                out[0] = static_cast<uint8_t>(field);
                out[1] = static_cast<uint8_t>(field >> 8);
                out[2] = static_cast<uint8_t>(field >> 16);
                out[3] = static_cast<uint8_t>(field >> 24);
                out += 4;
            }
        }
        ar.WriteBytes(block);
        ar.WriteDword(speedNum);
        ar.WriteDword(speedDen);
        // withMouse is written as 0 or 1 whatever nonzero value it holds.
        ar.WriteDword(withMouse != 0 ? 1 : 0);
        ar.WriteDword(mouseMode);
        ar.WriteDword(repeatCount);
        return;
    }
    const uint16_t schema = ar.GetObjectSchema();
    const uint32_t count = ar.ReadCount(kStoredEventSize);
    const std::vector<uint8_t> block = ar.ReadByteVector(static_cast<size_t>(count * kStoredEventSize));
    events.clear();
    // Events are sized from the bytes actually read, so the loop below consumes only whole records
    // from the block.
    events.resize(block.size() / kStoredEventSize);
    const uint8_t* in = block.data();
    auto next = [&in] {
        // Reassembles a field from four bytes, lowest byte first, matching the writer's byte
        // order.
        const uint32_t value = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                               static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
        in += 4;
        return value;
    };
    for (EventMsg& event : events) {
        event.message = next();
        event.paramL = next();
        event.paramH = next();
        event.time = next();
        event.hwnd = next();
    }
    if (schema <= 2) {
        // One speed value, which only said whether delays were kept.
        speedNum = ar.ReadDword() != 0 ? 1 : 0;
        speedDen = 1;
    } else {
        speedNum = ar.ReadDword();
        speedDen = ar.ReadDword();
        // A zero denominator is turned into 0/1, no-delay playback, so speedDen is never 0 after
        // loading.
        if (speedDen == 0) {
            speedNum = 0;
            speedDen = 1;
        }
    }
    // Fields added by later schemas take defaults for older archives: no mouse before schema 2,
    // mouse mode 0 before 3 and one pass before 4. The && short-circuits, so schema 1 consumes no
    // dword here.
    withMouse = schema >= 2 && ar.ReadDword() != 0 ? 1 : 0;
    mouseMode = schema >= 3 ? ar.ReadDword() : 0;
    repeatCount = schema >= 4 ? ar.ReadDword() : 1;
}

std::string CPlayMacro::DescribeAction() const {
    std::string speed;
    // Worked cases: 1/1 gives "1:1" and 0/1 gives the no-delay text. 2/1 doubles delays and reads
    // "1/2x", 3/2 reads "1/1.5x", and 1/4 quarters them and reads "4x".
    if (speedNum == speedDen) {
        speed = "1:1";
    } else if (speedNum == 0) {
        speed = LoadMacroString(kPlayNoDelay);
    } else if (speedNum > speedDen) {
        speed = "1/" + ShortNumber(static_cast<double>(speedNum) / speedDen) + "x";
    } else {
        speed = ShortNumber(static_cast<double>(speedDen) / speedNum) + "x";
    }
    // Counts of 0 and 1 add no repeat text; 3 passes the decimal "3" to the repeat string.
    const std::string repeat = repeatCount > 1 ? FormatMacroString(kPlayRepeat, {Decimal(repeatCount)}) : "";
    return FormatMacroString(kPlay, {speed, repeat});
}

// ---- CExecuteMacro

CExecuteMacro::CExecuteMacro() noexcept {
    kind = kKindExecute;
}

void CExecuteMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(command);
        // Both flags share one dword, bit 0 for minimized and bit 1 for activate-running; with
        // both set the stored value is 3.
        ar.WriteDword((minimized != 0 ? 1u : 0u) | (activateRunning != 0 ? 2u : 0u));
        ar.WriteString(startDir);
        return;
    }
    command = ar.ReadString();
    const uint32_t flags = ar.ReadDword();
    minimized = flags & 1;
    activateRunning = (flags >> 1) & 1;
    // Schema 1 had no start directory. It is taken from the command's directory when SplitCommand
    // can split the command, and left empty otherwise.
    if (ar.GetObjectSchema() >= 2) {
        startDir = ar.ReadString();
    } else if (auto split = SplitCommand(command)) {
        startDir = std::move(split->directory);
    } else {
        startDir.clear();
    }
}

std::string CExecuteMacro::DescribeAction() const {
    std::string_view shown = command;
    // Trims the standard whitespace set from both ends, removes the opening quote and the first
    // quote after it, then keeps what follows the last backslash. Example: C:\Tools\app.exe in
    // quotes followed by -x shows as app.exe -x.
    const size_t first = shown.find_first_not_of(" \t\r\n\v\f");
    // An empty or all-whitespace command yields an empty view here instead of calling substr with
    // npos, which would throw.
    shown = first == std::string_view::npos ? std::string_view() : shown.substr(first);
    const size_t last = shown.find_last_not_of(" \t\r\n\v\f");
    shown = last == std::string_view::npos ? std::string_view() : shown.substr(0, last + 1);
    std::string unquoted(shown);
    if (!unquoted.empty() && unquoted.front() == '"') {
        unquoted.erase(0, 1);
        const size_t close = unquoted.find('"');
        if (close != std::string::npos) {
            unquoted.erase(close, 1);
        }
    }
    const size_t backslash = unquoted.rfind('\\');
    const std::string program = backslash == std::string::npos ? unquoted : unquoted.substr(backslash + 1);
    std::string text = FormatMacroString(kExecute, {program});
    // The suffix appears only when a flag is set. With both flags set, the two texts are joined by
    // ", " inside one pair of brackets.
    if (minimized != 0 || activateRunning != 0) {
        text += " (";
        if (minimized != 0) {
            text += LoadMacroString(kExecuteMinimized);
        }
        if (minimized != 0 && activateRunning != 0) {
            text += ", ";
        }
        if (activateRunning != 0) {
            text += LoadMacroString(kExecuteActivate);
        }
        text += ")";
    }
    return text;
}

// ---- CWndManipulationMacro

CWndManipulationMacro::CWndManipulationMacro() noexcept {
    kind = kKindWndManipulation;
}

void CWndManipulationMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        // Only operations 6 and 8 carry extra data; every other operation stores just its
        // operation dword.
        ar.WriteDword(operation);
        if (operation == kActivateByTitle) {
            ar.WriteString(titleText);
        } else if (operation == kMoveAndSize) {
            ar.WriteDword(static_cast<uint32_t>(left));
            ar.WriteDword(static_cast<uint32_t>(top));
            ar.WriteDword(static_cast<uint32_t>(right));
            ar.WriteDword(static_cast<uint32_t>(bottom));
        }
        return;
    }
    operation = ar.ReadDword();
    if (operation == kActivateByTitle) {
        titleText = ar.ReadString();
    } else if (operation == kMoveAndSize && ar.GetObjectSchema() >= 2) {
        left = static_cast<int32_t>(ar.ReadDword());
        top = static_cast<int32_t>(ar.ReadDword());
        right = static_cast<int32_t>(ar.ReadDword());
        bottom = static_cast<int32_t>(ar.ReadDword());
    }
}

std::string CWndManipulationMacro::DescribeAction() const {
    // Operations 1 to 5 and 7 map directly to string id 10180 plus the operation, so operation 3
    // uses 10183. Operations 6 and 8 need their stored data, and anything else, 0 included, gets
    // the generic text.
    switch (operation) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FormatMacroString(10180 + operation, {});
    case kActivateByTitle:
        return FormatMacroString(10186, {titleText});
    case kMoveAndSize:
        return FormatMacroString(10188, {std::to_string(left), std::to_string(top), std::to_string(right),
                                         std::to_string(bottom)});
    default:
        return CMacro::DescribeAction();
    }
}

// ---- COpenFolderMacro

COpenFolderMacro::COpenFolderMacro() noexcept {
    kind = kKindOpenFolder;
}

bool IsValidItemList(const std::vector<uint8_t>& bytes) noexcept {
    // Walks the item chain, where each item starts with its own little-endian 16-bit size and a
    // size of 0 is the terminator. Example: bytes 5,0,a,b,c,0,0 read an item of 5, jump to offset
    // 5, read 0 and succeed. A size of 1, a size running past the block, or a block that ends
    // before any terminator all fail.
    size_t offset = 0;
    while (offset + 2 <= bytes.size()) {
        const size_t itemSize = static_cast<size_t>(bytes[offset]) | static_cast<size_t>(bytes[offset + 1])
                                                                         << 8;
        if (itemSize == 0) {
            return true;
        }
        // The loop condition keeps offset at most size minus 2, so this subtraction cannot wrap.
        if (itemSize < 2 || itemSize > bytes.size() - offset) {
            return false;
        }
        offset += itemSize;
    }
    return false;
}

void COpenFolderMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(path);
        // The item list is written only when there is no path, and the loader reads it under the
        // same test, so both sides must keep that condition.
        if (path.empty()) {
            if (itemList.size() > UINT32_MAX) {
                ar.Fail(ArchiveError::LimitExceeded);
                return;
            }
            ar.WriteDword(static_cast<uint32_t>(itemList.size()));
            ar.WriteBytes(itemList);
        }
        return;
    }
    path = ar.ReadString();
    itemList.clear();
    if (path.empty()) {
        const uint32_t size = ar.ReadDword();
        // When CheckRemaining rejects the size, loading returns with an empty item list and also
        // skips the tutorial mapping below.
        if (!ar.CheckRemaining(size, 1)) {
            return;
        }
        itemList = ar.ReadByteVector(size);
        // A list that is not a well-formed chain never reaches the shell.
        if (!itemList.empty() && !IsValidItemList(itemList)) {
            itemList.clear();
        }
    }
    MacroProcessState& process = MacroState();
    // While the tutorial loads, a one-letter path such as "M" is swapped for this machine's
    // special-folder item list from the shell seam. Without a shell the path is still cleared,
    // which leaves both path and list empty.
    if (process.loadingTutorial) {
        const int location = TutorialFolderLocation(path);
        if (location >= 0) {
            path.clear();
            if (process.shell != nullptr) {
                itemList = process.shell->SpecialFolderItemList(location);
                if (!IsValidItemList(itemList)) {
                    itemList.clear();
                }
            }
        }
    }
}

std::string COpenFolderMacro::DescribeAction() const {
    std::string shown = path;
    // Without a path, the shell seam turns the item list into its display name. With no shell or
    // no list, the folder name shown is empty.
    if (shown.empty() && !itemList.empty() && MacroState().shell != nullptr) {
        shown = MacroState().shell->ItemListDisplayName(itemList);
    }
    return FormatMacroString(kFolder, {shown});
}

// ---- CVolumeMacro

CVolumeMacro::CVolumeMacro() noexcept {
    kind = kKindVolume;
    // Without an installed volume seam, the control stays at its default of -1.
    if (IVolumeDefaults* volume = MacroState().volume) {
        controlId = volume->DefaultVolumeControl();
    }
}

void CVolumeMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(static_cast<uint32_t>(controlId));
        ar.WriteDword(volumeCommand);
        return;
    }
    controlId = static_cast<int32_t>(ar.ReadDword());
    volumeCommand = ar.ReadDword();
    MacroProcessState& process = MacroState();
    if (process.loadingTutorial) {
        // Tutorial records get this machine's default control instead of the stored one, or -1
        // when there is no volume seam.
        controlId = process.volume != nullptr ? process.volume->DefaultVolumeControl() : -1;
    }
}

std::string CVolumeMacro::DescribeAction() const {
    // kNoCommand has every bit set, so it must be tested before the flag bits, mute included.
    if (volumeCommand == kNoCommand) {
        return CMacro::DescribeAction();
    }
    if ((volumeCommand & kMuteToggle) != 0) {
        return FormatMacroString(kVolumeMute, {});
    }
    // The low byte is the amount and the high flags choose the text. Example:
    // kRelative|kNegative|kPercent|10 (0x7000A) gives kVolumeDown with "10" and "%". A plain 50
    // with no flags gives kVolumeAbsolute with "50" and no percent sign.
    const std::string amount = Decimal(volumeCommand & 0xFF);
    const std::string percent = (volumeCommand & kPercent) != 0 ? "%" : "";
    uint32_t id = kVolumeAbsolute;
    if ((volumeCommand & kRelative) != 0) {
        id = (volumeCommand & kNegative) != 0 ? kVolumeDown : kVolumeUp;
    }
    return FormatMacroString(id, {amount, percent});
}

// ---- CDialMacro

CDialMacro::CDialMacro() noexcept {
    kind = kKindDial;
}

void CDialMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(connection);
        ar.WriteDword(hangUp != 0 ? 1 : 0);
        return;
    }
    connection = ar.ReadString();
    // Schema 1 ends after the connection name, so such records always load as dialing; the &&
    // keeps a dword from being read then.
    hangUp = ar.GetObjectSchema() >= 2 && ar.ReadDword() != 0 ? 1 : 0;
}

std::string CDialMacro::DescribeAction() const {
    return FormatMacroString(hangUp != 0 ? kHangUp : kDial, {connection});
}

// ---- CBrowseMacro

CBrowseMacro::CBrowseMacro() noexcept {
    kind = kKindBrowse;
}

void CBrowseMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        // New-window mode is encoded as a leading tab on the stored address, and the loader below
        // strips that single tab to set the flag again.
        ar.WriteString(newWindow != 0 ? "\t" + url : url);
        return;
    }
    url = ar.ReadString();
    newWindow = 0;
    if (!url.empty() && url.front() == '\t') {
        url.erase(0, 1);
        newWindow = 1;
    }
}

std::string CBrowseMacro::DescribeAction() const {
    return FormatMacroString(kBrowse, {url, newWindow != 0 ? LoadMacroString(kBrowseNewWindow) : ""});
}

// ---- CShutdownMacro

CShutdownMacro::CShutdownMacro() noexcept {
    kind = kKindShutdown;
}

void CShutdownMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(operation);
        ar.WriteDword(force);
        return;
    }
    operation = ar.ReadDword();
    force = ar.ReadDword();
}

std::string CShutdownMacro::DescribeAction() const {
    // The operation indexes the localized list string. An index past its last item gives the
    // generic text; otherwise force appends its suffix to the chosen item.
    std::optional<std::string> item = ListItem(LoadMacroString(kShutdownOperations), operation);
    if (!item) {
        return CMacro::DescribeAction();
    }
    if (force != 0) {
        *item += LoadMacroString(kShutdownForce);
    }
    return *item;
}

// ---- CCDPlayerMacro

CCDPlayerMacro::CCDPlayerMacro() noexcept {
    kind = kKindCDPlayer;
}

void CCDPlayerMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(operation);
    } else {
        operation = ar.ReadDword();
    }
}

std::string CCDPlayerMacro::DescribeAction() const {
    // Table positions are not in id order; for example, operations 2 and 3 map to 10203 and 10201.
    return TextFromTable(operation, {10199, 10200, 10203, 10201, 10202, 10204, 10205, 10206}, *this);
}

// ---- CReminderMacro

CReminderMacro::CReminderMacro() noexcept {
    kind = kKindReminder;
}

void CReminderMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(message);
        ar.WriteString(soundFile);
        return;
    }
    message = ar.ReadString();
    soundFile = ar.ReadString();
}

std::string CReminderMacro::DescribeAction() const {
    // When a reminders seam reports an event for this macro's guid, the text names that event
    // along with the message; otherwise only the message is shown.
    if (IReminderEvents* reminders = MacroState().reminders) {
        if (std::optional<std::string> event = reminders->FirstEventDescription(guid)) {
            return FormatMacroString(kReminderEvent, {*event, message});
        }
    }
    return FormatMacroString(kReminder, {message});
}

// ---- CSmartAddMacro

CSmartAddMacro::CSmartAddMacro() noexcept {
    kind = kKindSmartAdd;
}

void CSmartAddMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(targetFolder);
        ar.WriteDword(newKind);
        ar.WriteDword(copySelection);
        return;
    }
    targetFolder = ar.ReadString();
    newKind = ar.ReadDword();
    copySelection = ar.ReadDword();
}

std::string CSmartAddMacro::DescribeAction() const {
    return FormatMacroString(kSmartAdd, {targetFolder});
}

// ---- CWinampMacro

CWinampMacro::CWinampMacro() noexcept {
    kind = kKindWinamp;
}

void CWinampMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(operation);
    } else {
        operation = ar.ReadDword();
    }
}

std::string CWinampMacro::DescribeAction() const {
    // Operations 0 to 6 select from the table; 7 and above fall back to the generic text.
    return TextFromTable(operation, {10166, 10167, 10170, 10168, 10169, 10171, 10172}, *this);
}

// ---- CDelayMacro

CDelayMacro::CDelayMacro() noexcept {
    kind = kKindDelay;
}

void CDelayMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    if (ar.IsStoring()) {
        // waitForWindow and the titles are written even when unused, so every delay record has the
        // same layout.
        ar.WriteDouble(seconds);
        ar.WriteDword(waitForWindow);
        ar.WriteString(windowTitles);
        return;
    }
    seconds = ar.ReadDouble();
    waitForWindow = ar.ReadDword();
    windowTitles = ar.ReadString();
}

std::string CDelayMacro::DescribeAction() const {
    // Waiting for a window takes precedence, and the seconds value is then not shown. Otherwise
    // 1.5 seconds shows as "1.5" and 2 as "2".
    if (waitForWindow != 0) {
        return FormatMacroString(kDelayWindow, {windowTitles});
    }
    return FormatMacroString(kDelaySeconds, {ShortNumber(seconds)});
}

// ---- CLinkMacro

CLinkMacro::CLinkMacro() noexcept {
    kind = kKindLink;
}

void CLinkMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    // The target identifier follows the base fields, and MacroGuid::Serialize handles both
    // directions.
    target.Serialize(ar);
}

void CLinkMacro::Run() {
    // The link is resolved on each call rather than cached here, and an unresolved link does
    // nothing.
    if (CMacro* resolved = ResolveLink(*this)) {
        resolved->Run();
    }
}

std::string CLinkMacro::DescribeAction() const {
    const CMacro* resolved = ResolveLink(*this);
    if (resolved == nullptr) {
        return CMacro::DescribeAction();
    }
    // The text joins the target's tree path with the target's own description.
    return FormatMacroString(kLink, {MacroPathText(*resolved), resolved->DescribeAction()});
}

} // namespace kv
