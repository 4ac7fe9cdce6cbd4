// Fuzzer over the whole-tree reader. The first byte chooses the switches (records with or without their
// MacroGuid, single-record mode, tutorial translations); the rest is the archive. Whatever reads must
// write, read and write again to the same bytes, and survive the tree operations.

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/registration.h"

#include "framework/archive.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

class NoClaims : public kv::IHotkeyClaims {
public:
    bool RegisterSystemHotkey(uint32_t, uint32_t flags, uint32_t) override { return (flags & 1) == 0; }
    void UnregisterSystemHotkey(uint32_t) override {}
    void HookHotkeyAdd(uint32_t, uint32_t) override { ++hooked; }
    void HookHotkeyRemove(uint32_t, uint32_t) override { --hooked; }
    int hooked = 0;
};

class FixedShell : public kv::IShellLocations {
public:
    std::vector<uint8_t> SpecialFolderItemList(int csidl) override {
        return {3, 0, static_cast<uint8_t>(csidl), 0, 0};
    }
    std::string ItemListDisplayName(std::span<const uint8_t>) override { return "place"; }
};

std::vector<uint8_t> Write(kv::CMacro& macro, bool single) {
    std::vector<uint8_t> bytes;
    kv::CArchive ar(&bytes);
    if (single) {
        kv::WriteSingleMacro(ar, macro);
    } else {
        ar.WriteObject(&macro);
    }
    if (ar.Failed()) {
        std::abort();
    }
    return bytes;
}

std::unique_ptr<kv::CMacro> Read(std::span<const uint8_t> bytes, bool single) {
    kv::CArchive ar(bytes);
    if (single) {
        return kv::ReadSingleMacro(ar);
    }
    return kv::ReadMacroTree(ar);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FixedShell shell;
    static const bool registered = [] {
        kv::RegisterMacroClasses();
        kv::MacroState().shell = &shell;
        return true;
    }();
    (void)registered;
    if (size == 0) {
        return 0;
    }
    kv::MacroProcessState& state = kv::MacroState();
    const bool single = (data[0] & 2) != 0;
    state.guidsPresent = (data[0] & 1) == 0;
    state.loadingTutorial = (data[0] & 4) != 0;
    const std::span<const uint8_t> archive(data + 1, size - 1);

    std::unique_ptr<kv::CMacro> macro = Read(archive, single);
    if (!macro) {
        return 0;
    }
    // Read back without the tutorial: the values it translated are now stored as they are.
    state.loadingTutorial = false;
    state.guidsPresent = true;
    const std::vector<uint8_t> first = Write(*macro, single);
    std::unique_ptr<kv::CMacro> again = Read(first, single);
    if (!again || Write(*again, single) != first) {
        std::abort();
    }

    // The tree operations over whatever was read.
    auto* root = kv::DynamicDowncast<kv::CRootMacro>(macro.get());
    if (root != nullptr) {
        state.roots = {root};
    }
    size_t count = 0;
    kv::ForEachMacro(*macro, [&](kv::CMacro& each) {
        ++count;
        if (macro->FindByGuid(each.guid) == nullptr) {
            std::abort();
        }
        (void)each.DescribeAction();
        (void)kv::MacroPathText(each);
        (void)each.IsActiveForWindow();
    });
    NoClaims claims;
    {
        kv::RegistrationPass pass(claims);
        pass.Register(*macro);
    }
    kv::ReleaseHotkeys(*macro, claims);
    if (claims.hooked != 0) {
        std::abort(); // every hook claim is given back exactly
    }
    state.roots.clear();
    state.registration.Reset();
    (void)count;
    return 0;
}
