/*
 * Implements the base macro: it reads and writes the macro's record, tests the window title and
 * claims the hotkey during a registration pass. A RegistrationPass resets the shared registration
 * state when it is made, then calls RegisterHotkey on each macro. The tables in that state hold
 * one bit per modifier combination per key, so the first macro of a pass to take a combination
 * keeps it. A claim goes either to the system or to the hook library; claimedKey_, claimedFlags_
 * and viaRegisterHotKey record which, so UnregisterHotkey releases through the same route.
 */
#include "macro.h"

#include "macro_process.h"
#include "macro_strings.h"
#include "registration.h"
#include "title_filter.h"

#include "framework/archive.h"

namespace kv {

namespace {

// Stands at the place of the filter list in records that carry a notify flag.
constexpr std::string_view kRecordMarker = "\x01_FMFC\x01";
constexpr uint32_t kRecordMarkerVersion = 2;

} // namespace

KV_IMPLEMENT_SERIAL(CMacro, CObject, 1);

CMacro::CMacro() noexcept = default;
CMacro::~CMacro() = default;

// When storing, a marker, its version and the notify byte follow the filter mode. When reading, a
// record without the marker still loads: the string read is then the filter list itself, and
// notify becomes 1.
void CMacro::Serialize(CArchive& ar) {
    MacroProcessState& process = MacroState();
    if (ar.IsStoring()) {
        guid.Serialize(ar);
        ar.WriteString(name);
        ar.WriteWord(key);
        ar.WriteWord(modifiers);
        ar.WriteDword(kind);
        ar.WriteDword(filterMode);
        ar.WriteString(kRecordMarker);
        ar.WriteDword(kRecordMarkerVersion);
        ar.WriteString(filterList);
        ar.WriteByte(notify != 0 ? 1 : 0);
        return;
    }
    // When the loaded data carry no GUIDs, each macro gets a fresh one instead of reading it.
    if (process.guidsPresent) {
        guid.Serialize(ar);
    } else {
        guid = NewMacroGuid();
    }
    name = ar.ReadString();
    key = ar.ReadWord();
    modifiers = ar.ReadWord();
    ar.ReadDword(); // the stored kind; the class decides what the macro is
    kind = ClassKind();
    filterMode = ar.ReadDword();
    std::string probe = ar.ReadString();
    if (probe == kRecordMarker) {
        ar.ReadDword();
        filterList = ar.ReadString();
        notify = ar.ReadByte() != 0 ? 1 : 0;
    } else {
        filterList = std::move(probe);
        notify = 1;
    }
}

// With no foreground window the title stays empty (nullopt), and TitleFilterAdmits decides from
// that.
bool CMacro::IsActiveForWindow() const {
    if (filterMode == kFilterEveryWindow) {
        return true;
    }
    MacroProcessState& process = MacroState();
    std::optional<std::string> title;
    if (process.foreground != nullptr) {
        title = process.foreground->Title();
    }
    return TitleFilterAdmits(filterMode, filterList, title, process.upperCase);
}

bool CMacro::RunIfHotkey(Hotkey hotkey) {
    // A key of 0 means no hotkey, so such a macro never runs through this path.
    if (key == 0 || !HotkeysEqual(hotkey, GetHotkey()) || !IsActiveForWindow()) {
        return false;
    }
    Run();
    return true;
}

bool CMacro::RunIfCommand(uint32_t command) {
    // The base check comes first so the unsigned subtraction cannot wrap. Command 0xA005 runs the
    // macro whose hotkeyId is 5.
    if (command < kMenuCommandBase || hotkeyId == 0 || command - kMenuCommandBase != hotkeyId ||
        !IsActiveForWindow()) {
        return false;
    }
    Run();
    return true;
}

void CMacro::Run() {
    if (IMacroRunner* runner = MacroState().runner) {
        runner->Run(*this);
    }
}

bool CMacro::CheckHotkeyFree(IHotkeyAvailability& availability) {
    // In greedy mode refused combinations go to the hook library, so no check is made.
    if (key == 0 || MacroState().settings.greedyMode) {
        return true;
    }
    return availability.IsFree(GetHotkey());
}

void CMacro::ReserveHotkey(RegistrationState& state) {
    if (key != 0) {
        // The masked modifiers pick one bit of the key's entry: masked modifiers of 3 set bit 3
        // (value 8).
        state.standardTable[key & 0xFF] |= 1u << (modifiers & kHotkeyClaimBits);
    }
}

void CMacro::AppendToMenu(IPopupMenu& menu, const std::string& text) {
    menu.AppendCommand(MenuCommandOf(hotkeyId), text);
}

CMacro* CMacro::FindByHotkey(Hotkey hotkey, const CMacro* skip) {
    return this != skip && key != 0 && HotkeysEqual(hotkey, GetHotkey()) ? this : nullptr;
}

CMacro* CMacro::FindByGuid(const MacroGuid& id) {
    return guid == id ? this : nullptr;
}

void CMacro::RegisterHotkey(RegistrationPass& pass) {
    RegistrationState& state = pass.State();
    // Every macro takes the next id, even one without a key or inactive, so ids and menu commands
    // follow pass order.
    registeredId = 0;
    hotkeyId = state.nextHotkeyId++;
    viaRegisterHotKey = 0;
    if (key == 0 || !IsActiveForWindow()) {
        return;
    }
    uint32_t m = modifiers & kHotkeyClaimBits;
    IHotkeyClaims& claims = pass.Claims();
    auto claimThroughHook = [&](uint32_t hookKey, uint32_t bits) {
        claimedKey_ = hookKey;
        claimedFlags_ = TranslateModifierFlags(bits);
        claims.HookHotkeyAdd(claimedKey_, claimedFlags_);
        viaRegisterHotKey = 0;
        ++state.hookClaims;
    };

    // The Windows key alone can only be watched by the hook library.
    if (key == kVkLeftWin || key == kVkRightWin) {
        // Indexed by the key word directly; only the two Windows keys reach this branch.
        uint32_t& entry = state.standardTable[key];
        if ((entry & 1u << m) == 0) {
            claimThroughHook(key, m);
            entry |= 1u << m;
            registeredId = hotkeyId;
        }
        return;
    }
    if (pass.IgnoringExtendedFlag()) {
        // The extended bit is dropped so that both twin keys share one table bit.
        m &= ~static_cast<uint32_t>(kHotkeyExtended);
    }
    const Hotkey hotkey = GetHotkey();
    if (!hotkey.HasVirtualKey()) {
        // Keys without a virtual-key code are tracked by scan code in the extended table and are
        // claimed only through the hook.
        uint32_t& entry = state.extendedTable[hotkey.HighByte()];
        if ((entry & 1u << m) == 0) {
            claimThroughHook(key, m);
            entry |= 1u << m;
            registeredId = hotkeyId;
        }
        return;
    }
    uint32_t& entry = state.standardTable[hotkey.LowByte()];
    if ((entry & 1u << m) != 0) {
        return; // another macro of this pass holds the combination
    }
    const uint32_t systemFlags = TranslateModifierFlags(m);
    // The key and flags are recorded even if registration fails, because the greedy path below
    // reuses them.
    const bool registered = claims.RegisterSystemHotkey(hotkeyId, systemFlags & 0x0F, hotkey.LowByte());
    viaRegisterHotKey = 1;
    claimedKey_ = hotkey.LowByte();
    claimedFlags_ = systemFlags & 0x0F;
    // Outside greedy mode a refused combination stays unclaimed; registeredId stays 0, so
    // UnregisterHotkey later does nothing.
    if (!registered && !pass.GreedyMode()) {
        viaRegisterHotKey = 0;
        return;
    }
    // The hook library takes combinations the system refused (greedy mode), and, while extended keys are
    // told apart, every combination, so that the two Enter keys or the keypad are distinguished.
    if (!registered || !pass.IgnoringExtendedFlag()) {
        if (registered) {
            claims.UnregisterSystemHotkey(hotkeyId);
        }
        // claimThroughHook resets viaRegisterHotKey to 0, so the release goes to the hook.
        claimThroughHook(hotkey.LowByte(), m);
    }
    entry |= 1u << m;
    registeredId = hotkeyId;
}

void CMacro::UnregisterHotkey(IHotkeyClaims& claims) {
    // A macro never claimed, or already released, has nothing to give back.
    if (registeredId == 0) {
        return;
    }
    if (viaRegisterHotKey != 0) {
        claims.UnregisterSystemHotkey(registeredId);
    } else {
        claims.HookHotkeyRemove(claimedKey_, claimedFlags_);
    }
    // Clearing the id makes a second call harmless.
    registeredId = 0;
}

void CMacro::InsertIntoTree(IMacroTreeView&, void* item) {
    treeItem = item;
}

void CMacro::ForgetTreeItem() {
    treeItem = nullptr;
}

std::string CMacro::DescribeAction() const {
    return FormatMacroString(macro_strings::kBaseDescription, {});
}

// ---- Registration pass

RegistrationPass::RegistrationPass(IHotkeyClaims& claims, IPopupMenuFactory* menus)
    : claims_(claims), menus_(menus), state_(MacroState().registration),
      greedyMode_(MacroState().settings.greedyMode), ignoringExtendedFlag_(MacroState().ignoringExtendedFlag),
      lettersFirstInMenu_(MacroState().settings.lettersFirstInMenu), hotkeyText_(MacroState().hotkeyText) {
    // The shared state is reset when the pass is made, before any macro registers in it.
    state_.Reset();
}

void RegistrationPass::Register(CMacro& macro) {
    macro.RegisterHotkey(*this);
}

void ReleaseHotkeys(CMacro& macro, IHotkeyClaims& claims) {
    macro.UnregisterHotkey(claims);
}

} // namespace kv
