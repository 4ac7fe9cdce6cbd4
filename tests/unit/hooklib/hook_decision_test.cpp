/*
 * Exercises HookDecision::OnKey and OnMouse by feeding built events with a flag word and a
 * HookTargets set, then checking the returned action structs. The fixture owns one HotkeyTable,
 * one HookDecision and targets that all start present, and Send routes each key through OnKey with
 * that table. The decision keeps state from call to call: a taken press makes its release
 * swallowed, and a taken combination makes a later Alt or Windows release masked. For that reason
 * many tests send the release after each press, so the decision is neutral before the next case.
 * Tests that need a different table build a local HotkeyTable and call OnKey directly on the same
 * decision.
 */
#include "hook_decision.h"
#include "hook_protocol.h"
#include "injection_tags.h"

#include <gtest/gtest.h>

namespace kvhook {
namespace {

// Virtual-key and scan codes used as test keys. kScanNoVk is a scan code sent with no usable
// virtual key (vk 0xFF or 0), and its claimed key code is 0x100 plus the scan code.
constexpr std::uint32_t kVkE = 0x45;
constexpr std::uint32_t kVkK = 0x4B;
constexpr std::uint32_t kVkReturn = 0x0D;
constexpr std::uint32_t kVkLShift = 0xA0;
constexpr std::uint32_t kVkLWin = 0x5B;
constexpr std::uint32_t kScanE = 0x12;
constexpr std::uint32_t kScanK = 0x25;
constexpr std::uint32_t kScanNoVk = 0x6A;

// Builds a physical, non-injected event. held is the set of kMod bits the decision treats as
// currently held, and the fixed time only fills the field.
KeyEvent Key(std::uint32_t vk, std::uint32_t scan, bool released = false, std::uint32_t held = 0) {
    KeyEvent e;
    e.vk = vk;
    e.scan = scan;
    e.released = released;
    e.held = held;
    e.time = 1234;
    return e;
}

// Marks an event as injected with the given extra tag; only the program's own tags make the
// decision treat it as its own output.
KeyEvent Injected(KeyEvent e, std::uint64_t extra) {
    e.injected = true;
    e.extra = extra;
    return e;
}

class HookDecisionTest : public ::testing::Test {
protected:
    // Runs one key through OnKey with the fixture's targets and table, so decision state carries
    // over between calls inside a test.
    KeyActions Send(const KeyEvent& e, std::uint32_t flags = 0) {
        return decision.OnKey(e, flags, targets, hotkeys);
    }

