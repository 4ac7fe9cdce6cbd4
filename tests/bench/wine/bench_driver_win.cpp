// The hotkey-to-text benchmark: Keyvane.exe (the program folder in KV_DIST_DIR) against the bare
// program beside this driver (kv_bare_typer.exe), in one run, with the same injected hotkeys into
// the same target window. Prints min, median and max of every measure and the ratio of the medians.
//
// kv_bench_driver.exe [--presses N] [--starts N] [--macros N] [--poll-ms N]
//   --presses  presses of each hotkey per program (default 10)
//   --starts   measured starts of each program (default 10)
//   --macros   text macros of the large tree (default 10000)
//   --poll-ms  pause before pressing again a hotkey that was not taken (default 20)
//
// Each program is started once and its four hotkeys pressed in turns; then it is started again and
// again, each time pressing the short typed macro's hotkey until it types, and its private memory is
// read once it has settled. Keyvane is also started with the large tree, and the bare program's
// presses are measured with low-level hooks of its own that only pass each event on ("bare, no-op
// hook": what any hook costs each event under this system), and once more while Keyvane idles in
// Tray ("bare, Keyvane idle": what Keyvane's hook costs each event).
//
// A press whose hotkey key reaches the target window was taken by no program: it is pressed again and
// counted ("again"). While a program starts, a press it took but answered with nothing is pressed
// again and counted ("lost"). A press whose text does not arrive, or arrives wrong, is a failure
// ("fail"). After every press, once the output has ended, no modifier may be down; such presses are
// counted ("mods") and their keys released.
// Exit code: 0; 1 when a press failed or left a modifier down; 2 when the run could not be set up.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_input_win.h"
#include "bench_macros.h"
#include "bench_stats.h"
#include "bench_target_win.h"
#include "framework/win/handle_win.h"
#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"
#include "program_session_win.h"

namespace kv::bench {
namespace {

constexpr uint16_t kHotkeyShift = 0x01;
constexpr uint16_t kHotkeyControl = 0x02;
constexpr uint16_t kHotkeyAlt = 0x04;

struct Options {
    int presses = 10;
    int starts = 10;
    std::size_t macros = 10000;
    DWORD pollMs = 20;
};

// The output has ended once the window has had no key and no text change for this long.
constexpr double kQuietMs = 250;
// A press fails when its text makes no progress for this long.
constexpr double kNoProgressMs = 15000;
// How long a start may take until its hotkey works.
constexpr double kStartLimitMs = 60000;
// At the first start of a program, a press it took but answered with nothing for this long is
// pressed again; later starts use five times the program's median from hotkey to first character.
constexpr double kFirstStartLostAfterMs = 1000;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A program under measurement: started, asked to end, and killed if it does not.
class Program {
public:
    virtual ~Program() = default;
    virtual bool Start() = 0;
    virtual bool End() = 0;
    virtual DWORD Id() const = 0;
    virtual const char* Name() const = 0;
    // Whether its hotkeys have Shift besides Control and Alt.
    virtual bool WithShift() const { return false; }
};

class BareProgram : public Program {
public:
    // `alternate`: the hotkeys with Shift added; `hook`: with low-level hooks that pass every event on.
    explicit BareProgram(bool alternate, bool hook = false) : alternate_(alternate), hook_(hook) {}
    ~BareProgram() override { End(); }

    bool Start() override {
        char path[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string program = path;
        program = program.substr(0, program.find_last_of('\\') + 1) + "kv_bare_typer.exe";
        std::string commandLine =
            "\"" + program + "\"" + (alternate_ ? " --alternate" : "") + (hook_ ? " --hook" : "");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info)) {
            return false;
        }
        process_.reset(info.hProcess);
        thread_.reset(info.hThread);
        processId_ = info.dwProcessId;
        threadId_ = info.dwThreadId;
        return true;
    }

