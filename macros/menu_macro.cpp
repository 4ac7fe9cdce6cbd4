/*
 * Menu macros own their children and keep each child's parent pointer in step as children are
 * inserted or removed. The recursive operations run the base macro's part first and then each
 * child in order; some visit every child and others stop at the first hit. Each registration pass
 * rebuilds the popup: a sequence registers only its children, while any other menu gets a title
 * band and one item per child. Stored records hold the children unless single-record mode is on,
 * followed by the display fields, and reading uses the schema to decide which fields are present.
 * CAdditionalData keeps a list of key and byte-array pairs with unique keys.
 */
#include "menu_macro.h"

#include "macro_process.h"
#include "menu_text.h"
#include "registration.h"

#include "framework/archive.h"

#include <algorithm>

namespace kv {

KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CMenuMacro, CMacro, 5);
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CRootMacro, CMenuMacro, 5);
KV_IMPLEMENT_SERIAL(CAdditionalData, CMacro, 1);

CMenuMacro::CMenuMacro() noexcept {
    kind = kKindMenu;
}

CMenuMacro::~CMenuMacro() = default;

CMacro* CMenuMacro::AddChild(std::unique_ptr<CMacro> macro) {
    return InsertChild(children.size(), std::move(macro));
}

CMacro* CMenuMacro::InsertChild(size_t index, std::unique_ptr<CMacro> macro) {
    if (!macro) {
        return nullptr;
    }
    // An index past the end is clamped, so index 10 in a menu with 3 children appends at position
    // 3.
    macro->parent = this;
    index = std::min(index, children.size());
    auto placed = children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(macro));
    return placed->get();
}

// Children are matched by pointer only. When the macro is not found, null is returned and nothing
// changes.
std::unique_ptr<CMacro> CMenuMacro::RemoveChild(const CMacro* macro) {
    auto found = std::find_if(children.begin(), children.end(),
                              [macro](const std::unique_ptr<CMacro>& child) { return child.get() == macro; });
    if (found == children.end()) {
        return nullptr;
    }
    std::unique_ptr<CMacro> taken = std::move(*found);
    children.erase(found);
    // The parent pointer is cleared so the removed macro no longer points into this menu.
    taken->parent = nullptr;
    return taken;
}

void CMenuMacro::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    // The mode is read once, so the child list and the display fields follow the same choice.
    const bool singleRecord = MacroState().singleRecordMode;
    if (ar.IsStoring()) {
        if (!singleRecord) {
            ar.WriteDword(static_cast<uint32_t>(children.size()));
            for (auto& child : children) {
                ar.WriteObject(child.get());
            }
        }
        if (displayMode == kDisplayNew) {
            // Storing also changes the member, so after a write the macro itself holds
            // kDisplayPopup instead of kDisplayNew.
            displayMode = kDisplayPopup;
        }
        ar.WriteDword(displayMode);
        ar.WriteDword(repeatCount);
        ar.WriteByte(repeatForever);
        return;
    }

    // The schema is taken before the children are read and decides below which fields follow them.
    const uint16_t schema = ar.GetObjectSchema();
    if (!singleRecord) {
        const uint32_t count = ar.ReadDword();
        // The read stops early when the data left is too short for count references of the minimum
        // size each.
        if (!ar.CheckRemaining(count, kMinObjectReferenceSize)) {
            return;
        }
        for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
            ObjectRead read = ar.ReadObject(&CMacro::classInfo, BackReference::Refuse);
            if (!read.created) {
                continue; // a null reference holds no macro; errors stop the loop
            }
            // Roots and additional data records are never children.
            if (read.created->IsKindOf(&CRootMacro::classInfo) ||
                read.created->IsKindOf(&CAdditionalData::classInfo)) {
                ar.Fail(ArchiveError::WrongClass);
                return;
            }
            AddChild(std::unique_ptr<CMacro>(static_cast<CMacro*>(read.created.release())));
        }
        if (schema <= 2) {
            // This applies only to schemas 1 and 2; the value is read and thrown away.
            ar.ReadDword(); // a value older versions kept after the children
        }
    }
    // Display fields are present in every schema 5 record, but in schema 4 only when the whole
    // tree was written. For example, a schema 4 single record falls back to popup, a count of 1
    // and no endless repeat.
    const bool hasDisplayFields = schema >= 5 || (schema == 4 && !singleRecord);
    if (hasDisplayFields) {
        displayMode = ar.ReadDword();
        if (displayMode == kDisplayNew) {
            displayMode = kDisplayPopup;
        }
        repeatCount = ar.ReadDword();
        repeatForever = ar.ReadByte();
    } else {
        displayMode = kDisplayPopup;
        repeatCount = 1;
        repeatForever = 0;
    }
}

bool CMenuMacro::RunIfHotkey(Hotkey hotkey) {
    bool ran = CMacro::RunIfHotkey(hotkey);
    // Every child is asked, even after one has run.
    for (auto& child : children) {
        // The child's call comes first so the || never skips it.
        ran = child->RunIfHotkey(hotkey) || ran;
    }
    return ran;
}

bool CMenuMacro::RunIfCommand(uint32_t command) {
    // The search stops at the first macro, this one or a child in depth-first order, that takes
    // the command.
    if (CMacro::RunIfCommand(command)) {
        return true;
    }
    for (auto& child : children) {
        if (child->RunIfCommand(command)) {
            return true;
        }
    }
    return false;
}

bool CMenuMacro::CheckHotkeyFree(IHotkeyAvailability& availability) {
    bool free = CMacro::CheckHotkeyFree(availability);
    for (auto& child : children) {
        // The call comes first so every child is checked even after one has failed.
        free = child->CheckHotkeyFree(availability) && free;
    }
    return free;
}