    HotkeyTable hotkeys;
    HookDecision decision;
    // target, keyObserver and mouseObserver all start present; single tests clear one to show what
    // depends on it.
    HookTargets targets{true, true, true};
};

TEST_F(HookDecisionTest, KeyWithoutVirtualKeyArrivesAsHotkeyAndIsSwallowedWithItsRelease) {
    // 0x16A is 0x100 plus scan 0x6A. It is stored as 0x6AFF (scan in the high byte, 0xFF low), so
    // the posted lParam carries 0x6AFF in its top 16 bits.
    ASSERT_TRUE(hotkeys.Add(0x16A, kModControl));   // the 9-bit key code form
    for (const std::uint32_t vk : {0xFFu, 0x00u}) { // as the system reports it, and as a scan-code injection
        SCOPED_TRACE(vk);
        // held equals the claimed kModControl, so the press becomes a hotkey with lParam 0x6AFF <<
        // 16 | kModControl, and it is swallowed instead of reported.
        const KeyActions down = Send(Key(vk, kScanNoVk, false, kModControl));
        EXPECT_TRUE(down.postHotkey);
        EXPECT_EQ(down.hotkeyLParam, (0x6AFFu << 16) | kModControl);
        EXPECT_TRUE(down.swallow);
        EXPECT_FALSE(down.postReport);

        // The release is swallowed because its press was taken, and it posts no second hotkey.
        const KeyActions up = Send(Key(vk, kScanNoVk, true, kModControl));
        EXPECT_TRUE(up.swallow);
        EXPECT_FALSE(up.postHotkey);
        EXPECT_FALSE(up.postReport);
    }
    // Without Control the same key is not the claimed combination: it passes and is reported.
    const KeyActions plain = Send(Key(0xFF, kScanNoVk));
    EXPECT_FALSE(plain.postHotkey);
    EXPECT_FALSE(plain.swallow);
    EXPECT_TRUE(plain.postReport);
    // The report word's low byte carries 0xFF as the virtual key of this key.
    EXPECT_EQ(plain.reportWord & 0xFF, 0xFFu);
    EXPECT_FALSE(Send(Key(0xFF, kScanNoVk, true)).swallow);
}

TEST_F(HookDecisionTest, ModifiersMustMatchExactly) {
    // held must equal the claimed bits exactly: a superset with Shift or Win fails just like a
    // subset.
    ASSERT_TRUE(hotkeys.Add(kVkK, kModControl | kModAlt));
    const std::pair<std::uint32_t, bool> cases[] = {
        {kModControl | kModAlt, true},
        {kModControl, false},
        {kModControl | kModAlt | kModShift, false},
        {kModControl | kModAlt | kModWin, false},
        {0, false},
    };
    for (const auto& [held, match] : cases) {
        const KeyActions a = Send(Key(kVkK, kScanK, false, held));
        EXPECT_EQ(a.postHotkey, match) << held;
        EXPECT_EQ(a.swallow, match) << held;
        // Releasing after every press keeps a taken press from making the next row's release
        // swallowed.
        Send(Key(kVkK, kScanK, true, held));
    }
}

// One row: the bits claimed for Enter, whether the event carries the extended flag, the flag word,
// and whether a hotkey is expected.
struct ExtendedCase {
    std::uint32_t claimed;
    bool extendedEvent;
    std::uint32_t flags;
    bool match;
};

TEST_F(HookDecisionTest, ExtendedBitCountsOnlyWithItsFlag) {
    // With kFlagExtendedKeys the extended bit must agree on both sides. Without the flag it is
    // ignored both ways, so the last row's claim with kModExtended still matches a plain Enter.
    const ExtendedCase cases[] = {
        {kModControl | kModExtended, true, kFlagExtendedKeys, true},
        {kModControl | kModExtended, false, kFlagExtendedKeys, false}, // main Enter is not keypad Enter
        {kModControl, true, kFlagExtendedKeys, false},
        {kModControl, true, 0, true},
        {kModControl | kModExtended, false, 0, true},
    };
    for (const ExtendedCase& c : cases) {
        // A fresh table per row, so the row's single claim is the only one present.
        HotkeyTable table;
        ASSERT_TRUE(table.Add(kVkReturn, c.claimed));
        KeyEvent e = Key(kVkReturn, 0x1C, false, kModControl);
        e.extended = c.extendedEvent;
        const KeyActions a = decision.OnKey(e, c.flags, targets, table);
        EXPECT_EQ(a.postHotkey, c.match) << c.claimed << " " << c.extendedEvent << " " << c.flags;
        if (a.postHotkey) {
            // The lParam returns the bits as claimed, not as pressed. For the last row that is
            // 0x0D << 16 | kModControl | kModExtended, although the event was not extended.
            EXPECT_EQ(a.hotkeyLParam, kVkReturn << 16 | c.claimed); // what was claimed comes back
        }
        // Release under the same flags and table so the row leaves no taken press behind.
        e.released = true;
        decision.OnKey(e, c.flags, targets, table);
    }
}

TEST_F(HookDecisionTest, NothingIsDeliveredWithoutTarget) {
    ASSERT_TRUE(hotkeys.Add(kVkK, 0));
    // With target cleared, even an exact match (K with no modifiers) is neither posted nor
    // swallowed.
    targets.target = false;
    const KeyActions a = Send(Key(kVkK, kScanK));
    EXPECT_FALSE(a.postHotkey);
    EXPECT_FALSE(a.swallow);
}

TEST_F(HookDecisionTest, ClaimsAreCountedAndRemovalToleratesTheExtendedBit) {
    ASSERT_TRUE(hotkeys.Add(kVkK, kModShift));
    // Claims are counted: adding the same one twice means one Remove still leaves it findable.
    ASSERT_TRUE(hotkeys.Add(kVkK, kModShift));
    ASSERT_TRUE(hotkeys.Remove(kVkK, kModShift));
    // Find returns the stored modifier bits, or -1 once no claim is left.
    EXPECT_EQ(hotkeys.Find(kVkK, kModShift, true), static_cast<std::int32_t>(kModShift));
    // Remove matches the claim even with kModExtended added, and this takes away the second count.
    ASSERT_TRUE(hotkeys.Remove(kVkK, kModShift | kModExtended)); // claimed while the bit was ignored
    EXPECT_EQ(hotkeys.Find(kVkK, kModShift, true), -1);
    EXPECT_TRUE(hotkeys.Empty());
    EXPECT_FALSE(hotkeys.Remove(kVkK, kModShift));
    // Add refuses key codes that normalise to 0: zero itself, and 0x2041, which NormaliseHotkeyKey
    // maps to 0.
    EXPECT_FALSE(hotkeys.Add(0, 0));
    EXPECT_FALSE(hotkeys.Add(0x2041, 0));
    // With the table empty, Shift+K is ordinary input again.
    EXPECT_FALSE(Send(Key(kVkK, kScanK, false, kModShift)).postHotkey);
}

TEST_F(HookDecisionTest, ReleaseOfATakenPressIsSwallowedEvenAfterTheClaimIsGone) {
    ASSERT_TRUE(hotkeys.Add(kVkK, 0));
    EXPECT_TRUE(Send(Key(kVkK, kScanK)).swallow);
    // Each auto-repeated press of a claimed key is taken again.
    EXPECT_TRUE(Send(Key(kVkK, kScanK)).swallow); // auto-repeat delivers again
    ASSERT_TRUE(hotkeys.Remove(kVkK, 0));
    // The claim is gone, but the decision still remembers the taken press, so its release is
    // swallowed.
    EXPECT_TRUE(Send(Key(kVkK, kScanK, true)).swallow);
    // The next press and release are the user's again.
    EXPECT_FALSE(Send(Key(kVkK, kScanK)).swallow);
    const KeyActions up = Send(Key(kVkK, kScanK, true));
    EXPECT_FALSE(up.swallow);
    EXPECT_TRUE(up.postReport);
}

TEST_F(HookDecisionTest, ProgramsOwnEventsPassUntouchedAndTheEndTagSignals) {
    ASSERT_TRUE(hotkeys.Add(kVkK, 0));
    // Both own tags pass without hotkey, swallow or report; only the end tag sets signalEnd.
    for (const std::uint64_t tag : {std::uint64_t{kInjectTagOrdinary}, std::uint64_t{kInjectTagEnd}}) {
        const KeyActions a = Send(Injected(Key(kVkK, kScanK), tag));
        EXPECT_FALSE(a.postHotkey);
        EXPECT_FALSE(a.swallow);
        EXPECT_FALSE(a.postReport);
        EXPECT_EQ(a.signalEnd, tag == kInjectTagEnd);
    }
    // Another program's injection is input like the user's.
    const KeyActions foreign = Send(Injected(Key(kVkK, kScanK), 0x12345678));
    EXPECT_TRUE(foreign.postHotkey);
    EXPECT_FALSE(foreign.signalEnd);
}

TEST_F(HookDecisionTest, WhileTheProgramSendsItsUntaggedInjectionsAreItsOwn) {
    ASSERT_TRUE(hotkeys.Add(kVkK, 0));
    // While kFlagOwnOutput is set, an injected event with extra 0 counts as the program's own and
    // is not delivered.
    const KeyActions injected = Send(Injected(Key(kVkK, kScanK), 0), kFlagOwnOutput);
    EXPECT_FALSE(injected.postHotkey);
    EXPECT_FALSE(injected.postReport);
    // A non-injected event is still the user's under the same flag, so the claim fires.
    const KeyActions user = Send(Key(kVkK, kScanK), kFlagOwnOutput);
    EXPECT_TRUE(user.postHotkey);
}

TEST_F(HookDecisionTest, ConfirmationsReplaceReportsWhileOutputIsTracked) {
    // An own, end-tagged release of E that is extended and has Alt held.
    KeyEvent e = Injected(Key(kVkE, kScanE, true, kModAlt), kInjectTagEnd);
    e.extended = true;
    const KeyActions own = Send(e, kFlagConfirm);
    EXPECT_TRUE(own.sendConfirm);
    EXPECT_EQ(own.confirmWParam, kVkE);
    // Worked: lParam is kScanE << 16 | kKeyWordExtended | kKeyWordReleased; the Alt bit from held
    // is left out.
    EXPECT_EQ(own.confirmLParam, kScanE << 16 | kKeyWordExtended | kKeyWordReleased); // no Alt bit
    EXPECT_TRUE(own.signalEnd);
    EXPECT_FALSE(own.postReport);

    // Under kFlagConfirm a user key also gets a confirmation in place of its report.
    const KeyActions user = Send(Key(kVkE, kScanE), kFlagConfirm);
    EXPECT_TRUE(user.sendConfirm); // the tracker answers 0 for keys it did not queue
    EXPECT_FALSE(user.postReport);

    // Confirmations need keyObserver; without it none is sent.
    targets.keyObserver = false;
    EXPECT_FALSE(Send(Key(kVkE, kScanE), kFlagConfirm).sendConfirm);
}

TEST_F(HookDecisionTest, AvailabilityTestSwallowsEverythingButGreedyModeDoesNot) {
    ASSERT_TRUE(hotkeys.Add(kVkK, 0));
    // kFlagSwallowAll alone swallows even the claimed K, with no hotkey and no report.
    const KeyActions user = Send(Key(kVkK, kScanK), kFlagSwallowAll);
    EXPECT_TRUE(user.swallow);
    EXPECT_FALSE(user.postHotkey);
    EXPECT_FALSE(user.postReport);
    // An own end-tagged event is swallowed too, and gets no confirmation, yet still signals the
    // end.
    const KeyActions own = Send(Injected(Key(kVkE, kScanE), kInjectTagEnd), kFlagSwallowAll | kFlagConfirm);
    EXPECT_TRUE(own.swallow);
    EXPECT_FALSE(own.sendConfirm);
    EXPECT_TRUE(own.signalEnd);
    MouseEvent m;
    m.message = 0x201;
    EXPECT_TRUE(decision.OnMouse(m, kFlagSwallowAll, targets).swallow);

    // Release K under the same flags before the mode changes.
    Send(Key(kVkK, kScanK, true), kFlagSwallowAll);
    // Adding kFlagGreedy turns swallow-all off, so keys pass and are reported and mouse events
    // pass.
    const KeyActions greedy = Send(Key(kVkE, kScanE), kFlagSwallowAll | kFlagGreedy);
    EXPECT_FALSE(greedy.swallow);
    EXPECT_TRUE(greedy.postReport);
    EXPECT_FALSE(decision.OnMouse(m, kFlagSwallowAll | kFlagGreedy, targets).swallow);
}

// One row: a label, the event, the expected report word, and whether kFlagTypedChars makes the
// report ask for a character.
struct WordCase {
    const char* what;
    KeyEvent event;
    std::uint32_t word;
    bool wantsChar;
};

TEST_F(HookDecisionTest, KeyReportWordCarriesKeyScanExtendedAltAndRelease) {
    KeyEvent extended = Key(0x27, 0x4D, true);
    extended.extended = true;
    KeyEvent altFlag = Key(kVkE, kScanE);
    altFlag.altFlag = true;
    // The word is vk | scan << 16 plus the extended, Alt and released bits, and Alt comes from
    // either a held Alt or the event's altFlag. Pause with Control held reports vk 0x03, and vk 0
    // reports 0xFF. Only presses of ordinary keys want a character: releases, modifier presses and
    // keys without a virtual key do not.
    const WordCase cases[] = {
        {"press", Key(kVkE, kScanE), kVkE | kScanE << 16, true},
        {"release", Key(kVkE, kScanE, true), kVkE | kScanE << 16 | kKeyWordReleased, false},
        {"extended release", extended, 0x27 | 0x4Du << 16 | kKeyWordExtended | kKeyWordReleased, false},
        {"alt held", Key(kVkE, kScanE, false, kModAlt), kVkE | kScanE << 16 | kKeyWordAlt, true},
        {"alt context flag", altFlag, kVkE | kScanE << 16 | kKeyWordAlt, true},
        {"control+pause", Key(0x13, 0x45, false, kModControl), 0x03 | 0x45u << 16, true},
        {"pause", Key(0x13, 0x45), 0x13 | 0x45u << 16, true},
        {"no virtual key", Key(0x00, kScanNoVk), 0xFF | kScanNoVk << 16, false},
        {"modifier press", Key(kVkLShift, 0x2A), kVkLShift | 0x2Au << 16, false},
    };
    for (const WordCase& c : cases) {
        const KeyActions a = Send(c.event, kFlagTypedChars);
        EXPECT_TRUE(a.postReport) << c.what;
        EXPECT_EQ(a.reportWord, c.word) << c.what;
        EXPECT_EQ(a.reportWantsChar, c.wantsChar) << c.what;
        // Without the flag the same report goes without the character.
        const KeyActions plain = Send(c.event);
        EXPECT_EQ(plain.reportWord, c.word) << c.what;
        EXPECT_FALSE(plain.reportWantsChar) << c.what;
    }
    // Reports need keyObserver.
    targets.keyObserver = false;
    EXPECT_FALSE(Send(Key(kVkE, kScanE)).postReport);
}

TEST_F(HookDecisionTest, WindowsKeyAloneIsDeliveredOnItsReleaseOnly) {
    // Claims the left Windows key alone; the extended bit is part of the claim because that key
    // arrives extended.
    ASSERT_TRUE(hotkeys.Add(kVkLWin, kModExtended));
    KeyEvent down = Key(kVkLWin, 0x5B);
    down.extended = true;
    KeyEvent up = down;
    up.released = true;
    // On its own release the Windows key itself counts as held.
    up.held = kModWin;

    // The press is neither delivered nor swallowed; the hotkey can only fire on the release, once
    // nothing came in between.
    const KeyActions press = Send(down, kFlagExtendedKeys);
    EXPECT_FALSE(press.postHotkey);
    EXPECT_FALSE(press.swallow);
    const KeyActions release = Send(up, kFlagExtendedKeys);
    EXPECT_TRUE(release.postHotkey);
    EXPECT_EQ(release.hotkeyLParam, kVkLWin << 16 | kModExtended);
    EXPECT_TRUE(release.maskRelease); // the system gets the release behind a neutral key
    EXPECT_TRUE(release.swallow);
    EXPECT_TRUE(release.postReport);

    // Windows+E is not the Windows key alone.
    Send(down, kFlagExtendedKeys);
    Send(Key(kVkE, kScanE, false, kModWin), kFlagExtendedKeys);
    Send(Key(kVkE, kScanE, true, kModWin), kFlagExtendedKeys);
    const KeyActions afterE = Send(up, kFlagExtendedKeys);
    EXPECT_FALSE(afterE.postHotkey);
    EXPECT_FALSE(afterE.swallow);
}

// One row: the modifier's virtual key, the kMod bit it adds, and whether its release after a taken
// combination must be masked.
struct MaskCase {
    const char* what;
    std::uint32_t modifierVk;
    std::uint32_t heldBit;
    bool masked;
};

TEST_F(HookDecisionTest, ReleaseOfAltOrWindowsAfterATakenCombinationIsMasked) {
    // Releases of Alt and Windows keys after a taken combination are masked and swallowed; a Shift
    // release is not.
    const MaskCase cases[] = {
        {"left Windows", kVkLWin, kModWin, true}, {"right Windows", 0x5C, kModWin, true},
        {"left Alt", 0xA4, kModAlt, true},        {"right Alt", 0xA5, kModAlt, true},
        {"Shift", kVkLShift, kModShift, false}, // a bare Shift release does nothing
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        HotkeyTable table;
        ASSERT_TRUE(table.Add(kVkK, c.heldBit));
        // kFlagConfirm is set, so these calls confirm rather than report; only mask, swallow and
        // hotkey are checked.
        auto send = [&](const KeyEvent& e) { return decision.OnKey(e, kFlagConfirm, targets, table); };
        // The modifier press comes first so the decision sees it go down before the combination is
        // taken.
        send(Key(c.modifierVk, 0x38));
        ASSERT_TRUE(send(Key(kVkK, kScanK, false, c.heldBit)).postHotkey);
        send(Key(kVkK, kScanK, true, c.heldBit));
        const KeyActions up = send(Key(c.modifierVk, 0x38, true, c.heldBit));
        EXPECT_EQ(up.maskRelease, c.masked);
        EXPECT_EQ(up.swallow, c.masked);
        EXPECT_FALSE(up.postHotkey);

        // Pressed and released again without a taken key: an ordinary release.
        send(Key(c.modifierVk, 0x38));
        // With no taken key since the press, the decision has nothing pending and the release is
        // ordinary.
        const KeyActions again = send(Key(c.modifierVk, 0x38, true, c.heldBit));
        EXPECT_FALSE(again.maskRelease);
        EXPECT_FALSE(again.swallow);
    }
    // In capture mode the observer still hears the Windows key's release.
    Send(Key(kVkLWin, 0x5B), kFlagCapture);
    Send(Key(kVkE, kScanE, false, kModWin), kFlagCapture);
    const KeyActions winUp = Send(Key(kVkLWin, 0x5B, true, kModWin), kFlagCapture);
    EXPECT_TRUE(winUp.maskRelease);
    EXPECT_TRUE(winUp.postReport);
}

TEST_F(HookDecisionTest, CaptureDeliversWindowsCombinationsAndKeysWithoutVirtualKeyWhole) {
    ASSERT_TRUE(hotkeys.Add(kVkK, kModControl));
    // Capture mode here is always combined with greedy.
    const std::uint32_t capture = kFlagCapture | kFlagGreedy;

    // Win+Shift+E is not claimed but is delivered whole with its held bits as lParam, and both
    // press and release are swallowed.
    const KeyActions winE = Send(Key(kVkE, kScanE, false, kModWin | kModShift), capture);
    EXPECT_TRUE(winE.postHotkey);
    EXPECT_EQ(winE.hotkeyLParam, kVkE << 16 | kModWin | kModShift);
    EXPECT_TRUE(winE.swallow);
    EXPECT_TRUE(Send(Key(kVkE, kScanE, true, kModWin | kModShift), capture).swallow);

    KeyEvent noVk = Key(0xFF, kScanNoVk, false, kModAlt);
    noVk.extended = true;
    const KeyActions whole = Send(noVk, capture);
    EXPECT_TRUE(whole.postHotkey);
    // Worked: 0x6AFF << 16 | kModAlt | kModExtended; in capture the extended bit is added from the
    // event.
    EXPECT_EQ(whole.hotkeyLParam, (0x6AFFu << 16) | kModAlt | kModExtended);

    // A claimed combination is captured like any other key, not run.
    const KeyActions claimed = Send(Key(kVkK, kScanK, false, kModControl), capture);
    EXPECT_FALSE(claimed.postHotkey);
    EXPECT_FALSE(claimed.swallow);
    EXPECT_TRUE(claimed.postReport);

    // The Windows key's release reaches the observer, and is not run as a hotkey.
    ASSERT_TRUE(hotkeys.Add(kVkLWin, kModExtended));
    KeyEvent win = Key(kVkLWin, 0x5B);
    win.extended = true;
    Send(win, capture);
    win.released = true;
    const KeyActions winUp = Send(win, capture);
    EXPECT_FALSE(winUp.postHotkey);
    EXPECT_TRUE(winUp.postReport);
    EXPECT_EQ(winUp.reportWord & 0xFF, kVkLWin);
}

// A mouse confirmation needs both kFlagConfirm and kFlagConfirmMouse, and mouseObserver too.
TEST_F(HookDecisionTest, MouseConfirmationsNeedBothConfirmFlags) {
    MouseEvent m;
    m.message = 0x200;
    m.x = -5;
    m.y = 300;
    m.injected = true;
    m.extra = kInjectTagEnd;
    const MouseActions confirmed = decision.OnMouse(m, kFlagConfirm | kFlagConfirmMouse, targets);
    EXPECT_TRUE(confirmed.sendConfirm);
    EXPECT_EQ(confirmed.confirmWParam, 0x200u);
    // y fills the high 16 bits and x's low 16 bits the low ones: x = -5 gives 0xFFFB, so 300 << 16
    // | 0xFFFB.
    EXPECT_EQ(confirmed.confirmLParam, 300u << 16 | 0xFFFBu);
    EXPECT_TRUE(confirmed.signalEnd);
    EXPECT_FALSE(decision.OnMouse(m, kFlagConfirm, targets).sendConfirm);
    targets.mouseObserver = false;
    EXPECT_FALSE(decision.OnMouse(m, kFlagConfirm | kFlagConfirmMouse, targets).sendConfirm);
}

TEST_F(HookDecisionTest, RecordingReportsTheUsersMouseWithTimeActivationAndHighData) {
    MouseEvent wheel;
    wheel.message = 0x20A;
    wheel.mouseData = 0xFF880000; // one notch towards the user
    wheel.x = 10;
    wheel.y = 20;
    wheel.time = 777;
    const MouseActions a = decision.OnMouse(wheel, kFlagRecording, targets);
    EXPECT_TRUE(a.postReport);
    EXPECT_FALSE(a.reportActivation);
    EXPECT_EQ(a.reportTime, 777u);
    // The high 16 bits of mouseData sit above the message: 0xFF88 << 16 | 0x20A = 0xFF88020A.
    EXPECT_EQ(a.reportCode, 0xFF88020Au);
    // Point packs y over x: 20 << 16 | 10.
    EXPECT_EQ(a.reportPoint, 20u << 16 | 10u);

    MouseEvent click;
    click.message = 0x204; // right button down
    // A right button press asks for activation; the message that follows it does not.
    EXPECT_TRUE(decision.OnMouse(click, kFlagRecording, targets).reportActivation);
    click.message = 0x205;
    EXPECT_FALSE(decision.OnMouse(click, kFlagRecording, targets).reportActivation);

    // Without kFlagRecording nothing is reported, and the program's own tagged events are not
    // recorded either.
    EXPECT_FALSE(decision.OnMouse(wheel, 0, targets).postReport);
    wheel.injected = true;
    wheel.extra = kInjectTagOrdinary;
    EXPECT_FALSE(decision.OnMouse(wheel, kFlagRecording, targets).postReport);
}

} // namespace
} // namespace kvhook
