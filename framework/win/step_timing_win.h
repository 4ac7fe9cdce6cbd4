#pragma once
// Step timing for diagnosis: with the environment variable KEYVANE_TIMING naming a file, every
// KvTimingStep("name") notes the high-resolution clock (QueryPerformanceCounter, the same clock in
// every process of the machine) and the thread, and the notes are appended to that file when the
// process ends. Without the variable a step costs one test of a flag. For finding where the time of
// a path goes (hotkey to first key, start to first hotkey), never for deciding anything.

namespace kv {

// `name` must be a string literal (or live as long as the process).
void KvTimingStep(const char* name) noexcept;

} // namespace kv
