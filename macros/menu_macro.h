#pragma once
// Folders of the macro tree: CMenuMacro (a popup menu or a sequence), CRootMacro (the root of one tree)
// and CAdditionalData (data that travels with a root, never a child).

#include "macro.h"

#include "framework/byte_array.h"

#include <memory>
#include <utility>
#include <vector>

namespace kv {

class CAdditionalData;

inline constexpr uint32_t kDisplayPopup = 0;
inline constexpr uint32_t kDisplayNew = 1; // a new menu: shown as a popup, stored as 0
inline constexpr uint32_t kDisplaySequence = 2;

class CMenuMacro : public CMacro {
    KV_DECLARE_SERIAL(CMenuMacro);

public:
    CMenuMacro() noexcept;
    ~CMenuMacro() override;

    // The macros of this folder in menu order; owned. Add them with AddChild so that `parent` is set.
    std::vector<std::unique_ptr<CMacro>> children;
    std::unique_ptr<IPopupMenu> popup; // built by the last registration pass
    uint32_t displayMode = kDisplayNew;
    uint32_t repeatCount = 1;
    uint8_t repeatForever = 0;

    bool IsSequence() const noexcept { return displayMode == kDisplaySequence; }

    // Appends the macro and makes this menu its parent; returns it.
    CMacro* AddChild(std::unique_ptr<CMacro> macro);
    // Inserts at `index` (clamped to the end).
    CMacro* InsertChild(size_t index, std::unique_ptr<CMacro> macro);
    // Takes a child out of the array (its parent becomes null); null when it is not a child of this menu.
    std::unique_ptr<CMacro> RemoveChild(const CMacro* macro);

    uint32_t ClassKind() const noexcept override { return kKindMenu; }
    void Serialize(CArchive& ar) override;
    bool RunIfHotkey(Hotkey hotkey) override;
    bool RunIfCommand(uint32_t command) override;
    bool CheckHotkeyFree(IHotkeyAvailability& availability) override;
    void ReserveHotkey(RegistrationState& state) override;
    void AppendToMenu(IPopupMenu& menu, const std::string& text) override;
    CMacro* FindByHotkey(Hotkey hotkey, const CMacro* skip) override;
    CMacro* FindByGuid(const MacroGuid& id) override;
    void RegisterHotkey(RegistrationPass& pass) override;
    void UnregisterHotkey(IHotkeyClaims& claims) override;
    void InsertIntoTree(IMacroTreeView& view, void* item) override;
    void ForgetTreeItem() override;
};

class CRootMacro : public CMenuMacro {
    KV_DECLARE_SERIAL(CRootMacro);

public:
    CRootMacro() noexcept;
    ~CRootMacro() override;

    std::unique_ptr<CAdditionalData> additionalData; // created when first needed

    // The additional data record, created with a fresh MacroGuid when there is none.
    CAdditionalData& GetAdditionalData();
};

class CAdditionalData : public CMacro {
    KV_DECLARE_SERIAL(CAdditionalData);

public:
    CAdditionalData() noexcept;

    // Entries in insertion order (the order read, for records that were read).
    std::vector<std::pair<uint32_t, CBArray>> entries;

    CBArray* Find(uint32_t entryKey) noexcept;
    const CBArray* Find(uint32_t entryKey) const noexcept;
    // Replaces the value of an existing key in place, or appends a new entry.
    void Set(uint32_t entryKey, CBArray value);
    bool Remove(uint32_t entryKey);

    uint32_t ClassKind() const noexcept override { return kKindAdditionalData; }
    void Serialize(CArchive& ar) override;
};

} // namespace kv