void CMenuMacro::ReserveHotkey(RegistrationState& state) {
    CMacro::ReserveHotkey(state);
    for (auto& child : children) {
        child->ReserveHotkey(state);
    }
}

void CMenuMacro::AppendToMenu(IPopupMenu& menu, const std::string& text) {
    // A sequence appears as a plain command item. Any other menu appears as a submenu, and only if
    // the last registration made it a popup; otherwise nothing is appended.
    if (IsSequence()) {
        CMacro::AppendToMenu(menu, text);
    } else if (popup) {
        menu.AppendSubmenu(*popup, text);
    }
}

CMacro* CMenuMacro::FindByHotkey(Hotkey hotkey, const CMacro* skip) {
    if (CMacro* found = CMacro::FindByHotkey(hotkey, skip)) {
        return found;
    }
    for (auto& child : children) {
        if (CMacro* found = child->FindByHotkey(hotkey, skip)) {
            return found;
        }
    }
    return nullptr;
}

CMacro* CMenuMacro::FindByGuid(const MacroGuid& id) {
    if (CMacro* found = CMacro::FindByGuid(id)) {
        return found;
    }
    for (auto& child : children) {
        if (CMacro* found = child->FindByGuid(id)) {
            return found;
        }
    }
    return nullptr;
}

void CMenuMacro::RegisterHotkey(RegistrationPass& pass) {
    CMacro::RegisterHotkey(pass);
    // The previous popup is dropped at the start of every pass, so a sequence, or a menu whose
    // factory gives null, keeps none.
    popup.reset();
    if (IsSequence()) {
        for (auto& child : children) {
            child->RegisterHotkey(pass);
        }
        return;
    }
    if (IPopupMenuFactory* menus = pass.Menus()) {
        popup = menus->CreatePopup();
    }
    if (popup) {
        popup->AppendTitle(pass.State().AddMenuTitle(name));
    }
    // One MenuLetters is shared by all children of this popup.
    MenuLetters letters(pass.LettersFirstInMenu());
    for (auto& child : children) {
        // The child is registered before it is appended, so a child menu's own popup already
        // exists when AppendToMenu attaches it as a submenu.
        child->RegisterHotkey(pass);
        if (popup) {
            child->AppendToMenu(*popup,
                                MenuItemText(child->name, child->GetHotkey(), letters, pass.HotkeyText()));
        }
    }
}

void CMenuMacro::UnregisterHotkey(IHotkeyClaims& claims) {
    CMacro::UnregisterHotkey(claims);
    for (auto& child : children) {
        child->UnregisterHotkey(claims);
    }
    // The popup is released only after every child has given up its claims.
    popup.reset();
}

void CMenuMacro::InsertIntoTree(IMacroTreeView& view, void* item) {
    CMacro::InsertIntoTree(view, item);
    for (auto& child : children) {
        // Children whose parent pointer names another menu are left out of the view.
        if (child->parent != this) {
            continue;
        }
        // The kind code doubles as the item's image index.
        void* childItem = view.InsertItem(item, child->name, static_cast<int>(child->kind), child.get());
        child->InsertIntoTree(view, childItem);
    }
}

void CMenuMacro::ForgetTreeItem() {
    CMacro::ForgetTreeItem();
    for (auto& child : children) {
        child->ForgetTreeItem();
    }
}

// ---- CRootMacro

CRootMacro::CRootMacro() noexcept = default;
CRootMacro::~CRootMacro() = default;

CAdditionalData& CRootMacro::GetAdditionalData() {
    // The data is created on first request and gets a fresh GUID then.
    if (!additionalData) {
        additionalData = std::make_unique<CAdditionalData>();
        additionalData->guid = NewMacroGuid();
    }
    return *additionalData;
}

// ---- CAdditionalData

CAdditionalData::CAdditionalData() noexcept {
    kind = kKindAdditionalData;
}

CBArray* CAdditionalData::Find(uint32_t entryKey) noexcept {
    for (auto& entry : entries) {
        if (entry.first == entryKey) {
            return &entry.second;
        }
    }
    return nullptr;
}

const CBArray* CAdditionalData::Find(uint32_t entryKey) const noexcept {
    // The const overload reuses the non-const search.
    return const_cast<CAdditionalData*>(this)->Find(entryKey);
}

// Keys stay unique: an existing entry is replaced where it stands, and a new key is appended at
// the end.
void CAdditionalData::Set(uint32_t entryKey, CBArray value) {
    if (CBArray* existing = Find(entryKey)) {
        *existing = std::move(value);
    } else {
        entries.emplace_back(entryKey, std::move(value));
    }
}

bool CAdditionalData::Remove(uint32_t entryKey) {
    auto found =
        std::find_if(entries.begin(), entries.end(), [entryKey](const std::pair<uint32_t, CBArray>& entry) {
            return entry.first == entryKey;
        });
    if (found == entries.end()) {
        return false;
    }
    entries.erase(found);
    return true;
}

void CAdditionalData::Serialize(CArchive& ar) {
    CMacro::Serialize(ar);
    // Each entry: a 4-byte key and at least a 2-byte count.
    constexpr uint64_t kMinEntrySize = 6;
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(entries.size()));
        for (auto& [entryKey, value] : entries) {
            ar.WriteDword(entryKey);
            value.Serialize(ar);
        }
        return;
    }
    const uint32_t count = ar.ReadCount(kMinEntrySize);
    // Reading replaces any entries already held.
    entries.clear();
    entries.reserve(count);
    for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
        const uint32_t entryKey = ar.ReadDword();
        CBArray value;
        value.Serialize(ar);
        // Only values that read without error are stored. Because storing goes through Set, a key
        // repeated in a record keeps its last value.
        if (ar.Ok()) {
            Set(entryKey, std::move(value));
        }
    }
}

} // namespace kv
