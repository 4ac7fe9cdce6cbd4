// Handing requests from one instance to another on the real system: through the relay window and
// the shared section, through the registry value when no instance runs, and from the main window's
// own thread in a memory block. Blocks from outside are refused when they are malformed, foreign or
// come as a handle from another thread; concurrent senders never tear a block.

#include "shell/handover/handover_sender_win.h"
#include "shell/handover/pending_request_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hooklib/user_objects_win.h"
#include "shell/app_messages.h"
#include "shell/settings/registry_win.h"
#include "shell/settings/settings.h"
#include "shell/startup/command_line.h"
#include "time_to_misbehave.h"

namespace kv_test {
namespace {

using kv::HandoverRequest;
using kv::UniqueKernelHandle;

// Private to this test, above the range the handover uses.
constexpr UINT kMsgSendOwnBlock = WM_APP + 200; // lParam: the request to send from the relay's thread

// A relay window of the running instance's class on a thread of its own. Each WM_APP+104 goes
// through a PendingRequest; what it held afterwards is recorded.
class RelayThread {
public:
    // Waits up to ten seconds for Run to signal, which it does whether or not the window was
    // created, so hwnd_ is settled once the constructor returns.
    explicit RelayThread(DWORD handlingDelayMs = 0) : delayMs_(handlingDelayMs) {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_, 10000);
        CloseHandle(ready_);
    }
    // WM_CLOSE destroys the window, WM_DESTROY posts the quit, and the loop in Run ends before the
    // join. With no window, Run has already returned.
    ~RelayThread() {
        if (hwnd_ != nullptr) {
            PostMessageA(hwnd_, WM_CLOSE, 0, 0);
        }
        thread_.join();
    }
    RelayThread(const RelayThread&) = delete;
    RelayThread& operator=(const RelayThread&) = delete;

    HWND Window() const noexcept { return hwnd_; }

    // True once at least count messages were recorded, false when the timeout passes first.
    bool WaitForReceives(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }
    // Returns a copy taken under the lock, so callers can read it while the relay keeps receiving.
    std::vector<std::optional<HandoverRequest>> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Has the relay's own thread send the request to its window in a memory block, from a posted
    // message as a SmartAdd macro does from the timer; false when the window did not take it.
    bool SendFromOwnThread(const HandoverRequest& request) {
        // Reset before posting so the wait below sees only this send's result. The request goes by
        // address and is read on the relay's thread while this thread waits.
        ownSendResult_ = -1;
        if (!PostMessageA(hwnd_, kMsgSendOwnBlock, 0, reinterpret_cast<LPARAM>(&request))) {
            return false;
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return ownSendResult_ >= 0; });
        return ownSendResult_ == 1;
    }

private:
    // RegisterClassA fails for a second relay because the class exists already; the existing class
    // has the same procedure, so the failure is ignored.
    void Run() noexcept {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RelayThread::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kv::kRelayWindowClass;
        RegisterClassA(&wc); // a class left from an earlier relay is the same
        hwnd_ = CreateWindowExA(0, kv::kRelayWindowClass, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), this);
        SetEvent(ready_);
        if (hwnd_ == nullptr) {
            return;
        }
        MSG msg;
        // GetMessageA returns 0 on WM_QUIT and -1 on error; either ends the loop.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageA(&msg);
        }
    }

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        // The creation parameter is this relay; storing it here makes it available for every later
        // message of the window.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<RelayThread*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        try {
            switch (message) {
            case kv::kMsgHandover: {
                // Queried first, before the delay and before Receive, which is handed the answer.
                const bool own = kv::HandoverSentFromOwnThread();
                // A slow receiver gives concurrent senders the chance to run into each other.
                GiveTimeToMisbehave(self->delayMs_);
                // Receive reports whether a request is pending; Take then empties it, and even an
                // empty result is recorded, so refused blocks still count toward WaitForReceives.
                const bool pending = self->pending_.Receive(wParam, own);
                std::optional<HandoverRequest> taken = self->pending_.Take();
                {
                    std::lock_guard lock(self->mutex_);
                    self->received_.push_back(std::move(taken));
                }
                self->changed_.notify_all();
                // This return value is what the sender's SendMessageA sees: 1 for a request taken,
                // 0 for nothing.
                return pending ? 1 : 0;
            }
            case kMsgSendOwnBlock: {
                // The helper sends to this same window from its own thread, so the handover case
                // runs nested inside this one.
                const bool taken =
                    kv::SendHandoverFromOwnThread(hwnd, *reinterpret_cast<const HandoverRequest*>(lParam));
                {
                    std::lock_guard lock(self->mutex_);
                    self->ownSendResult_ = taken ? 1 : 0;
                }
                self->changed_.notify_all();
                return 0;
            }
            case WM_CLOSE:
                DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                break;
            }
        } catch (...) {
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    DWORD delayMs_;
    HANDLE ready_ = nullptr;
    HWND hwnd_ = nullptr;
    std::thread thread_;
    kv::PendingRequest pending_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<HandoverRequest>> received_;
    int ownSendResult_ = -1; // -1 while the own thread's send has not returned
};

