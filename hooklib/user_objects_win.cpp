/*
 * Creates and opens named kernel objects (events, semaphores, mutexes and page-file sections) in
 * the session-local namespace so that only the current user can use them. Each call builds a fresh
 * UserSecurity from the process token: the user's SID, a one-entry DACL granting that SID
 * GENERIC_ALL, and a security descriptor owned by that SID. CreateUserObject hands those
 * attributes to a creator lambda and reads ERROR_ALREADY_EXISTS to learn whether the name was
 * taken. It then refuses an existing object whose owner SID differs. CreateNewUserSection also
 * drops any section whose name was taken, and OpenUserSection opens with READ_CONTROL so it can
 * run the same owner check.
 */
#include "user_objects_win.h"

#include <aclapi.h>

#include <string>
#include <vector>

namespace kvhook {

namespace {

constexpr char kSessionPrefix[] = "Local\\";

// The current user's SID and a security descriptor that makes the user the owner and the only one
// with access.
class UserSecurity {
public:
    // Build can throw from the vector resizes; catching here keeps the constructor noexcept and
    // leaves ok_ false, so callers only need to test ok().
    UserSecurity() noexcept {
        try {
            Build();
        } catch (...) {
            ok_ = false;
        }
    }
    // Copying is deleted because attributes_ points at descriptor_, and descriptor_ points into
    // acl_ and tokenUser_; a copy would still refer to the original's storage.
    UserSecurity(const UserSecurity&) = delete;
    UserSecurity& operator=(const UserSecurity&) = delete;

    bool ok() const noexcept { return ok_; }
    SECURITY_ATTRIBUTES* attributes() noexcept { return &attributes_; }

    // Reading the owner needs READ_CONTROL on the handle. The owner pointer lies inside
    // `descriptor`, so the comparison must happen before LocalFree releases it.
    bool OwnedByUser(HANDLE object) const noexcept {
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
            return false;
        }
        // An object with no owner counts as not owned by the user.
        const bool same = owner != nullptr && EqualSid(owner, Sid()) != FALSE;
        LocalFree(descriptor);
        return same;
    }

private:
    // Valid only once Build has filled tokenUser_: the buffer starts with a TOKEN_USER whose SID
    // points further into the same buffer.
    PSID Sid() const noexcept { return reinterpret_cast<const TOKEN_USER*>(tokenUser_.data())->User.Sid; }

    void Build() {
        HANDLE rawToken = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
            return;
        }
        const UniqueKernelHandle token(rawToken);
        DWORD size = 0;
        // This first call only asks for the needed size and is expected to fail; a size of 0 means
        // the query itself failed, and ok_ stays false.
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        if (size == 0) {
            return;
        }
        tokenUser_.resize(size);
        if (!GetTokenInformation(token.get(), TokenUser, tokenUser_.data(), size, &size)) {
            return;
        }
        // The ACL header, one ACE and the SID. sizeof(ACCESS_ALLOWED_ACE) already counts the DWORD
        // where the SID starts, so the buffer has a few bytes to spare.
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(Sid());
        acl_.resize(aclSize);
        ACL* acl = reinterpret_cast<ACL*>(acl_.data());
        // The descriptor is absolute: it stores pointers into acl_ and tokenUser_, so neither
        // vector may be resized after this point. The first failing step ends Build with ok_ still
        // false.
        if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, Sid()) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorOwner(&descriptor_, Sid(), FALSE) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
            return;
        }
        // ok_ is set only after every step has succeeded. Handles made with these attributes are
        // not inherited by child processes.
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ok_ = true;
    }

    bool ok_ = false;
    std::vector<BYTE> tokenUser_;
    std::vector<BYTE> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Creates the object through `create` or opens the existing one of that name. An existing object is
// refused when the user does not own it; `existed` tells whether the name was taken.
template <typename Create>
UniqueKernelHandle CreateUserObject(const char* name, Create create, bool* existed = nullptr) noexcept {
    // Cleared first, so every early failure leaves `existed` false.
    if (existed != nullptr) {
        *existed = false;
    }
    try {
        UserSecurity security;
        if (!security.ok()) {
            return {};
        }
        const std::string full = std::string(kSessionPrefix) + name;
        // Cleared so that a stale ERROR_ALREADY_EXISTS from an earlier call cannot be mistaken for
        // this create's result.
        SetLastError(ERROR_SUCCESS);
        UniqueKernelHandle object(create(security.attributes(), full.c_str()));
        const bool alreadyThere = GetLastError() == ERROR_ALREADY_EXISTS;
        if (!object) {
            return {};
        }
        // Set even when the owner check below then refuses the object, so the caller still learns
        // that the name was taken.
        if (existed != nullptr) {
            *existed = alreadyThere;
        }
        // A new object got this user as owner through the descriptor; only an existing one, for
        // which the attributes are ignored, needs checking.
        if (alreadyThere && !security.OwnedByUser(object.get())) {
            return {};
        }
        return object;
    } catch (...) {
        return {};
    }
}

} // namespace

UniqueKernelHandle CreateUserEvent(const char* name) noexcept {
    return CreateUserObject(
        name, [](SECURITY_ATTRIBUTES* sa, const char* full) { return CreateEventA(sa, FALSE, FALSE, full); });
}

UniqueKernelHandle CreateUserSemaphore(const char* name, LONG initial, LONG maximum) noexcept {
    return CreateUserObject(name, [initial, maximum](SECURITY_ATTRIBUTES* sa, const char* full) {
        return CreateSemaphoreA(sa, initial, maximum, full);
    });
}

UniqueKernelHandle CreateUserMutex(const char* name) noexcept {
    return CreateUserObject(name,
                            [](SECURITY_ATTRIBUTES* sa, const char* full) { return CreateMutexA(sa, FALSE, full); });
}

UniqueKernelHandle CreateUserMutex(const char* name, bool* existed) noexcept {
    return CreateUserObject(
        name, [](SECURITY_ATTRIBUTES* sa, const char* full) { return CreateMutexA(sa, FALSE, full); },
        existed);
}

// Example: a second instance calling with the same name finds it taken and gets an empty handle
// with *existed true, even when the section belongs to this user.
UniqueKernelHandle CreateNewUserSection(const char* name, DWORD size, bool* existed) noexcept {
    bool taken = false;
    UniqueKernelHandle section = CreateUserObject(
        name,
        [size](SECURITY_ATTRIBUTES* sa, const char* full) {
            // The mapping is backed by the paging file; the high size word is 0, so `size` is the
            // whole length.
            return CreateFileMappingA(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, 0, size, full);
        },
        &taken);
    if (existed != nullptr) {
        *existed = taken;
    }
    if (taken) {
        // Someone else's section, or one still in use: its size and contents are not ours.
        section.reset();
    }
    return section;
}

UniqueKernelHandle OpenUserSection(const char* name, DWORD access) noexcept {
    try {
        // Only the SID is used here, but if building the descriptor fails the open is refused as
        // well.
        UserSecurity security;
        if (!security.ok()) {
            return {};
        }
        const std::string full = std::string(kSessionPrefix) + name;
        // READ_CONTROL is added to the caller's access so OwnedByUser can read the owner; the
        // returned handle keeps that right.
        UniqueKernelHandle section(OpenFileMappingA(access | READ_CONTROL, FALSE, full.c_str()));
        if (!section || !security.OwnedByUser(section.get())) {
            return {};
        }
        return section;
    } catch (...) {
        return {};
    }
}

} // namespace kvhook