    bool End() override {
        if (!process_) {
            return true;
        }
        // PostThreadMessage fails while the thread has no message queue yet: posted again while the
        // program runs, then killed.
        bool ended = false;
        for (int attempt = 0; attempt < 50 && !ended; ++attempt) {
            ::PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
            ended = ::WaitForSingleObject(process_.get(), 100) == WAIT_OBJECT_0;
        }
        if (!ended) {
            ::TerminateProcess(process_.get(), 99);
            ::WaitForSingleObject(process_.get(), 5000);
        }
        process_.reset();
        thread_.reset();
        return ended;
    }

    DWORD Id() const override { return processId_; }
    const char* Name() const override {
        return alternate_ ? "bare beside Keyvane" : hook_ ? "bare with a hook" : "bare";
    }
    bool WithShift() const override { return alternate_; }

private:
    bool alternate_;
    bool hook_;
    UniqueKernelHandle process_;
    UniqueKernelHandle thread_;
    DWORD processId_ = 0;
    DWORD threadId_ = 0;
};

class KeyvaneProgram : public Program {
public:
    bool Start() override {
        process_ = std::make_unique<e2e::ProgramProcess>();
        return process_->Start("-minimized");
    }
    bool End() override {
        // The process object ends the program the way a second start does and kills it if that fails.
        const bool ended = !process_ || process_->End(15000);
        process_.reset();
        return ended;
    }
    DWORD Id() const override { return process_ ? process_->Id() : 0; }
    const char* Name() const override { return "Keyvane"; }

private:
    std::unique_ptr<e2e::ProgramProcess> process_;
};

// Private bytes of a process (PrivateUsage). Wine 8 leaves PrivateUsage 0 and gives the commit charge,
// which Windows reports as the same number, in PagefileUsage (there: the Unix process's anonymous
// resident memory and swap).
std::optional<double> PrivateMegabytes(DWORD processId) {
    UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!process ||
        !::GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters)) {
        return std::nullopt;
    }
    const SIZE_T bytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct PressOutcome {
    enum class Kind { Done, NotTaken, NoText };
    Kind kind = Kind::NoText;
    double pressMs = 0;      // the press that typed (or the last one)
    double firstTakenMs = 0; // the first press the program took, 0 when none
    double firstMs = 0;
    double doneMs = 0;
    std::string detail;
};

// How a press is repeated.
struct PressRules {
    // A press fails when its text makes no progress for this long.
    double noProgressMs = kNoProgressMs;
    // Until when a press that the program did not take is repeated (0: 15 s from now).
    double takeUntilMs = 0;
    // While a program starts: a press it took but answered with no character within this time is
    // repeated (0: such a press fails).
    double lostAfterMs = 0;
};

// What one program's presses of one macro gave.
struct PressSamples {
    Samples first; // hotkey to the first character
    Samples done;  // hotkey to the completed text
    Samples rate;  // characters per second from the first to the last character
};

struct StartSamples {
    Samples taken;  // start to the first press the program took
    Samples text;   // start to the first character of a press's text
    Samples memory; // private megabytes once settled
};

class Driver {
public:
    Driver(BenchTarget& target, const Options& options) : target_(target), options_(options) {}

    bool anyProblem = false;