// On failure the test is marked failed and an empty vector is returned.
std::vector<uint8_t> Block(const HandoverRequest& request) {
    std::optional<std::vector<uint8_t>> block = kv::BuildHandoverBlock(request);
    EXPECT_TRUE(block);
    return block.value_or(std::vector<uint8_t>{});
}

// Writes the length field little-endian, whatever the rest holds: LengthThen(9, five bytes) gives
// nine bytes whose field claims a nine-byte body that is five long.
std::vector<uint8_t> LengthThen(uint32_t length, const std::string& rest) {
    std::vector<uint8_t> bytes(4 + rest.size());
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    std::copy(rest.begin(), rest.end(), bytes.begin() + 4);
    return bytes;
}

// A section of the handover's name holding `bytes` at its front, made by the test.
UniqueKernelHandle SectionHolding(const std::vector<uint8_t>& bytes, DWORD size) {
    UniqueKernelHandle section = kvhook::CreateNewUserSection(kv::kHandoverSectionName, size);
    EXPECT_TRUE(section);
    if (!section) {
        return section;
    }
    const kv::UniqueMappedView view(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, size));
    EXPECT_TRUE(view);
    if (view) {
        std::memcpy(view.get(), bytes.data(), std::min<size_t>(bytes.size(), size));
    }
    return section;
}

// Returns an empty vector when the section cannot be mapped.
std::vector<uint8_t> SectionBytes(HANDLE section, size_t size) {
    const kv::UniqueMappedView view(MapViewOfFile(section, FILE_MAP_READ, 0, 0, size));
    if (!view) {
        return {};
    }
    const auto* data = static_cast<const uint8_t*>(view.get());
    return std::vector<uint8_t>(data, data + size);
}

class HandoverWinTest : public ::testing::Test {
protected:
    // A relay window left over would receive this test's requests; the stored value is deleted so
    // each test starts without one.
    void SetUp() override {
        ASSERT_EQ(FindWindowA(kv::kRelayWindowClass, nullptr), nullptr)
            << "a relay window left by another test";
        DeleteStoredValue();
    }
    void TearDown() override { DeleteStoredValue(); }

    static kv::RegistryKey ProductKey() {
        return kv::RegistryKey::Create(HKEY_CURRENT_USER, kv::kProductKeyPath);
    }
    static void DeleteStoredValue() { ProductKey().DeleteValue(kv::kPendingRequestValue); }
    static std::optional<std::vector<uint8_t>> StoredValue() {
        // Reads at most 1 MiB; nullopt means no value.
        return ProductKey().ReadBinary(kv::kPendingRequestValue, 1 << 20);
    }
};

TEST_F(HandoverWinTest, ARequestSentToTheRelayWindowIsPendingThere) {
    RelayThread relay;
    ASSERT_NE(relay.Window(), nullptr);
    const HandoverRequest request{kv::kHandoverExport, "Folder\\Macro", "C:\\Out\\macros.kvm", ""};

    // True here means the running relay received the request.
    EXPECT_TRUE(kv::SendHandoverRequest(request));

    ASSERT_TRUE(relay.WaitForReceives(1, std::chrono::seconds(5)));
    EXPECT_EQ(relay.Received(), (std::vector<std::optional<HandoverRequest>>{request}));
    EXPECT_EQ(StoredValue(), std::nullopt) << "a running instance gets it; nothing is stored";
    // The sender's section is gone once the send returned.
    EXPECT_FALSE(kvhook::OpenUserSection(kv::kHandoverSectionName, FILE_MAP_READ));
}

