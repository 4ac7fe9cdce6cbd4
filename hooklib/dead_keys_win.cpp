#include "dead_keys_win.h"

#include "dead_key_table.h"
#include "hook_handles_win.h"
#include "kvhook.h"
#include "user_objects_win.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace kvhook {

namespace {

constexpr DWORD kSemaphoreWaitMs = 2000;

HKL LayoutFromId(std::uint32_t layout) noexcept {
    return reinterpret_cast<HKL>(static_cast<std::intptr_t>(static_cast<std::int32_t>(layout)));
}

class SystemProbe final : public DeadKeyProbe {
public:
    std::uint32_t ScanCode(std::uint32_t layout, std::uint32_t vk) override {
        return MapVirtualKeyExA(vk, MAPVK_VK_TO_VSC, LayoutFromId(layout));
    }
    bool TranslateIsDead(std::uint32_t layout, std::uint32_t vk, std::uint32_t scan,
                         std::uint32_t combo) override {
        BYTE state[256] = {};
        if ((combo & kDeadComboControl) != 0) {
            state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
        }
        if ((combo & kDeadComboAlt) != 0) {
            state[VK_MENU] = state[VK_LMENU] = 0x80;
        }
        if ((combo & kDeadComboShift) != 0) {
            state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
        }
        WORD out = 0;
        return ToAsciiEx(vk, scan, state, &out, 0, LayoutFromId(layout)) < 0;
    }
};

} // namespace

bool FillDeadKeyTables() noexcept {
    try {
        const UniqueKernelHandle semaphore = CreateUserSemaphore(kDeadKeySemaphoreName, 1, 1);
        const SemaphoreHold hold(semaphore.get(), kSemaphoreWaitMs);
        if (!hold.held()) {
            return false;
        }
        const int count = GetKeyboardLayoutList(0, nullptr);
        std::vector<HKL> handles(count > 0 ? static_cast<std::size_t>(count) : 0);
        const int got = handles.empty() ? 0 : GetKeyboardLayoutList(count, handles.data());
        std::vector<std::uint32_t> layouts;
        for (int i = 0; i < got; ++i) {
            layouts.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handles[i])));
        }
        SystemProbe probe;
        const DeadKeyTables tables = BuildDeadKeyTables(layouts, probe);
        std::memcpy(DeadKeyLayouts, tables.layouts.data(), sizeof DeadKeyLayouts);
        std::memcpy(DeadKeyTable, tables.table.data(), sizeof DeadKeyTable);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kvhook