    // Presses `macro`'s hotkey as `rules` say until the program takes it and the text arrives, then checks
    // the text and, once the output has ended, the modifiers.
    PressOutcome Press(const BenchMacro& macro, bool withShift, Samples& counts, const std::string& what,
                       const PressRules& rules = {}) {
        const double takeUntil = rules.takeUntilMs != 0 ? rules.takeUntilMs : NowMs() + 15000;
        double firstTaken = 0;
        PressOutcome outcome;
        for (;;) {
            if (!EnsureFocus()) {
                outcome.kind = PressOutcome::Kind::NoText;
                outcome.detail = "the target window could not get the focus";
                break;
            }
            outcome =
                PressOnce(macro, withShift, rules.lostAfterMs != 0 ? rules.lostAfterMs : rules.noProgressMs,
                          rules.noProgressMs);
            if (outcome.kind != PressOutcome::Kind::NotTaken && firstTaken == 0) {
                firstTaken = outcome.pressMs;
            }
            const bool lost = rules.lostAfterMs != 0 && outcome.kind == PressOutcome::Kind::NoText &&
                              target_.Length() == 0 && !target_.HotkeyKeySeen();
            if (outcome.kind == PressOutcome::Kind::NotTaken) {
                ++counts.notTaken;
            } else if (lost) {
                ++counts.lost;
            } else {
                break;
            }
            if (NowMs() >= takeUntil) {
                outcome.kind = PressOutcome::Kind::NoText;
                outcome.detail =
                    lost ? "every press taken was answered with nothing" : "the hotkey was never taken";
                break;
            }
            ::Sleep(options_.pollMs);
        }
        outcome.firstTakenMs = firstTaken;
        WaitUntilQuiet();
        if (outcome.kind == PressOutcome::Kind::Done && target_.Text() != macro.text) {
            outcome.kind = PressOutcome::Kind::NoText;
            outcome.detail = "wrong text";
        }
        if (outcome.kind != PressOutcome::Kind::Done) {
            ++counts.failures;
            Problem(what + ": " + outcome.detail + "; " + Difference(target_.Text(), macro.text) +
                    "; in front: " + ForegroundWindow());
        }
        CheckModifiers(counts, what);
        return outcome;
    }

    // Presses each macro's hotkey `presses` times in turns and collects the times.
    void PressRounds(const std::vector<std::size_t>& which, bool withShift, std::vector<PressSamples>& into,
                     const std::string& program) {
        const auto& macros = BenchMacros();
        for (int round = 0; round < options_.presses; ++round) {
            for (const std::size_t index : which) {
                const BenchMacro& macro = macros[index];
                PressSamples& samples = into[index];
                const PressOutcome outcome =
                    Press(macro, withShift, samples.done, program + ", " + macro.name);
                // The counts belong to every measure taken from these presses.
                samples.first.failures = samples.rate.failures = samples.done.failures;
                samples.first.modifiersLeftDown = samples.rate.modifiersLeftDown =
                    samples.done.modifiersLeftDown;
                samples.first.notTaken = samples.rate.notTaken = samples.done.notTaken;
                if (outcome.kind == PressOutcome::Kind::Done) {
                    samples.first.values.push_back(outcome.firstMs - outcome.pressMs);
                    samples.done.values.push_back(outcome.doneMs - outcome.pressMs);
                    if (outcome.doneMs > outcome.firstMs) {
                        samples.rate.values.push_back(static_cast<double>(macro.text.size() - 1) * 1000.0 /
                                                      (outcome.doneMs - outcome.firstMs));
                    }
                }
            }
        }
    }

    // Starts the program and presses the short typed macro's hotkey until it types: the times from
    // CreateProcess to the first press the program took and to the first character typed, and the private
    // bytes once the program has settled. A press taken but answered with nothing within `lostAfterMs` is
    // pressed again. False when the program never typed.
    bool StartOnce(Program& program, StartSamples* samples, double lostAfterMs) {
        const BenchMacro& macro = BenchMacros()[kShortTyped];
        const std::string what = std::string(program.Name()) + ", start";
        StartSamples scratch;
        StartSamples& into = samples != nullptr ? *samples : scratch;
        EnsureFocus();
        const double started = NowMs();
        if (!program.Start()) {
            ++into.taken.failures;
            ++into.text.failures;
            Problem(what + ": the program could not be started");
            return false;
        }
        Samples counts;
        PressRules rules;
        rules.takeUntilMs = started + kStartLimitMs;
        rules.lostAfterMs = lostAfterMs;
        const PressOutcome outcome = Press(macro, program.WithShift(), counts, what, rules);
        for (Samples* s : {&into.taken, &into.text}) {
            s->notTaken += counts.notTaken;
            s->lost += counts.lost;
            s->modifiersLeftDown += counts.modifiersLeftDown;
            s->failures += counts.failures;
        }
        if (outcome.kind != PressOutcome::Kind::Done) {
            return false;
        }
        into.taken.values.push_back(outcome.firstTakenMs - started);
        into.text.values.push_back(outcome.firstMs - started);
        if (const std::optional<double> megabytes = SettledMemory(program.Id())) {
            into.memory.values.push_back(*megabytes);
        } else {
            ++into.memory.failures;
            Problem(what + ": the memory counters could not be read");
        }
        return true;
    }

