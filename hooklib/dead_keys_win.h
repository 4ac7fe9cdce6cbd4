#pragma once
// Program side of the dead-key tables: probes the system's keyboard layouts and writes the hook
// library's DeadKeyLayouts and DeadKeyTable, all under the semaphore "Keyvane_Semaphore" (at most
// 2000 ms of waiting), which keeps the hook from translating keys while the layouts are probed.

namespace kvhook {

// False when the semaphore could not be had; the tables are then left as they were.
bool FillDeadKeyTables() noexcept;

} // namespace kvhook