// Each quoted argument must stay one field; note that the import's file lands in first and its "o"
// in second.
TEST_F(HandoverWinTest, QuotedPathsWithBlanksArriveWhole) {
    const kv::CommandLineOptions options =
        kv::ParseCommandLineArguments("-import o \"C:\\My Documents\\new macros.kvm\" -export \"Folder\\My "
                                      "Macro\" \"C:\\Out Dir\\a b.kvm\"");
    ASSERT_EQ(options.requests.size(), 2u);
    RelayThread relay;
    for (const HandoverRequest& request : options.requests) {
        EXPECT_TRUE(kv::SendHandoverRequest(request));
    }
    ASSERT_TRUE(relay.WaitForReceives(2, std::chrono::seconds(5)));
    const auto received = relay.Received();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_TRUE(received[0] && received[1]);
    EXPECT_EQ(received[0]->first, "C:\\My Documents\\new macros.kvm");
    EXPECT_EQ(received[0]->second, "o");
    EXPECT_EQ(received[1]->first, "Folder\\My Macro");
    EXPECT_EQ(received[1]->second, "C:\\Out Dir\\a b.kvm");
}

TEST_F(HandoverWinTest, WithoutARunningInstanceTheRequestIsStoredAndTakenOverOnce) {
    const HandoverRequest request{kv::kHandoverRunMacro, "Folder\\Macro", "", ""};
    // With no relay window both sends are stored and reported successful; the later one replaces
    // the first.
    ASSERT_TRUE(kv::SendHandoverRequest({kv::kHandoverBackup, "older.kvbackup", "", ""}));
    ASSERT_TRUE(kv::SendHandoverRequest(request)) << "a later request overwrites the stored one";
    EXPECT_EQ(StoredValue(), Block(request));

    kv::PendingRequest pending;
    ASSERT_TRUE(pending.TakeOverStored());
    EXPECT_TRUE(pending.IsPending());
    EXPECT_EQ(pending.Take(), request);
    EXPECT_FALSE(pending.IsPending());
    EXPECT_EQ(StoredValue(), std::nullopt) << "the value is deleted when it is taken over";
    // The value is gone after the first take-over, so a second attempt finds nothing.
    EXPECT_FALSE(pending.TakeOverStored());
    EXPECT_FALSE(pending.IsPending());
}

TEST_F(HandoverWinTest, AMalformedStoredValueIsDeletedAndIgnored) {
    struct Case {
        const char* what;
        std::vector<uint8_t> value;
    };
    // A valid block with one extra byte after it.
    std::vector<uint8_t> trailing = Block({kv::kHandoverBackup, "b", "", ""});
    trailing.push_back('x');
    // Resized to 4 + cap + 1 - 3 bytes and given three zero bytes, the body is cap + 1 long, just
    // what its field claims; only the cap is exceeded.
    std::vector<uint8_t> overCap = LengthThen(kv::kHandoverBodyCap + 1, std::string(1, '\xFC'));
    overCap.resize(4 + kv::kHandoverBodyCap + 1 - 3, 'a');
    overCap.insert(overCap.end(), {0, 0, 0});
    // For example, the first case claims a nine-byte body and carries five, the second claims four
    // and carries five.
    const Case cases[] = {
        {"length field above the value", LengthThen(9, std::string("\xFC"
                                                                   "b\0\0\0",
                                                                   5))},
        {"length field below the value", LengthThen(4, std::string("\xFC"
                                                                   "b\0\0\0",
                                                                   5))},
        {"bytes after the block", trailing},
        {"strings without NUL", LengthThen(5, "\xFC"
                                              "abcd")},
        {"huge length field", LengthThen(0xFFFFFFF0u, std::string("\xFC\0\0\0", 4))},
        {"shorter than a length field", {1, 0}},
        {"body over the cap", overCap},
    };
    // Each case replaces the stored value; a refused value must also be deleted.
    for (const Case& c : cases) {
        ASSERT_TRUE(ProductKey().WriteBinary(kv::kPendingRequestValue, c.value)) << c.what;
        kv::PendingRequest pending;
        EXPECT_FALSE(pending.TakeOverStored()) << c.what;
        EXPECT_FALSE(pending.IsPending()) << c.what;
        EXPECT_EQ(StoredValue(), std::nullopt) << c.what;
    }
}