    void Problem(const std::string& text) {
        anyProblem = true;
        std::cout << "  ! " << text << std::endl;
    }

private:
    // Where the text in the window first differs from the expected one.
    static std::string Difference(const std::string& text, const std::string& expected) {
        std::size_t at = 0;
        while (at < text.size() && at < expected.size() && text[at] == expected[at]) {
            ++at;
        }
        if (at == text.size() && at == expected.size()) {
            return "the window holds the text";
        }
        auto around = [at](const std::string& s) {
            const std::size_t from = at < 12 ? 0 : at - 12;
            return "\"" + s.substr(from, 24) + "\"";
        };
        return "the window holds " + std::to_string(text.size()) + " characters, first difference at " +
               std::to_string(at) + ": " + around(text) + " for " + around(expected);
    }

    static std::string ForegroundWindow() {
        HWND window = ::GetForegroundWindow();
        char title[128] = {};
        char className[64] = {};
        DWORD processId = 0;
        if (window != nullptr) {
            ::GetWindowTextA(window, title, sizeof title);
            ::GetClassNameA(window, className, sizeof className);
            ::GetWindowThreadProcessId(window, &processId);
        }
        return "\"" + std::string(title) + "\" (" + className + ", process " + std::to_string(processId) +
               ")";
    }

    bool EnsureFocus() {
        const double until = NowMs() + 3000;
        while (!target_.HasFocus()) {
            if (target_.Activate()) {
                break;
            }
            if (NowMs() >= until) {
                return false;
            }
            ::Sleep(10);
        }
        return true;
    }

    // One press: done when the text is complete, not taken when the hotkey's key reached the window,
    // no text when no first character came within `firstCharMs` or the text then stalled for
    // `noProgressMs`.
    PressOutcome PressOnce(const BenchMacro& macro, bool withShift, double firstCharMs, double noProgressMs) {
        PressOutcome outcome;
        target_.Arm(macro.text.size(), macro.virtualKey);
        outcome.pressMs = NowMs();
        if (!PressHotkey(macro.virtualKey, withShift)) {
            outcome.detail = "SendInput did not take the whole hotkey";
            return outcome;
        }
        std::size_t lastLength = 0;
        double lastProgress = outcome.pressMs;
        double reachedWindow = 0;
        for (;;) {
            ::WaitForSingleObject(target_.ChangeEvent(), 5);
            const double now = NowMs();
            if (target_.DoneTick() != 0) {
                outcome.kind = PressOutcome::Kind::Done;
                outcome.firstMs = TicksToMs(target_.FirstTick());
                outcome.doneMs = TicksToMs(target_.DoneTick());
                return outcome;
            }
            const std::size_t length = target_.Length();
            if (length != lastLength) {
                lastLength = length;
                lastProgress = now;
            }
            // The hotkey's key reached the window, so no program took it; unless a text starts at once
            // all the same, the press did nothing.
            if (target_.HotkeyKeySeen() && target_.FirstTick() == 0) {
                if (reachedWindow == 0) {
                    reachedWindow = now;
                } else if (now - reachedWindow >= 30) {
                    outcome.kind = PressOutcome::Kind::NotTaken;
                    return outcome;
                }
            }
            if (now - lastProgress >= (length == 0 ? firstCharMs : noProgressMs)) {
                outcome.kind = PressOutcome::Kind::NoText;
                outcome.detail = length == 0 ? "no text within " + Format("%.0f", firstCharMs) + " ms"
                                             : "the text stopped at " + std::to_string(length) + " of " +
                                                   std::to_string(macro.text.size()) + " characters";
                return outcome;
            }
        }
    }

    // The output has ended once the window has had no key and no text change for a while (at most 30 s).
    void WaitUntilQuiet() {
        const double until = NowMs() + 30000;
        while (NowMs() - target_.LastActivityMs() < kQuietMs && NowMs() < until) {
            ::WaitForSingleObject(target_.ChangeEvent(), 10);
        }
    }

