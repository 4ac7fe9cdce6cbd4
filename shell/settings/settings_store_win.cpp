/*
 * Keeps the program's settings in a per-version subkey under the product key and moves older
 * versions' settings into it. Migrate copies the chosen older subkey into the program's own subkey
 * and only then deletes the older one. Load resets the settings to defaults and reads each stored
 * value over them, then loads the key names, the macro data through IMacroDataStore and the
 * autostart flag. Save writes the settings back, and SaveAll adds the autostart entry and clears
 * the changed flag only when every write succeeded. The password digest is written only as a data
 * protection blob bound to a fixed entropy string, and plain copies are wiped after use.
 */
#include "shell/settings/settings_store_win.h"

#include <shlobj.h>
#include <wincrypt.h>

#include <memory>

#include "macros/keynames/key_name_table.h"
#include "resources/version.h"

namespace kv {

namespace {

// A protected digest is a data protection blob of a few hundred bytes; anything larger is not ours.
constexpr size_t kMaxProtectedPasswordSize = 4096;

// Binds the blob to this use, so that another program's blob is not taken for a digest.
constexpr char kPasswordEntropy[] = "Keyvane password digest";

// Lets a unique_ptr own the buffer that CryptProtectData and CryptUnprotectData allocate, so
// LocalFree runs on every return path.
struct LocalFreeDeleter {
    void operator()(BYTE* memory) const noexcept { ::LocalFree(memory); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreeDeleter>;

DATA_BLOB EntropyBlob() noexcept {
    DATA_BLOB blob;
    // sizeof counts the terminating null, so one is taken off and the entropy is the text's
    // characters only. Protect and unprotect must pass the same bytes, or unprotecting fails.
    blob.cbData = sizeof kPasswordEntropy - 1;
    // DATA_BLOB takes a non-const pointer, but the API only reads the entropy as input.
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kPasswordEntropy));
    return blob;
}

// Unlike memset, SecureZeroMemory is not dropped by the optimizer when the buffer is never read
// again.
void Wipe(void* bytes, size_t size) noexcept {
    ::SecureZeroMemory(bytes, size);
}

} // namespace

SettingsLocation SettingsLocation::Program() {
    SettingsLocation location;
    location.version = SettingsVersion{KV_VERSION_MAJOR, KV_VERSION_MINOR};
    return location;
}

std::string SettingsLocation::SettingsKeyPath() const {
    return productKey + "\\" + SettingsSubkeyName(version);
}

std::optional<std::vector<uint8_t>> ProtectPasswordDigest(const PasswordDigest& digest) {
    // The copy gives the non-const pointer that DATA_BLOB needs, and it is wiped right after the
    // call whether protecting succeeded or not.
    PasswordDigest copy = digest;
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(copy.size());
    in.pbData = copy.data();
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt.
    const BOOL ok =
        ::CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    Wipe(copy.data(), copy.size());
    if (!ok) {
        return std::nullopt;
    }
    // Frees the system buffer on return, after the vector has copied the blob out of it.
    const LocalBytes owner(out.pbData);
    return std::vector<uint8_t>(out.pbData, out.pbData + out.cbData);
}

std::optional<PasswordDigest> UnprotectPasswordDigest(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(copy.size());
    in.pbData = copy.data();
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    // An empty input returns none before the API is called.
    if (copy.empty() ||
        !::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    const LocalBytes owner(out.pbData);
    std::optional<PasswordDigest> digest;
    // Decrypted bytes of any other length are not a digest: none is returned, but the bytes are
    // still wiped and freed.
    if (out.cbData == kPasswordDigestSize) {
        digest.emplace();
        std::copy(out.pbData, out.pbData + kPasswordDigestSize, digest->begin());
    }
    // The plain digest in the system buffer is zeroed before owner's LocalFree releases it.
    Wipe(out.pbData, out.cbData);
    return digest;
}

std::optional<std::string> UserDataFolder() {
    // Zero-filled so that a call which succeeds but writes nothing is caught by the path[0] check.
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)) ||
        path[0] == '\0') {
        return std::nullopt;
    }
    std::string folder(path);
    // The backslash is added only when missing: "C:\Data" gives "C:\Data\Keyvane", and "C:\" gives
    // "C:\Keyvane".
    if (folder.back() != '\\') {
        folder += '\\';
    }
    return folder + "Keyvane";
}

SettingsStore::SettingsStore(SettingsLocation location, std::string programPath, std::string programFolder)
    : m_location(std::move(location)), m_programPath(std::move(programPath)),
      m_programFolder(std::move(programFolder)) {}

