// Scoped helpers give back what they took at the end of their scope.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/win/handle_win.h"
#include "framework/win/scoped_win.h"
#include "time_to_misbehave.h"

namespace {

TEST(SelectedObjectTest, SelectsTheObjectAndRestoresThePreviousOne) {
    kv::UniqueHdc dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    kv::UniqueHpen pen(::CreatePen(PS_SOLID, 3, RGB(200, 0, 0)));
    ASSERT_TRUE(pen);
    const HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_PEN);
    {
        kv::SelectedObject selected(dc.get(), pen.get());
        EXPECT_TRUE(selected.ok());
        EXPECT_EQ(selected.previous(), original);
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), pen.get());
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), original);
}

TEST(LockedGlobalTest, LocksForTheScopeOnly) {
    kv::UniqueHglobal memory(::GlobalAlloc(GMEM_MOVEABLE, 16));
    ASSERT_TRUE(memory);
    {
        kv::LockedGlobal locked(memory.get());
        ASSERT_TRUE(locked);
        EXPECT_GE(locked.size(), 16u);
        EXPECT_EQ(::GlobalFlags(memory.get()) & GMEM_LOCKCOUNT, 1u);
        static_cast<char*>(locked.data())[0] = 'k';
    }
    EXPECT_EQ(::GlobalFlags(memory.get()) & GMEM_LOCKCOUNT, 0u);
    kv::LockedGlobal again(memory.get());
    EXPECT_EQ(static_cast<char*>(again.data())[0], 'k');
}

TEST(LockedGlobalTest, NullBlockIsNotLocked) {
    kv::LockedGlobal locked(nullptr);
    EXPECT_FALSE(locked);
    EXPECT_EQ(locked.size(), 0u);
}

HWND MakeOwnerWindow() {
    return ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleA(nullptr), nullptr);
}

// Waits until `flag` is set, up to `timeoutMs`.
bool WaitForFlag(const std::atomic<bool>& flag, DWORD timeoutMs = 5000) {
    const DWORD start = ::GetTickCount();
    while (!flag) {
        if (::GetTickCount() - start >= timeoutMs) {
            return false;
        }
        ::Sleep(1);
    }
    return true;
}

// Another window holds the clipboard for a while: one attempt fails, retrying outlasts the holder,
// and the session closes the clipboard again at its end.
TEST(ClipboardSessionTest, RetriesWhileAnotherWindowHoldsTheClipboard) {
    kv::UniqueHwnd owner(MakeOwnerWindow());
    ASSERT_TRUE(owner);
    std::atomic<bool> held{false};
    std::atomic<bool> triedOnce{false};
    std::thread holder([&] {
        kv::UniqueHwnd other(MakeOwnerWindow());
        const bool opened = ::OpenClipboard(other.get()) != FALSE;
        held = true;
        if (opened) {
            // Past the single attempt, and a while longer: the patient session must not give up meanwhile.
            WaitForFlag(triedOnce);
            kv_test::GiveTimeToMisbehave(300);
            ::CloseClipboard();
        }
    });
    EXPECT_TRUE(WaitForFlag(held));
    {
        kv::ClipboardSession once(owner.get(), 1, 0);
        EXPECT_FALSE(once.IsOpen());
    }
    triedOnce = true;
    {
        kv::ClipboardSession patient(owner.get(), 100, 20);
        EXPECT_TRUE(patient.IsOpen());
    }
    holder.join();

    std::atomic<bool> openedByOther{false};
    std::thread other([&] {
        kv::UniqueHwnd window(MakeOwnerWindow());
        if (::OpenClipboard(window.get())) {
            openedByOther = true;
            ::CloseClipboard();
        }
    });
    other.join();
    EXPECT_TRUE(openedByOther) << "the session left the clipboard open";
}

} // namespace
