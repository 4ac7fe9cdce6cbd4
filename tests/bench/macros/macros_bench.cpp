// Speed of the registration pass and of reading and writing macro trees, as numbers to compare (never
// asserted). Throughput is reported beside a plain memory copy of the same bytes.

#include "random_tree.h"

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"
#include "macros/registration.h"

#include "framework/archive.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

// Size of the random tree every benchmark builds; the registration benchmark also reports it as
// items per iteration, so its rate counts macros registered.
constexpr size_t kMacros = 10000;

class CountingClaims : public kv::IHotkeyClaims {
public:
    // Refuses every seventh call (calls 7, 14, 21 and so on), so the pass also meets refused
    // system registrations.
    bool RegisterSystemHotkey(uint32_t, uint32_t, uint32_t) override { return ++calls % 7 != 0; }
    void UnregisterSystemHotkey(uint32_t) override {}
    void HookHotkeyAdd(uint32_t, uint32_t) override {}
    void HookHotkeyRemove(uint32_t, uint32_t) override {}
    // Never reset. The count runs on across iterations, so which hotkeys are refused shifts from
    // one iteration to the next.
    uint64_t calls = 0;
};

// The fixed seed gives every benchmark and every run the same tree, so their numbers can be
// compared. Classes are registered before the tree is built.
std::unique_ptr<kv::CRootMacro> Tree() {
    kv::RegisterMacroClasses();
    std::mt19937 random(2024);
    return kv::test::MakeRandomTree(random, kv::test::RandomTreeShape(kMacros, 6, 40, true));
}

void BM_RegistrationPass(benchmark::State& state) {
    auto root = Tree();
    CountingClaims claims;
    // Arg 0 and Arg 1 run the pass with the global ignoringExtendedFlag off and on. The setting
    // stays in place after the benchmark.
    kv::MacroState().ignoringExtendedFlag = state.range(0) != 0;
    for (auto _ : state) {
        kv::RegistrationPass pass(claims);
        pass.Register(*root);
        // Each iteration releases what it registered, so the next pass starts again from no
        // hotkeys.
        kv::ReleaseHotkeys(*root, claims);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMacros));
    state.SetLabel(state.range(0) != 0 ? "extended keys ignored" : "extended keys told apart");
}
BENCHMARK(BM_RegistrationPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteTree(benchmark::State& state) {
    auto root = Tree();
    // The size is measured once so each iteration can reserve exactly that much and vector growth
    // stays out of the timing.
    const size_t size = kv::MacroTreeToBytes(*root).size();
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        bytes.reserve(size);
        kv::CArchive ar(&bytes);
        kv::WriteMacroTree(ar, *root);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

void BM_ReadTree(benchmark::State& state) {
    auto root = Tree();
    const std::vector<uint8_t> bytes = kv::MacroTreeToBytes(*root);
    for (auto _ : state) {
        auto read = kv::MacroTreeFromBytes(bytes);
        benchmark::DoNotOptimize(read.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadTree)->Unit(benchmark::kMillisecond);

void BM_MemoryCopyOfTheTreeBytes(benchmark::State& state) {
    auto root = Tree();
    const std::vector<uint8_t> bytes = kv::MacroTreeToBytes(*root);
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // Keeps the copy from being optimised away, since nothing reads it.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemoryCopyOfTheTreeBytes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