TEST_F(HandoverWinTest, MalformedSectionsAreIgnored) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DWORD size;
    };
    // Nine bytes in all, the body the well-formed block at the end uses.
    const std::string valid("\xFA"
                            "Macro\0\0\0",
                            9);
    const Case cases[] = {
        // One page is mapped; the length claims more.
        {"length past the end of the view", LengthThen(5000, valid), 4096},
        {"strings without NUL up to the view's end", LengthThen(4092, std::string(4092, 'a')), 4096},
        {"huge length", LengthThen(0xFFFFFFFFu, valid), 4096},
        {"length over the cap inside a large section", LengthThen(kv::kHandoverBodyCap + 1, valid),
         128 * 1024},
        {"length cuts the third string", LengthThen(7, valid), 64},
        {"length below the smallest body", LengthThen(3, valid), 64},
    };
    // With wParam 0 and not from the own thread, Receive reads the named section, which the handle
    // here keeps alive for the duration of the case.
    for (const Case& c : cases) {
        const UniqueKernelHandle section = SectionHolding(c.bytes, c.size);
        kv::PendingRequest pending;
        EXPECT_FALSE(pending.Receive(0, false)) << c.what;
        EXPECT_FALSE(pending.IsPending()) << c.what;
    }
    // The same way, a well-formed block is taken.
    const UniqueKernelHandle section =
        SectionHolding(LengthThen(static_cast<uint32_t>(valid.size()), valid), 64);
    kv::PendingRequest pending;
    EXPECT_TRUE(pending.Receive(0, false));
    EXPECT_EQ(pending.Take(), (HandoverRequest{kv::kHandoverRunMacro, "Macro", "", ""}));
}