    // Once the output has ended: waits up to a second for the modifiers to come up; counts and releases
    // those that stay down.
    void CheckModifiers(Samples& counts, const std::string& what) {
        uint32_t down = WaitForModifiersUp(1000);
        if (down != 0) {
            ++counts.modifiersLeftDown;
            Problem(what + ": left down after the output: " + ModifierNames(down));
            down = ReleaseModifiers(down, 1000);
            if (down != 0) {
                Problem(what + ": could not release " + ModifierNames(down));
            }
        }
    }

    // Private bytes once they have stopped changing (four readings 250 ms apart within 1%), at most 10 s.
    std::optional<double> SettledMemory(DWORD processId) {
        const double until = NowMs() + 10000;
        std::vector<double> readings;
        for (;;) {
            const std::optional<double> megabytes = PrivateMegabytes(processId);
            if (!megabytes) {
                return std::nullopt;
            }
            readings.push_back(*megabytes);
            if (readings.size() >= 4) {
                const double* last = &readings[readings.size() - 4];
                double low = last[0];
                double high = last[0];
                for (int i = 1; i < 4; ++i) {
                    low = std::min(low, last[i]);
                    high = std::max(high, last[i]);
                }
                if (high - low <= high * 0.01 || NowMs() >= until) {
                    return readings.back();
                }
            }
            ::Sleep(250);
        }
    }

    BenchTarget& target_;
    const Options& options_;
};

// Keyvane's macros: the four measured ones on Control+Alt+F5 to F8.
std::unique_ptr<CRootMacro> BenchTree() {
    auto root = std::make_unique<CRootMacro>();
    root->guid = NewMacroGuid();
    for (const BenchMacro& macro : BenchMacros()) {
        auto text = e2e::MakeMacro<CPasteMacro>(macro.name, macro.virtualKey, kHotkeyControl | kHotkeyAlt);
        text->text = macro.text;
        text->typeKeys = macro.output == Output::Typed ? 1 : 0;
        root->AddChild(std::move(text));
    }
    return root;
}

// The measured macros and `count` more text macros in folders of 100; every tenth has a hotkey of
// Control+Alt+Shift and a letter or digit (combinations repeat, as in a large collection).
std::unique_ptr<CRootMacro> LargeTree(std::size_t count) {
    auto root = BenchTree();
    static const char kKeys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::size_t made = 0;
    for (int folderNumber = 1; made < count; ++folderNumber) {
        auto folder = e2e::MakeMacro<CMenuMacro>("Folder " + std::to_string(folderNumber));
        for (int i = 0; i < 100 && made < count; ++i, ++made) {
            uint16_t key = 0;
            uint16_t modifiers = 0;
            if (made % 10 == 0) {
                key = static_cast<uint8_t>(kKeys[(made / 10) % (sizeof kKeys - 1)]);
                modifiers = kHotkeyControl | kHotkeyAlt | kHotkeyShift;
            }
            auto text = e2e::MakeMacro<CPasteMacro>("Macro " + std::to_string(made + 1), key, modifiers);
            text->text = "Text number " + std::to_string(made + 1) + ", with some words after it.";
            text->typeKeys = static_cast<uint32_t>(made % 2);
            folder->AddChild(std::move(text));
        }
        root->AddChild(std::move(folder));
    }
    return root;
}

double LostAfterMs(const Samples& hotkeyToFirst) {
    const std::optional<Summary> summary = Summarise(hotkeyToFirst.values);
    return summary ? std::clamp(summary->median * 5, 200.0, 2000.0) : kFirstStartLostAfterMs;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value <= 0) {
            return false;
        }
        if (name == "--presses") {
            options.presses = static_cast<int>(value);
        } else if (name == "--starts") {
            options.starts = static_cast<int>(value);
        } else if (name == "--macros") {
            options.macros = static_cast<std::size_t>(value);
        } else if (name == "--poll-ms") {
            options.pollMs = static_cast<DWORD>(value);
        } else {
            return false;
        }
    }
    return true;
}

