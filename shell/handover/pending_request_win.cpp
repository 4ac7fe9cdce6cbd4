/*
 * Holds the running instance's one pending handover request and fills it from three sources: a
 * memory block sent by the main window's own thread, the shared section written by another
 * process, or the registry value stored by a start while no instance ran. Receive reads the memory
 * block only when its handle equals the thread-local t_ownBlock, which SendHandoverFromOwnThread
 * sets just around its SendMessageA; any other handle falls through to the section. Every source
 * is copied or locked, then parsed into a HandoverRequest, and no exception leaves these
 * functions. Take hands the request out and leaves nothing pending.
 */
#include "pending_request_win.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "hooklib/user_objects_win.h"
#include "shell/app_messages.h"
#include "shell/handover/handover_sender_win.h"
#include "shell/handover/received_block.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"

namespace kv {

namespace {

// The block SendHandoverFromOwnThread is sending from this thread. A handle in wParam is only ever
// this one: a value posted by anyone, or sent from elsewhere, means nothing in this process.
thread_local HGLOBAL t_ownBlock = nullptr;

// Unlocks a global memory block on every path.
class GlobalLockHold {
public:
    // GlobalLock can fail; data_ then stays null, the destructor skips the unlock, and callers
    // must check data() before reading.
    explicit GlobalLockHold(HGLOBAL block) noexcept : block_(block), data_(GlobalLock(block)) {}
    ~GlobalLockHold() {
        if (data_ != nullptr) {
            GlobalUnlock(block_);
        }
    }
    GlobalLockHold(const GlobalLockHold&) = delete;
    GlobalLockHold& operator=(const GlobalLockHold&) = delete;
    const uint8_t* data() const noexcept { return static_cast<const uint8_t*>(data_); }

private:
    HGLOBAL block_;
    void* data_;
};

std::optional<HandoverRequest> ReadMemoryBlock(HGLOBAL block) {
    // The block may be larger than the body it carries; ParseHandoverMemoryBlock stops after the
    // third NUL, so the extra bytes do no harm.
    const SIZE_T size = GlobalSize(block);
    const GlobalLockHold hold(block);
    if (hold.data() == nullptr || size == 0) {
        return std::nullopt;
    }
    return ParseHandoverMemoryBlock(std::span<const uint8_t>(hold.data(), size));
}

// The block in the shared section, copied out first so that a writer cannot change it while it is
// read. The length must fit in the mapped view and under the cap.
std::optional<HandoverRequest> ReadSection() {
    const UniqueKernelHandle section = kvhook::OpenUserSection(kHandoverSectionName, FILE_MAP_READ);
    if (!section) {
        return std::nullopt;
    }
    const UniqueMappedView view(MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        return std::nullopt;
    }
    MEMORY_BASIC_INFORMATION info{};
    // The region must start exactly at the view so that RegionSize counts the readable bytes from
    // the view's first byte.
    if (VirtualQuery(view.get(), &info, sizeof info) != sizeof info || info.BaseAddress != view.get()) {
        return std::nullopt;
    }
    // The copy stops at the cap even when the section is larger, and it is shorter when the
    // section is smaller; the parser then checks that the stated length fits in what was copied.
    const size_t size = std::min<size_t>(info.RegionSize, kHandoverLengthSize + kHandoverBodyCap);
    std::vector<uint8_t> copy(size);
    std::memcpy(copy.data(), view.get(), size);
    return ParseHandoverBlock(copy, HandoverFit::kWithin);
}

} // namespace

bool PendingRequest::Receive(WPARAM wParam, bool sentFromOwnThread) noexcept {
    // The old request is dropped first, so a failed read leaves nothing pending rather than the
    // previous request.
    m_request.reset();
    try {
        const auto block = reinterpret_cast<HGLOBAL>(wParam);
        // A posted message also passes sentFromOwnThread, but its wParam can equal t_ownBlock only
        // while this thread is inside SendHandoverFromOwnThread.
        if (block != nullptr && sentFromOwnThread && block == t_ownBlock) {
            m_request = ReadMemoryBlock(block);
        } else {
            m_request = ReadSection();
        }
    } catch (...) {
        m_request.reset();
    }
    return IsPending();
}

bool PendingRequest::TakeOverStored() noexcept {
    try {
        RegistryKey key =
            RegistryKey::Open(HKEY_CURRENT_USER, kProductKeyPath, KEY_QUERY_VALUE | KEY_SET_VALUE);
        if (!key || !key.HasValue(kPendingRequestValue)) {
            return false;
        }
        const std::optional<std::vector<uint8_t>> bytes =
            key.ReadBinary(kPendingRequestValue, kHandoverLengthSize + kHandoverBodyCap);
        // The value is deleted before it is parsed, so a malformed or oversized value is not read
        // again at every start.
        key.DeleteValue(kPendingRequestValue);
        if (!bytes) {
            return false;
        }
        std::optional<HandoverRequest> stored = ParseHandoverBlock(*bytes, HandoverFit::kExact);
        if (!stored) {
            return false;
        }
        m_request = std::move(stored);
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<HandoverRequest> PendingRequest::Take() noexcept {
    std::optional<HandoverRequest> taken = std::move(m_request);
    m_request.reset();
    return taken;
}

bool HandoverSentFromOwnThread() noexcept {
    // InSendMessageEx returns zero for a message sent by the same thread or posted; any of these
    // three flags means another thread or process sent it.
    return (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) == 0;
}

bool SendHandoverFromOwnThread(HWND mainWindow, const HandoverRequest& request) noexcept {
    std::optional<std::vector<uint8_t>> block;
    try {
        block = BuildHandoverBlock(request);
    } catch (...) {
        return false;
    }
    // t_ownBlock is thread-local, so the memory-block path works only when the window procedure
    // runs on this same thread.
    if (!block || GetWindowThreadProcessId(mainWindow, nullptr) != GetCurrentThreadId()) {
        return false;
    }
    // The length field is left out; the receiver finds where the body ends by counting its NULs.
    const std::span<const uint8_t> body = std::span<const uint8_t>(*block).subspan(kHandoverLengthSize);
    const UniqueHglobal memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, body.size()));
    if (!memory) {
        return false;
    }
    {
        void* data = GlobalLock(memory.get());
        if (data == nullptr) {
            return false;
        }
        std::memcpy(data, body.data(), body.size());
        GlobalUnlock(memory.get());
    }
    // The outer value is restored afterwards, so a nested send made while this message is handled
    // does not clear the outer block's handle.
    HGLOBAL const previous = t_ownBlock;
    t_ownBlock = memory.get();
    const LRESULT taken = SendMessageA(mainWindow, kMsgHandover, reinterpret_cast<WPARAM>(memory.get()), 0);
    t_ownBlock = previous;
    // UniqueHglobal frees the memory on return; this is safe because the receiver parsed its own
    // copy during SendMessageA.
    return taken != 0;
}

} // namespace kv
