// The handle owner closes what it holds exactly once, on every path that ends its ownership.

#include <gtest/gtest.h>

#include <vector>

#include "framework/win/handle_win.h"

namespace {

// Records every close, so that a test sees how often and what was closed.
struct CountingTraits {
    using pointer = int;
    // Zero is the empty value here, so every handle the tests hand over is nonzero, and an owner
    // holding 0 converts to false.
    static constexpr int Invalid() noexcept { return 0; }
    static void Close(int handle) noexcept { closed.push_back(handle); }
    // One list is shared by all tests and cleared in SetUp, so each test sees only its own closes,
    // in the order they happened.
    static inline std::vector<int> closed;
};
using Owner = kv::UniqueHandle<CountingTraits>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { CountingTraits::closed.clear(); }
    static const std::vector<int>& Closed() { return CountingTraits::closed; }
};

TEST_F(UniqueHandleTest, ClosesOnceAtTheEndOfItsScope) {
    {
        Owner owner(7);
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), 7);
        EXPECT_TRUE(Closed().empty());
    }
    EXPECT_EQ(Closed(), std::vector<int>{7});
}

TEST_F(UniqueHandleTest, EmptyOwnerClosesNothing) {
    {
        Owner owner;
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(Closed().empty());
}

TEST_F(UniqueHandleTest, ReleaseGivesUpWithoutClosing) {
    {
        Owner owner(3);
        EXPECT_EQ(owner.release(), 3);
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(Closed().empty());
}

TEST_F(UniqueHandleTest, ResetClosesTheOldHandleOnceAndKeepsTheNew) {
    {
        Owner owner(1);
        owner.reset(2);
        EXPECT_EQ(Closed(), std::vector<int>{1});
        owner.reset(2); // the same handle again: nothing to close
        EXPECT_EQ(Closed(), std::vector<int>{1});
        // Reset with no argument closes 2 and leaves the owner empty.
        owner.reset();
        EXPECT_EQ(Closed(), (std::vector<int>{1, 2}));
        EXPECT_FALSE(owner);
    }
    // Leaving the scope adds nothing, because the owner was already empty.
    EXPECT_EQ(Closed(), (std::vector<int>{1, 2}));
}

TEST_F(UniqueHandleTest, MovesTransferOwnershipSoOnlyTheLastOwnerCloses) {
    {
        Owner first(5);
        Owner second(std::move(first));
        EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): the moved-from state is the point
        EXPECT_EQ(second.get(), 5);

        Owner third(9);
        third = std::move(second); // 9 is closed, 5 moves on
        EXPECT_EQ(Closed(), std::vector<int>{9});
        EXPECT_EQ(third.get(), 5);

        Owner& alias = third;
        third = std::move(alias); // moving onto itself keeps the handle
        EXPECT_EQ(third.get(), 5);
        // Still only 9: moving onto itself neither closes 5 nor empties the owner.
        EXPECT_EQ(Closed(), std::vector<int>{9});
    }
    // Only third closes 5 at the end; first and second were moved from and close nothing, so the
    // list is 9 then 5.
    EXPECT_EQ(Closed(), (std::vector<int>{9, 5}));
}

TEST_F(UniqueHandleTest, PutClosesTheHeldHandleBeforeItIsOverwritten) {
    Owner owner(4);
    *owner.put() = 6;
    // put() closed 4 before handing out the slot, so writing 6 through it loses nothing; 6 is
    // closed when the owner leaves the test.
    EXPECT_EQ(Closed(), std::vector<int>{4});
    EXPECT_EQ(owner.get(), 6);
}

TEST_F(UniqueHandleTest, SwapExchangesWithoutClosing) {
    Owner a(1);
    Owner b(2);
    a.swap(b);
    EXPECT_EQ(a.get(), 2);
    EXPECT_EQ(b.get(), 1);
    // Neither handle was closed; both are closed when a and b go out of scope.
    EXPECT_TRUE(Closed().empty());
}

TEST(UniqueHandleSystemTest, KernelHandleIsClosedByReset) {
    // A manual-reset event created unsignaled; CreateEventA returns null on failure, which the
    // owner reports as empty.
    kv::UniqueKernelHandle event(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const HANDLE raw = event.get();
    DWORD flags = 0;
    // GetHandleInformation succeeds only while the handle is open, so it shows whether reset
    // really closed it.
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
    event.reset();
    EXPECT_FALSE(::GetHandleInformation(raw, &flags));
}

TEST(UniqueHandleSystemTest, FileHandleTakesInvalidHandleValueAsNone) {
    // CreateFileA reports failure with INVALID_HANDLE_VALUE rather than null, and the file owner
    // has to take that value as holding nothing.
    kv::UniqueFileHandle missing(::CreateFileA("C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}

TEST(UniqueHandleSystemTest, RegistryKeyOpenedThroughPut) {
    kv::UniqueHkey key;
    // put() gives RegOpenKeyExA the slot that receives the opened key.
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_TRUE(key);
    DWORD subkeys = 0;
    EXPECT_EQ(::RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

TEST(UniqueHandleSystemTest, WindowIsDestroyedWithItsOwner) {
    HWND raw = nullptr;
    {
        // STATIC is a class the system registers, so no registration is needed for this window.
        kv::UniqueHwnd window(::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                                ::GetModuleHandleA(nullptr), nullptr));
        ASSERT_TRUE(window);
        raw = window.get();
        EXPECT_TRUE(::IsWindow(raw));
    }
    // The owner's end destroyed the window, so the raw value no longer names one.
    EXPECT_FALSE(::IsWindow(raw));
}

} // namespace