std::string WineVersion() {
    using GetVersionFunction = const char*(__cdecl*)();
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    const auto function = reinterpret_cast<GetVersionFunction>(
        reinterpret_cast<void*>(ntdll != nullptr ? ::GetProcAddress(ntdll, "wine_get_version") : nullptr));
    return function != nullptr ? std::string("Wine ") + function() : "Windows";
}

int Run(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: kv_bench_driver [--presses N] [--starts N] [--macros N] [--poll-ms N]\n";
        return 2;
    }
    const std::string program = e2e::DistFolder() + "\\Keyvane.exe";
    if (e2e::DistFolder().empty() || ::GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::cerr << "kv_bench_driver: no Keyvane.exe in KV_DIST_DIR (" << e2e::DistFolder() << ")\n";
        return 2;
    }
    BenchTarget target;
    if (!target.Ready() || !target.Activate()) {
        std::cerr << "kv_bench_driver: the target window could not be made or focused\n";
        return 2;
    }
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    std::cout << "Hotkey to text: Keyvane (" << program << ") and the bare program, " << WineVersion() << ", "
              << system.dwNumberOfProcessors << " processors; " << options.presses << " presses, "
              << options.starts << " starts, " << options.macros << " macros in the large tree" << std::endl;

    Driver driver(target, options);
    const std::vector<std::size_t> all = {kShortTyped, kShortPasted, kLongTyped, kLongPasted};

    std::cout << "- bare program: presses, then starts" << std::endl;
    std::vector<PressSamples> bare(BenchMacros().size());
    {
        BareProgram running(false);
        if (driver.StartOnce(running, nullptr, kFirstStartLostAfterMs)) {
            driver.PressRounds(all, false, bare, "bare");
        }
        running.End();
    }
    std::cout << "- bare program with hooks that pass every event on: presses" << std::endl;
    std::vector<PressSamples> bareHooked(BenchMacros().size());
    {
        BareProgram running(false, true);
        if (driver.StartOnce(running, nullptr, kFirstStartLostAfterMs)) {
            driver.PressRounds(all, false, bareHooked, "bare with a hook");
        }
        running.End();
    }
    const double bareLostAfter = LostAfterMs(bare[kShortTyped].first);
    StartSamples bareStarts;
    for (int i = 0; i < options.starts; ++i) {
        BareProgram instance(false);
        driver.StartOnce(instance, &bareStarts, bareLostAfter);
        instance.End();
    }

    std::cout << "- Keyvane with the four macros: presses, the bare program beside it, then starts"
              << std::endl;
    e2e::PrepareProgramData(BenchTree());
    std::vector<PressSamples> keyvane(BenchMacros().size());
    std::vector<PressSamples> bareBeside(BenchMacros().size());
    {
        KeyvaneProgram running;
        if (driver.StartOnce(running, nullptr, kFirstStartLostAfterMs)) {
            driver.PressRounds(all, false, keyvane, "Keyvane");
            // The bare program on the same keys with Shift added, while Keyvane idles in Tray with its
            // hook: what every injected event costs with Keyvane's hook in the system.
            BareProgram beside(true);
            if (driver.StartOnce(beside, nullptr, bareLostAfter)) {
                driver.PressRounds(all, true, bareBeside, "bare beside Keyvane");
            }
            beside.End();
        }
        running.End();
    }
    const double keyvaneLostAfter = LostAfterMs(keyvane[kShortTyped].first);
    StartSamples keyvaneStarts;
    for (int i = 0; i < options.starts; ++i) {
        KeyvaneProgram instance;
        driver.StartOnce(instance, &keyvaneStarts, keyvaneLostAfter);
        instance.End();
    }

    std::cout << "- Keyvane with " << options.macros << " more macros: starts" << std::endl;
    e2e::PrepareProgramData(LargeTree(options.macros));
    StartSamples largeStarts;
    for (int i = 0; i < options.starts; ++i) {
        KeyvaneProgram instance;
        driver.StartOnce(instance, &largeStarts, keyvaneLostAfter);
        instance.End();
    }

    const std::string large = std::to_string(options.macros) + " macros";
    std::vector<Measure> measures = {
        {"hotkey -> first typed char (\"Hello!\")",
         "ms",
         2,
         {{"bare", &bare[kShortTyped].first},
          {"bare, no-op hook", &bareHooked[kShortTyped].first},
          {"bare, Keyvane idle", &bareBeside[kShortTyped].first},
          {"Keyvane", &keyvane[kShortTyped].first}}},
        {"hotkey -> \"Hello!\" complete",
         "ms",
         2,
         {{"bare", &bare[kShortTyped].done},
          {"bare, no-op hook", &bareHooked[kShortTyped].done},
          {"bare, Keyvane idle", &bareBeside[kShortTyped].done},
          {"Keyvane", &keyvane[kShortTyped].done}}},
        {"hotkey -> 6-char paste arrives",
         "ms",
         2,
         {{"bare", &bare[kShortPasted].done},
          {"bare, no-op hook", &bareHooked[kShortPasted].done},
          {"bare, Keyvane idle", &bareBeside[kShortPasted].done},
          {"Keyvane", &keyvane[kShortPasted].done}}},
        {"hotkey -> last of 2,000 typed chars",
         "ms",
         1,
         {{"bare", &bare[kLongTyped].done},
          {"bare, no-op hook", &bareHooked[kLongTyped].done},
          {"bare, Keyvane idle", &bareBeside[kLongTyped].done},
          {"Keyvane", &keyvane[kLongTyped].done}}},
        {"hotkey -> 2,000-char paste arrives",
         "ms",
         2,
         {{"bare", &bare[kLongPasted].done},
          {"bare, no-op hook", &bareHooked[kLongPasted].done},
          {"bare, Keyvane idle", &bareBeside[kLongPasted].done},
          {"Keyvane", &keyvane[kLongPasted].done}}},
        {"typing throughput, 2,000 chars",
         "chars/s",
         0,
         {{"bare", &bare[kLongTyped].rate},
          {"bare, no-op hook", &bareHooked[kLongTyped].rate},
          {"bare, Keyvane idle", &bareBeside[kLongTyped].rate},
          {"Keyvane", &keyvane[kLongTyped].rate}}},
        {"start -> hotkey taken", "ms", 1, {{"bare", &bareStarts.taken}, {"Keyvane", &keyvaneStarts.taken}}},
        {"start -> first text", "ms", 1, {{"bare", &bareStarts.text}, {"Keyvane", &keyvaneStarts.text}}},
        {"start -> hotkey taken, " + large,
         "ms",
         1,
         {{"bare", &bareStarts.taken}, {"Keyvane", &largeStarts.taken}}},
        {"start -> first text, " + large,
         "ms",
         1,
         {{"bare", &bareStarts.text}, {"Keyvane", &largeStarts.text}}},
        {"idle private memory", "MB", 1, {{"bare", &bareStarts.memory}, {"Keyvane", &keyvaneStarts.memory}}},
        {"idle private memory, " + large,
         "MB",
         1,
         {{"bare", &bareStarts.memory}, {"Keyvane", &largeStarts.memory}}},
    };
    std::cout << '\n';
    PrintTable(std::cout, measures);
    std::cout
        << "\nratio: the line's median over the measure's first line's median. fail: presses without "
           "the text, or with a wrong one (starts that never typed). mods: presses after which a modifier "
           "stayed down. again: presses the program did not take (the hotkey's key reached the window), "
           "pressed again. lost: presses at a start that the program took but answered with no "
           "character within "
        << Format("%.0f", bareLostAfter) << " ms (bare) or " << Format("%.0f", keyvaneLostAfter)
        << " ms (Keyvane; five times its median to the first character), pressed again." << std::endl;
    return driver.anyProblem ? 1 : 0;
}

} // namespace
} // namespace kv::bench

int main(int argc, char** argv) {
    try {
        return kv::bench::Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "kv_bench_driver: " << error.what() << '\n';
        return 2;
    }
}
