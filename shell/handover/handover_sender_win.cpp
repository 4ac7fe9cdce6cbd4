#include "handover_sender_win.h"

#include <cstring>
#include <optional>
#include <vector>

#include "hooklib/user_objects_win.h"
#include "shell/app_messages.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"

namespace kv {

namespace {

constexpr DWORD kBusyRetryStepMs = 20;

// Holds a mutex acquired within the wait (an abandoned one counts as acquired); releases it.
class MutexTurn {
public:
    MutexTurn(HANDLE mutex, DWORD waitMs) noexcept {
        if (mutex == nullptr) {
            return;
        }
        const DWORD waited = WaitForSingleObject(mutex, waitMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            mutex_ = mutex;
        }
    }
    ~MutexTurn() {
        if (mutex_ != nullptr) {
            ReleaseMutex(mutex_);
        }
    }
    MutexTurn(const MutexTurn&) = delete;
    MutexTurn& operator=(const MutexTurn&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

bool StoreForNextStart(const std::vector<uint8_t>& block) noexcept {
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, kProductKeyPath, KEY_SET_VALUE);
    return key && key.WriteBinary(kPendingRequestValue, block);
}

// A section made for this send; an existing one (another sender's, or anyone's) is waited out.
UniqueKernelHandle CreateSection(DWORD size) noexcept {
    for (DWORD waited = 0;; waited += kBusyRetryStepMs) {
        bool existed = false;
        UniqueKernelHandle section = kvhook::CreateNewUserSection(kHandoverSectionName, size, &existed);
        if (section || !existed || waited >= kHandoverBusyRetryMs) {
            return section;
        }
        Sleep(kBusyRetryStepMs);
    }
}

bool SendThroughSection(HWND relay, const std::vector<uint8_t>& block) noexcept {
    const auto size = static_cast<DWORD>(block.size());
    const UniqueKernelHandle section = CreateSection(size);
    if (!section) {
        return false;
    }
    {
        const UniqueMappedView view(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, size));
        if (!view) {
            return false;
        }
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(view.get(), &info, sizeof info) != sizeof info || info.RegionSize < size) {
            return false;
        }
        std::memcpy(view.get(), block.data(), block.size());
    }
    // The receiver copies the block while it handles the message; the section lives until the reply.
    DWORD_PTR reply = 0;
    return SendMessageTimeoutA(relay, kMsgHandover, 0, 0, SMTO_ABORTIFHUNG, kHandoverReplyWaitMs, &reply) !=
           0;
}

} // namespace

bool SendHandoverRequest(const HandoverRequest& request) noexcept {
    std::optional<std::vector<uint8_t>> block;
    try {
        block = BuildHandoverBlock(request);
    } catch (...) {
        return false;
    }
    if (!block) {
        return false;
    }
    // Senders take turns; without the mutex (it could not be made or stayed held) the section's
    // create-new rule alone keeps blocks whole.
    const UniqueKernelHandle mutex = kvhook::CreateUserMutex(kHandoverSenderMutexName);
    const MutexTurn turn(mutex.get(), kHandoverTurnWaitMs);
    const HWND relay = FindWindowA(kRelayWindowClass, nullptr);
    if (relay == nullptr) {
        return StoreForNextStart(*block);
    }
    return SendThroughSection(relay, *block);
}

} // namespace kv