TEST_F(HandoverWinTest, ASectionOfAnotherOwnerIsNeitherReadNorWritten) {
    BYTE systemSid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof systemSid;
    // The section is given LocalSystem as owner and a null DACL, so it opens for anyone but
    // belongs to another owner.
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &sidSize));
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&sd, systemSid, FALSE);
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE); // anyone may open it
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    const std::vector<uint8_t> planted = Block({kv::kHandoverImport, "C:\\planted.kvm", "o", ""});
    const UniqueKernelHandle foreign(
        CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096,
                           (std::string("Local\\") + kv::kHandoverSectionName).c_str()));
    if (!foreign) {
        // Skipped rather than failed when the system will not create such an object.
        GTEST_SKIP() << "the system refuses an object with another owner (error " << GetLastError() << ")";
    }
    {
        const kv::UniqueMappedView view(MapViewOfFile(foreign.get(), FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_TRUE(view);
        std::memcpy(view.get(), planted.data(), planted.size());
    }

    kv::PendingRequest pending;
    EXPECT_FALSE(pending.Receive(0, false)) << "a planted section is not read";

    // A sender meets the name taken: it waits, gives up and never writes into that section.
    RelayThread relay;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(kv::SendHandoverRequest({kv::kHandoverBackup, "C:\\mine.kvbackup", "", ""}));
    // The sender must have waited at least half its busy-retry bound before giving up.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kv::kHandoverBusyRetryMs / 2));
    EXPECT_TRUE(relay.Received().empty());
    std::vector<uint8_t> after = SectionBytes(foreign.get(), planted.size());
    // The planted bytes read back unchanged, so the sender wrote nothing into them.
    EXPECT_EQ(after, planted);
}

TEST_F(HandoverWinTest, ASenderWaitsForABusySectionAndGivesUpAfterItsBound) {
    RelayThread relay;
    const HandoverRequest request{kv::kHandoverRunMacro, "Waited", "", ""};
    const std::vector<uint8_t> other = Block({kv::kHandoverImport, "other.kvm", "a", ""});
    {
        // Another sender's section still exists for a while: the send goes through once it is gone.
        UniqueKernelHandle busy = SectionHolding(other, 64);
        std::atomic<bool> sent{false};
        std::thread sender([&] { sent = kv::SendHandoverRequest(request); });
        // 300 ms for the sender to misbehave; the section's bytes must be the same afterwards.
        GiveTimeToMisbehave(300); // the sender must wait meanwhile, not write into the section
        EXPECT_EQ(SectionBytes(busy.get(), other.size()), other) << "nothing was written into it";
        busy.reset();
        sender.join();
        EXPECT_TRUE(sent);
        ASSERT_TRUE(relay.WaitForReceives(1, std::chrono::seconds(5)));
        EXPECT_EQ(relay.Received(), (std::vector<std::optional<HandoverRequest>>{request}));
    }
    {
        // A section that stays past the bound: the request is reported dropped, nothing is sent.
        const UniqueKernelHandle busy = SectionHolding(other, 64);
        // This section outlives the call, so the send gives up and returns false; the relay still
        // holds only the first request.
        EXPECT_FALSE(kv::SendHandoverRequest(request));
        EXPECT_EQ(SectionBytes(busy.get(), other.size()), other);
        EXPECT_EQ(relay.Received().size(), 1u);
    }
}

TEST_F(HandoverWinTest, AMemoryHandleIsTakenOnlyFromTheWindowsOwnThread) {
    RelayThread relay;
    const HandoverRequest request{1, "Texts", "", "selected text"};

    // From the window's own thread, through the sending helper: taken.
    EXPECT_TRUE(relay.SendFromOwnThread(request));
    ASSERT_TRUE(relay.WaitForReceives(1, std::chrono::seconds(5)));
    EXPECT_EQ(relay.Received().back(), request);

    // A real block of this process, sent from another thread: ignored (the section is read, and
    // there is none).
    const std::vector<uint8_t> block = Block(request);
    // The memory holds the block without its 4-byte length field.
    const kv::UniqueHglobal memory(GlobalAlloc(GMEM_MOVEABLE, block.size() - 4));
    ASSERT_TRUE(memory);
    std::memcpy(GlobalLock(memory.get()), block.data() + 4, block.size() - 4);
    GlobalUnlock(memory.get());
    // Sent from the test's thread while no section exists, so nothing is taken and 0 comes back.
    EXPECT_EQ(SendMessageA(relay.Window(), kv::kMsgHandover, reinterpret_cast<WPARAM>(memory.get()), 0), 0);
    // The same block posted: it looks like the own thread's, but the helper did not send it.
    ASSERT_TRUE(PostMessageA(relay.Window(), kv::kMsgHandover, reinterpret_cast<WPARAM>(memory.get()), 0));
    // A value that is no handle at all.
    EXPECT_EQ(SendMessageA(relay.Window(), kv::kMsgHandover, 0x12345678, 0), 0);
    // One taken request and three refused ones make four records.
    ASSERT_TRUE(relay.WaitForReceives(4, std::chrono::seconds(5)));
    const auto received = relay.Received();
    // The three records after the first must all be empty.
    EXPECT_EQ(std::count(received.begin() + 1, received.end(), std::nullopt), 3);

    // With a section present, a handle from another thread is ignored in favour of the section.
    const HandoverRequest fromSection{kv::kHandoverBackup, "sectioned.kvbackup", "", ""};
    const UniqueKernelHandle section = SectionHolding(Block(fromSection), 64);
    // With a section present the handle is passed over: 1 comes back and the section's request is
    // recorded.
    EXPECT_EQ(SendMessageA(relay.Window(), kv::kMsgHandover, reinterpret_cast<WPARAM>(memory.get()), 0), 1);
    EXPECT_EQ(relay.Received().back(), fromSection);
}

TEST_F(HandoverWinTest, ConcurrentSendersAreDeliveredWholeOrReportedDropped) {
    constexpr int kSenders = 3;
    constexpr int kEach = 5;
    // Each receive takes at least 15 ms, so sends from the three threads overlap.
    RelayThread relay(15); // a slow receiver makes the senders overlap
    std::vector<HandoverRequest> sent;
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kEach; ++i) {
            // Every request differs: sender s's first string is 3000 + 100*s copies of one letter
            // plus the index, e.g. 3200 'C's then "4" for s = 2, i = 4.
            sent.push_back({kv::kHandoverImport,
                            std::string(3000 + 100 * s, static_cast<char>('A' + s)) + std::to_string(i),
                            std::string(1, static_cast<char>('a' + i)), std::string(s + 1, 'x')});
        }
    }
    std::atomic<int> delivered{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                if (kv::SendHandoverRequest(sent[static_cast<size_t>(s * kEach + i)])) {
                    ++delivered;
                }
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    const auto received = relay.Received();
    // Each successful send was recorded once, and every failed one not at all.
    EXPECT_EQ(static_cast<int>(received.size()), delivered.load());
    EXPECT_EQ(delivered.load(), kSenders * kEach) << "senders take turns, none gives up";
    std::vector<HandoverRequest> seen;
    for (const auto& request : received) {
        // Each record must be a whole, readable block that some sender wrote, and none may appear
        // twice.
        ASSERT_TRUE(request) << "a torn or unreadable block";
        EXPECT_NE(std::find(sent.begin(), sent.end(), *request), sent.end())
            << "not a block any sender wrote";
        EXPECT_EQ(std::find(seen.begin(), seen.end(), *request), seen.end()) << "delivered twice";
        seen.push_back(*request);
    }
}

} // namespace
} // namespace kv_test