void SettingsStore::Migrate(HKEY root) const {
    // Write access is needed to create the own subkey and delete the older one; without it,
    // migration under this root is skipped.
    RegistryKey product = RegistryKey::Open(root, m_location.productKey, KEY_READ | KEY_WRITE);
    if (!product) {
        return;
    }
    const std::optional<std::string> source =
        ChooseMigrationSource(product.SubkeyNames(), m_location.version);
    if (!source) {
        return;
    }
    const std::string ownName = SettingsSubkeyName(m_location.version);
    bool created = false;
    // created tells whether the own key is new. An existing own key already holds settings, so
    // nothing is copied and only the older key is deleted.
    RegistryKey own = RegistryKey::Create(product.get(), ownName, KEY_READ | KEY_WRITE, &created);
    if (!own) {
        return;
    }
    if (created) {
        const RegistryKey old = RegistryKey::Open(product.get(), *source, KEY_READ);
        if (!old || !old.CopyTreeTo(own)) {
            // Keep the older settings; the half-made copy goes so that the next start tries again.
            own.Close();
            product.DeleteSubtree(ownName);
            return;
        }
    }
    // Reached both after a successful copy and when the own key already existed; in both cases the
    // older key goes.
    own.Close();
    product.DeleteSubtree(*source);
}

void SettingsStore::MigrateAll() const {
    Migrate(m_location.userRoot);
    Migrate(m_location.machineRoot);
}

void SettingsStore::Load(Settings& settings, IMacroDataStore* macros) const {
    // Defaults replace the whole struct, so the tutorial flag is saved first and put back.
    const bool tutorialMode = settings.tutorialMode;
    settings = Settings::Defaults(m_programFolder);
    settings.tutorialMode = tutorialMode;

    bool created = false;
    // Create makes the key on first start. The handle is read-only, so deleting the password value
    // below opens a second handle with KEY_SET_VALUE.
    const RegistryKey key =
        RegistryKey::Create(m_location.userRoot, m_location.SettingsKeyPath(), KEY_READ, &created);
    std::optional<std::string> chosenKeyList;
    if (key) {
        if (created) {
            // First start: the defaults are written at the next save.
            settings.MarkChanged();
        }
        const auto readHotkey = [&key](const char* name) {
            // A missing hotkey value is unpacked as 0.
            return UnpackProgramHotkey(key.ReadDword(name).value_or(0));
        };
        settings.recordHotkey = readHotkey(kValueRecordHotkey);
        settings.activationHotkey = readHotkey(kValueActivationHotkey);
        settings.referenceCardHotkey = readHotkey(kValueReferenceCardHotkey);
        for (const DwordSetting& value : DwordSettings()) {
            // Each DwordSetting pairs a value name, a member pointer into Settings and a default.
            // Save walks the same table, so one entry covers both reading and writing.
            settings.*value.member = key.ReadDword(value.name).value_or(value.defaultValue);
        }
        // The setup wizard is on when the value is missing.
        settings.setupWizard = key.ReadDword(kValueSetupWizard).value_or(1) != 0;
        settings.subscribe = static_cast<int32_t>(key.ReadDword(kValueSubscribe).value_or(0));

        // Kept apart so that only a stored path is passed to LoadKeyNames as the chosen list;
        // otherwise keyListPath keeps its default.
        chosenKeyList = key.ReadString(kValueKeyboardLayout, kMaxKeyListPathLength);
        if (chosenKeyList) {
            settings.keyListPath = *chosenKeyList;
        }
        settings.serverAddress = key.ReadString(kValueServerAddress, kMaxServerStringLength).value_or("");
        settings.userName = key.ReadString(kValueUserName, kMaxServerStringLength).value_or("");

        std::optional<std::vector<uint8_t>> stored =
            key.ReadBinary(kValuePassword, kMaxProtectedPasswordSize);
        if (stored && settings.rememberPassword != 0) {
            // A value of exactly kPasswordDigestSize bytes is taken as a raw digest. Any other
            // length is tried as a protected blob, and if unprotecting fails the default digest
            // stays.
            if (stored->size() == kPasswordDigestSize) {
                // Written unprotected by an older version: taken as it is and protected at the next save.
                std::copy(stored->begin(), stored->end(), settings.passwordDigest.begin());
                settings.MarkChanged();
            } else if (const std::optional<PasswordDigest> digest = UnprotectPasswordDigest(*stored)) {
                settings.passwordDigest = *digest;
            }
        } else if (stored) {
            // A digest must not stay behind once remembering is off.
            RegistryKey writable =
                RegistryKey::Open(m_location.userRoot, m_location.SettingsKeyPath(), KEY_SET_VALUE);
            writable.DeleteValue(kValuePassword);
        }
        if (stored) {
            // The stored bytes are wiped on every path: raw digest, blob or deleted value.
            Wipe(stored->data(), stored->size());
        }
        settings.useGuids = key.ReadDword(kValueUseGuids).value_or(0) != 0;
    }

    // Loading again (after the tutorial) starts from no names, so that a list chosen before leaves none
    // behind.
    const std::string defaultKeyList = DefaultKeyListPath(m_programFolder);
    CustomKeyNames().Clear();
    LoadKeyNames(CustomKeyNames(), defaultKeyList, chosenKeyList ? &*chosenKeyList : nullptr);

    if (macros != nullptr) {
        // Macro data is loaded even without a settings key, with null passed. The stored
        // identifier flag goes along, and it is then forced on because records are held with
        // identifiers from here on.
        macros->LoadMacroData(key ? &key : nullptr, settings.useGuids);
    }
    settings.useGuids = true;

    LoadAutostart(settings);
    ApplyToMacroModel(settings);
}

void SettingsStore::LoadAutostart(Settings& settings) const {
    const RegistryKey user = RegistryKey::Open(m_location.userRoot, m_location.autostartKey, KEY_READ);
    settings.autostart = user.HasValue(m_location.autostartValue.c_str());

    RegistryKey machine =
        RegistryKey::Open(m_location.machineRoot, m_location.autostartKey, KEY_READ | KEY_SET_VALUE);
    if (!machine) {
        machine = RegistryKey::Open(m_location.machineRoot, m_location.autostartKey, KEY_READ);
    }
    if (machine.HasValue(m_location.autostartValue.c_str())) {
        settings.autostart = true;
        // The entry moves to the user at the next save, once the machine-wide one is gone.
        if (machine.DeleteValue(m_location.autostartValue.c_str())) {
            // Marked changed only when the deletion worked. If it failed, the flag is still on,
            // and WriteAutostart finds the machine entry in place and writes no user entry.
            settings.MarkChanged();
        }
    }
}

bool SettingsStore::Save(const Settings& settings, IMacroDataStore* macros, bool allowDataFile) const {
    RegistryKey key =
        RegistryKey::Create(m_location.userRoot, m_location.SettingsKeyPath(), KEY_READ | KEY_WRITE);
    bool ok = true;
    // Macro data is saved before the key is checked, so it is stored even when the key could not
    // be created; the failure still makes the result false.
    if (macros != nullptr && !macros->SaveMacroData(key ? &key : nullptr, allowDataFile)) {
        ok = false;
    }
    if (!key) {
        return false;
    }
    // ok &= keeps writing the remaining values after a failure instead of stopping at the first
    // one.
    ok &= key.WriteDword(kValueRecordHotkey, PackProgramHotkey(settings.recordHotkey));
    ok &= key.WriteDword(kValueActivationHotkey, PackProgramHotkey(settings.activationHotkey));
    ok &= key.WriteDword(kValueReferenceCardHotkey, PackProgramHotkey(settings.referenceCardHotkey));
    for (const DwordSetting& value : DwordSettings()) {
        ok &= key.WriteDword(value.name, settings.*value.member);
    }
    ok &= key.WriteDword(kValueSetupWizard, settings.setupWizard ? 1 : 0);
    ok &= key.WriteDword(kValueSubscribe, static_cast<uint32_t>(settings.subscribe));
    ok &= key.WriteString(kValueKeyboardLayout, settings.keyListPath);
    ok &= key.WriteString(kValueServerAddress, settings.serverAddress);
    ok &= key.WriteString(kValueUserName, settings.userName);
    // Always 1, matching Load, which forces useGuids on after loading the macro data.
    ok &= key.WriteDword(kValueUseGuids, 1);
    if (settings.rememberPassword != 0) {
        const std::optional<std::vector<uint8_t>> protectedDigest =
            ProtectPasswordDigest(settings.passwordDigest);
        // Never stored unprotected: without protection the value goes.
        ok &= protectedDigest ? key.WriteBinary(kValuePassword, *protectedDigest)
                              : key.DeleteValue(kValuePassword);
    } else {
        ok &= key.DeleteValue(kValuePassword);
    }
    return ok;
}

bool SettingsStore::SaveAll(Settings& settings, IMacroDataStore* macros) const {
    // Tutorial mode writes nothing and reports success, so nothing changed during the tutorial is
    // stored.
    if (settings.tutorialMode) {
        return true;
    }
    bool ok = Save(settings, macros, true);
    ok &= WriteAutostart(settings.autostart);
    if (ok) {
        // On any failure the changed flag stays set, so a later save tries again.
        settings.changed = false;
    }
    return ok;
}

bool SettingsStore::WriteAutostart(bool on) const {
    const char* name = m_location.autostartValue.c_str();
    RegistryKey machine =
        RegistryKey::Open(m_location.machineRoot, m_location.autostartKey, KEY_READ | KEY_SET_VALUE);
    if (!machine) {
        machine = RegistryKey::Open(m_location.machineRoot, m_location.autostartKey, KEY_READ);
    }
    // True only when the machine entry exists and could not be deleted, for example when the key
    // opened read-only. An entry that was deleted or never there counts as gone.
    const bool machineEntryRemains = machine.HasValue(name) && !machine.DeleteValue(name);

    RegistryKey user =
        RegistryKey::Create(m_location.userRoot, m_location.autostartKey, KEY_READ | KEY_WRITE);
    if (!user) {
        return false;
    }
    if (on && !machineEntryRemains) {
        return user.WriteString(name, AutostartCommand());
    }
    // Off, or the machine-wide entry already starts the program: no entry of the user's.
    return user.DeleteValue(name);
}

std::string SettingsStore::AutostartCommand() const {
    // The quotes keep a path with spaces as one token, e.g. "C:\Apps\kv.exe" gives
    // "\"C:\Apps\kv.exe\" -minimized". The -minimized option is then matched by the command-line
    // parser.
    return "\"" + m_programPath + "\" -minimized";
}

} // namespace kv
