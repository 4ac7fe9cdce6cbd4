// The registration pass over a fake claim seam: who claims what, through which service, in which order;
// the popup menus it builds and the commands they carry.

#include "macro_test_support.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"
#include "macros/menu_text.h"
#include "macros/registration.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace kv::test {
namespace {

// The system's hotkey service and the hook library's table, as far as claims go.
class FakeClaims : public IHotkeyClaims {
public:
    // Combinations that the fake system refuses, as though another program held them.
    std::set<std::pair<uint32_t, uint32_t>> heldElsewhere;    // (flags, vk) another program holds
    // Keyed by id, so registering an id twice or holding one combination under two ids can be
    // detected.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> system; // id -> (flags, vk)
    // A multiset, because two macros may add the same hook claim and each removal must match one
    // addition.
    std::multiset<std::pair<uint32_t, uint32_t>> hook;        // (key, flags)
    int registerCalls = 0;

    // Refuses a combination held elsewhere, an id already in use, or a combination already held
    // under another id; otherwise records it under the id.
    bool RegisterSystemHotkey(uint32_t id, uint32_t flags, uint32_t vk) override {
        ++registerCalls;
        EXPECT_EQ(flags & ~0x0Fu, 0u) << "the system only ever receives the low four flag bits";
        const auto combination = std::make_pair(flags, vk);
        if (heldElsewhere.contains(combination) || system.contains(id)) {
            return false;
        }
        for (const auto& [otherId, held] : system) {
            if (held == combination) {
                return false;
            }
        }
        system[id] = combination;
        return true;
    }
    void UnregisterSystemHotkey(uint32_t id) override { system.erase(id); }
    void HookHotkeyAdd(uint32_t key, uint32_t flags) override { hook.insert({key, flags}); }
    // Removes one matching claim; removing a claim that was never added fails the test.
    void HookHotkeyRemove(uint32_t key, uint32_t flags) override {
        auto found = hook.find({key, flags});
        ASSERT_NE(found, hook.end()) << "removed a hook claim that was never added: " << key << "/" << flags;
        hook.erase(found);
    }
};

// Stands in for the foreground window; an empty title means no foreground window is known.
class Foreground : public IForegroundWindow {
public:
    std::optional<std::string> title;
    std::optional<std::string> Title() override { return title; }
};

// Keeps the macros that were run, in order, instead of running them.
class RecordingRunner : public IMacroRunner {
public:
    std::vector<CMacro*> ran;
    void Run(CMacro& macro) override { ran.push_back(&macro); }
};

class RegistrationTest : public MacroStateTest {
protected:
    // Installs the fake foreground and runner before each test, so filtering and dispatch go
    // through them.
    void SetUp() override {
        MacroStateTest::SetUp();
        MacroState().foreground = &foreground;
        MacroState().runner = &runner;
    }

    // Adds a paste macro with the given hotkey under menu and returns a pointer to it; the menu
    // owns the macro.
    CMacro* Add(CMenuMacro& menu, Hotkey hotkey, const std::string& name = "m") {
        auto macro = std::make_unique<CPasteMacro>();
        macro->name = name;
        macro->SetHotkey(hotkey);
        return menu.AddChild(std::move(macro));
    }

    // A single pass with no popup factory; roots are registered in the order given, so earlier
    // trees claim a combination first.
    void Pass(std::initializer_list<CMacro*> roots) {
        RegistrationPass pass(claims, nullptr);
        for (CMacro* macro : roots) {
            pass.Register(*macro);
        }
        hookClaimsMade = pass.HookClaimsMade();
    }

    // Releases every claim the pass made, through the same fake services.
    void Release(std::initializer_list<CMacro*> roots) {
        for (CMacro* macro : roots) {
            ReleaseHotkeys(*macro, claims);
        }
    }

    FakeClaims claims;
    Foreground foreground;
    RecordingRunner runner;
    CRootMacro root;
    bool hookClaimsMade = false;
};

// Modifier flags as stored on a macro.
constexpr uint16_t kCtrlAlt = kHotkeyControl | kHotkeyAlt;
// The same modifiers in the system's flag form, as the claim services receive them.
constexpr uint32_t kSysCtrlAlt = kSysModControl | kSysModAlt;

// Ids are handed out depth first from 1: the root 1, the folder 2, its child 3, then the root's
// second child 4. Only the first of the two macros sharing Control+F5 claims it, with a single
// system call.
TEST_F(RegistrationTest, FirstMacroInDepthFirstOrderClaimsAndBothRun) {
    MacroState().ignoringExtendedFlag = true; // claims stay with the system's service
    auto* folder = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    CMacro* first = Add(*folder, {0x74, kHotkeyControl});
    CMacro* second = Add(root, {0x74, kHotkeyControl});
    Pass({&root});

    EXPECT_EQ(root.hotkeyId, 1u);
    EXPECT_EQ(folder->hotkeyId, 2u);
    EXPECT_EQ(first->hotkeyId, 3u);
    EXPECT_EQ(second->hotkeyId, 4u);
    EXPECT_EQ(first->registeredId, first->hotkeyId);
    EXPECT_EQ(first->viaRegisterHotKey, 1);
    EXPECT_EQ(second->registeredId, 0u);
    EXPECT_EQ(claims.registerCalls, 1);
    EXPECT_EQ(claims.system.size(), 1u);
    EXPECT_EQ(claims.system.at(first->hotkeyId), std::make_pair(kSysModControl, 0x74u));
    EXPECT_FALSE(hookClaimsMade);

    // Dispatch goes by value: a press runs both.
    EXPECT_TRUE(root.RunIfHotkey(Hotkey::FromHotkeyMessage(0x00740002)));
    EXPECT_EQ(runner.ran, (std::vector<CMacro*>{first, second}));

    Release({&root});
    EXPECT_TRUE(claims.system.empty());
    EXPECT_EQ(first->registeredId, 0u);
}

// One claim scenario: the settings and foreground state, whether the system refuses the
// combination, and where the claim must end up.
struct ClaimCase {
    const char* label;
    Hotkey hotkey;
    bool greedy;
    bool useExtKeyFlag;
    bool ignoring; // console foreground
    bool systemRefuses;
    bool claimed;
    bool viaSystem; // else the hook library, when claimed
    uint32_t hookKey;
    uint32_t hookFlags;
};

void PrintTo(const ClaimCase& c, std::ostream* os) {
    *os << c.label;
}

class ClaimTest : public RegistrationTest, public ::testing::WithParamInterface<ClaimCase> {};

// Sets up the scenario, makes the system refuse the combination when asked (using the low four
// translated flags and the key's low byte, as the service sees them), runs a pass, checks where
// the claim went, then checks that release leaves both services empty.
TEST_P(ClaimTest, ClaimsThroughTheRightService) {
    const ClaimCase& c = GetParam();
    MacroState().settings.greedyMode = c.greedy;
    MacroState().settings.useExtKeyFlag = c.useExtKeyFlag;
    MacroState().ignoringExtendedFlag = c.ignoring;
    if (c.systemRefuses) {
        claims.heldElsewhere.insert({TranslateModifierFlags(c.hotkey.modifiers) & 0x0F, c.hotkey.LowByte()});
    }
    CMacro* macro = Add(root, c.hotkey);
    Pass({&root});

    EXPECT_EQ(macro->registeredId != 0, c.claimed);
    // While extended keys are ignored, the claim is recorded without the extended flag.
    EXPECT_EQ(MacroState().registration.IsClaimed(Hotkey{
                  c.hotkey.key, static_cast<uint16_t>(c.ignoring ? c.hotkey.modifiers & ~kHotkeyExtended
                                                                 : c.hotkey.modifiers)}),
              c.claimed);
    if (c.claimed && c.viaSystem) {
        EXPECT_EQ(macro->viaRegisterHotKey, 1);
        EXPECT_EQ(claims.system.size(), 1u);
        EXPECT_TRUE(claims.hook.empty());
    } else if (c.claimed) {
        EXPECT_EQ(macro->viaRegisterHotKey, 0);
        EXPECT_TRUE(claims.system.empty());
        EXPECT_EQ(claims.hook, (std::multiset<std::pair<uint32_t, uint32_t>>{{c.hookKey, c.hookFlags}}));
        EXPECT_TRUE(hookClaimsMade);
    } else {
        EXPECT_TRUE(claims.system.empty());
        EXPECT_TRUE(claims.hook.empty());
    }
    Release({&root});
    EXPECT_TRUE(claims.system.empty());
    EXPECT_TRUE(claims.hook.empty());
}

// These cases cover the routing: with a console foreground the system service is used, and
// otherwise the hook library; greedy mode sends a refused combination to the hook. Keys whose code
// has no virtual-key low byte and the Windows keys 0x5B and 0x5C always go through the hook, while
// a Windows modifier on an ordinary key goes through the system.
INSTANTIATE_TEST_SUITE_P(Cases, ClaimTest,
                         ::testing::Values(ClaimCase{"system service while extended keys are ignored",
                                                     {0x41, kCtrlAlt},
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     true,
                                                     true,
                                                     0,
                                                     0},
                                           ClaimCase{"hook library while extended keys are told apart",
                                                     {0x41, kCtrlAlt},
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     0x41,
                                                     kSysCtrlAlt},
                                           ClaimCase{"extended Enter keeps its extended flag",
                                                     {0x0D, kCtrlAlt | kHotkeyExtended},
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     0x0D,
                                                     kSysCtrlAlt | kSysModExtended},
                                           ClaimCase{
                                               "extended Enter in a console goes to the system without it",
                                               {0x0D, kCtrlAlt | kHotkeyExtended},
                                               false,
                                               true,
                                               true,
                                               false,
                                               true,
                                               true,
                                               0,
                                               0},
                                           ClaimCase{"refused without greedy mode stays unclaimed",
                                                     {0x41, kCtrlAlt},
                                                     false,
                                                     false,
                                                     true,
                                                     true,
                                                     false,
                                                     false,
                                                     0,
                                                     0},
                                           ClaimCase{"refused in greedy mode goes to the hook library",
                                                     {0x41, kCtrlAlt},
                                                     true,
                                                     true,
                                                     false,
                                                     true,
                                                     true,
                                                     false,
                                                     0x41,
                                                     kSysCtrlAlt},
                                           ClaimCase{"refused in greedy mode with a console foreground too",
                                                     {0x41, kCtrlAlt},
                                                     true,
                                                     false,
                                                     true,
                                                     true,
                                                     true,
                                                     false,
                                                     0x41,
                                                     kSysCtrlAlt},
                                           ClaimCase{"a key without a virtual-key code only through the hook",
                                                     {0x2AFF, kHotkeyShift},
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     true,
                                                     false,
                                                     0x2AFF,
                                                     kSysModShift},
                                           ClaimCase{"the Windows key alone through the hook",
                                                     {0x5B, 0},
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     true,
                                                     false,
                                                     0x5B,
                                                     0},
                                           ClaimCase{"the right Windows key with Shift through the hook",
                                                     {0x5C, kHotkeyShift},
                                                     false,
                                                     true,
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     0x5C,
                                                     kSysModShift},
                                           ClaimCase{"Windows modifier through the system",
                                                     {0x45, kHotkeyWin},
                                                     false,
                                                     false,
                                                     true,
                                                     false,
                                                     true,
                                                     true,
                                                     0,
                                                     0}));

// Telling extended keys apart gives two hook claims and separate dispatch. Ignoring the extended
// flag merges the two Enter keys into one claim, held by the first macro, while a press still runs
// both macros.
TEST_F(RegistrationTest, ExtendedKeyRuleDecidesWhetherBothEnterKeysAreClaimed) {
    CMacro* mainEnter = Add(root, {0x0D, kCtrlAlt});
    CMacro* keypadEnter = Add(root, {0x0D, kCtrlAlt | kHotkeyExtended});

    MacroState().ignoringExtendedFlag = false;
    Pass({&root});
    EXPECT_NE(mainEnter->registeredId, 0u);
    EXPECT_NE(keypadEnter->registeredId, 0u);
    EXPECT_EQ(claims.hook.size(), 2u);
    // A press of the keypad Enter runs only its own macro.
    root.RunIfHotkey(Hotkey::FromHotkeyMessage(0x000D0000 | kSysCtrlAlt | kSysModExtended));
    EXPECT_EQ(runner.ran, (std::vector<CMacro*>{keypadEnter}));
    Release({&root});

    MacroState().ignoringExtendedFlag = true; // a console window came to the foreground
    runner.ran.clear();
    Pass({&root});
    EXPECT_NE(mainEnter->registeredId, 0u);
    EXPECT_EQ(keypadEnter->registeredId, 0u);
    root.RunIfHotkey(Hotkey{0x0D, kCtrlAlt});
    EXPECT_EQ(runner.ran, (std::vector<CMacro*>{mainEnter, keypadEnter}));
    Release({&root});
    EXPECT_TRUE(claims.hook.empty());
    EXPECT_TRUE(claims.system.empty());
}

// A filtered macro that is inactive for the foreground window still takes its id (2, after the
// root's 1) but makes no claim, and a press does not run it. The exclusion list "notepad" matches
// the title "readme.txt - Notepad", so the match ignores case and the listed name need not be the
// whole title.
TEST_F(RegistrationTest, MacrosInactiveForTheForegroundStayUnclaimedButTakeIds) {
    MacroState().ignoringExtendedFlag = true;
    CMacro* onlyNotepad = Add(root, {0x41, kCtrlAlt});
    onlyNotepad->filterMode = kFilterOnlyListed;
    onlyNotepad->filterList = "Notepad";
    CMacro* notInNotepad = Add(root, {0x42, kCtrlAlt});
    notInNotepad->filterMode = kFilterAllButListed;
    notInNotepad->filterList = "notepad";

    foreground.title = "Calculator";
    Pass({&root});
    EXPECT_EQ(onlyNotepad->hotkeyId, 2u);
    EXPECT_EQ(onlyNotepad->registeredId, 0u);
    EXPECT_NE(notInNotepad->registeredId, 0u);
    EXPECT_FALSE(root.RunIfHotkey(onlyNotepad->GetHotkey()));
    Release({&root});

    foreground.title = "readme.txt - Notepad";
    Pass({&root});
    EXPECT_NE(onlyNotepad->registeredId, 0u);
    EXPECT_EQ(notInNotepad->registeredId, 0u);
    EXPECT_TRUE(root.RunIfHotkey(onlyNotepad->GetHotkey()));
    EXPECT_FALSE(root.RunIfHotkey(notInNotepad->GetHotkey()));
    Release({&root});

    // With no known window, an only-listed macro stays unclaimed and an all-but-listed one is
    // claimed.
    foreground.title.reset(); // no foreground window known
    Pass({&root});
    EXPECT_EQ(onlyNotepad->registeredId, 0u);
    EXPECT_NE(notInNotepad->registeredId, 0u);
    Release({&root});
}

// Program hotkeys registered after the root continue the id count (root 1, its macro 2, then 3).
// The one repeating the macro's combination goes unclaimed, while the other claims under its own
// id.
TEST_F(RegistrationTest, ProgramHotkeysFollowTheTreesAndYieldToThem) {
    MacroState().ignoringExtendedFlag = true;
    CMacro* macro = Add(root, {0x52, kCtrlAlt});
    CMacro recordHotkey;
    recordHotkey.SetHotkey({0x52, kCtrlAlt});
    CMacro showWindow;
    showWindow.SetHotkey({0x4B, kCtrlAlt});
    Pass({&root, &recordHotkey, &showWindow});
    EXPECT_NE(macro->registeredId, 0u);
    EXPECT_EQ(recordHotkey.hotkeyId, 3u);
    EXPECT_EQ(recordHotkey.registeredId, 0u);
    EXPECT_EQ(showWindow.registeredId, showWindow.hotkeyId);
    Release({&root, &recordHotkey, &showWindow});
    EXPECT_TRUE(claims.system.empty());
}

// The replace table follows tree order, and the longest abbreviation is 5 because of "asap!".
TEST_F(RegistrationTest, ReplaceMacrosEnterTheReplaceTable) {
    auto first = std::make_unique<CReplaceMacro>();
    first->abbreviation = "btw";
    auto second = std::make_unique<CReplaceMacro>();
    second->abbreviation = "asap!";
    CMacro* firstPtr = root.AddChild(std::move(first));
    CMacro* secondPtr = root.AddChild(std::move(second));
    Pass({&root});
    const RegistrationState& state = MacroState().registration;
    ASSERT_EQ(state.replaceTable.size(), 2u);
    EXPECT_EQ(state.replaceTable[0].macro, firstPtr);
    EXPECT_EQ(state.replaceTable[1].abbreviation, "asap!");
    EXPECT_EQ(static_cast<CMacro*>(state.replaceTable[1].macro), secondPtr);
    EXPECT_EQ(state.longestAbbreviation, 5u);
    // A second pass on the same tree must not append to the table, so it still holds 2 entries,
    // not 4.
    Pass({&root}); // a new pass starts from an empty table
    EXPECT_EQ(MacroState().registration.replaceTable.size(), 2u);
}

// ReserveHotkey marks the tree's hotkeys in a separate state without claiming them, and IsClaimed
// needs the exact modifiers.
TEST_F(RegistrationTest, ReserveAndAvailabilityCoverTheWholeTree) {
    auto* folder = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    Add(*folder, {0x41, kCtrlAlt});
    Add(root, {0x2AFF, kHotkeyShift});
    RegistrationState state;
    root.ReserveHotkey(state);
    EXPECT_TRUE(state.IsClaimed({0x41, kCtrlAlt}));
    EXPECT_FALSE(state.IsClaimed({0x41, kHotkeyControl}));

    // Answers busy for key 0x41 only, and keeps every hotkey it was asked about.
    struct Probe : IHotkeyAvailability {
        std::vector<Hotkey> asked;
        bool IsFree(Hotkey hotkey) override {
            asked.push_back(hotkey);
            return hotkey.key != 0x41;
        }
    } probe;
    // In greedy mode the check succeeds without asking the probe.
    MacroState().settings.greedyMode = true;
    EXPECT_TRUE(root.CheckHotkeyFree(probe));
    EXPECT_TRUE(probe.asked.empty());
    MacroState().settings.greedyMode = false;
    EXPECT_FALSE(root.CheckHotkeyFree(probe));
    EXPECT_EQ(probe.asked.size(), 2u); // every macro with a hotkey is checked, even after a refusal
}

// ---- Popup menus

class FakePopup : public IPopupMenu {
public:
    // One appended menu entry; the value is the title key or the command, and is 0 for a submenu.
    struct Item {
        std::string kind; // "title", "command", "submenu"
        uint32_t value = 0;
        std::string text;
        FakePopup* submenu = nullptr;
    };
    std::vector<Item> items;
    void AppendTitle(uint32_t titleKey) override { items.push_back({"title", titleKey, "", nullptr}); }
    void AppendCommand(uint32_t command, const std::string& text) override {
        items.push_back({"command", command, text, nullptr});
    }
    // Keeps a pointer to the submenu's fake, so tests can compare it with the menu macro's popup.
    void AppendSubmenu(IPopupMenu& submenu, const std::string& text) override {
        items.push_back({"submenu", 0, text, static_cast<FakePopup*>(&submenu)});
    }
};

// Counts the popups made, so a test can tell which menus got one.
class FakePopupFactory : public IPopupMenuFactory {
public:
    int created = 0;
    std::unique_ptr<IPopupMenu> CreatePopup() override {
        ++created;
        return std::make_unique<FakePopup>();
    }
};

// A predictable hotkey text: "K", the key in decimal, "M", the modifiers; "spaced " comes first
// when spaced is asked for.
std::string FakeHotkeyText(Hotkey hotkey, bool spaced) {
    return std::string(spaced ? "spaced " : "") + "K" + std::to_string(hotkey.key) + "M" +
           std::to_string(hotkey.modifiers);
}

class PopupTest : public RegistrationTest {
protected:
    // A pass with the factory, so menu macros build their popups while registering.
    void MenuPass() {
        RegistrationPass pass(claims, &factory);
        pass.Register(root);
    }
    FakePopup& PopupOf(CMenuMacro& menu) { return static_cast<FakePopup&>(*menu.popup); }
    // The texts of the non-title items, in menu order.
    std::vector<std::string> Texts(CMenuMacro& menu) {
        std::vector<std::string> texts;
        for (const auto& item : PopupOf(menu).items) {
            if (item.kind != "title") {
                texts.push_back(item.text);
            }
        }
        return texts;
    }
    FakePopupFactory factory;
};

// An item with its own accelerator keeps that letter in upper case; the others take digits 1, 2,
// 3… in turn, so E&xit uses no digit. A doubled && stays escaped, a lone trailing & becomes &&,
// and the hotkey text follows a tab, here K116M2 for Control+0x74.
TEST_F(PopupTest, ItemTextsCarryAcceleratorLetters) {
    MacroState().hotkeyText = &FakeHotkeyText;
    Add(root, {}, "Notes");
    Add(root, {}, "E&xit");
    Add(root, {0x74, kHotkeyControl}, "Mail");
    Add(root, {}, "Fish && Chips");
    Add(root, {}, "Rock&");
    Add(root, {}, "&&Tom && &jerry");
    MenuPass();
    EXPECT_EQ(Texts(root),
              (std::vector<std::string>{"&1  Notes", "&X  Exit", "&2  Mail\tK116M2", "&3  Fish && Chips",
                                        "&4  Rock&&", "&J  &&Tom && jerry"}));

    // With lettersFirstInMenu, the same items are numbered A, B… instead of 1, 2….
    MacroState().settings.lettersFirstInMenu = true;
    MenuPass();
    EXPECT_EQ(Texts(root)[0], "&A  Notes");
    EXPECT_EQ(Texts(root)[2], "&B  Mail\tK116M2");
}

// The nine digits 1–9 and the 26 letters A–Z give 35 accelerators, so item9 gets A, item34 gets Z,
// and item35 onward get none.
TEST_F(PopupTest, OnlyTheFirst35ItemsWithoutLettersGetOne) {
    for (int i = 0; i < 40; ++i) {
        Add(root, {}, "item" + std::to_string(i));
    }
    MenuPass();
    const auto texts = Texts(root);
    ASSERT_EQ(texts.size(), 40u);
    EXPECT_EQ(texts[0], "&1  item0");
    EXPECT_EQ(texts[9], "&A  item9");
    EXPECT_EQ(texts[34], "&Z  item34");
    EXPECT_EQ(texts[35], "item35");
    EXPECT_EQ(texts[39], "item39");
}

// A popup-mode menu becomes a submenu item with its own title, while a sequence menu becomes a
// single command, kMenuCommandBase plus its hotkey id. Each popup starts with a title item whose
// value is a key into menuTitles.
TEST_F(PopupTest, MenusBecomeSubmenusAndSequencesCommands) {
    root.name = "Root";
    auto* sub = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    sub->name = "Sub";
    CMacro* inSub = Add(*sub, {}, "inner");
    auto* sequence = static_cast<CMenuMacro*>(root.AddChild(std::make_unique<CMenuMacro>()));
    sequence->name = "Seq";
    sequence->displayMode = kDisplaySequence;
    CMacro* inSequence = Add(*sequence, {}, "step");
    MenuPass();

    EXPECT_EQ(factory.created, 2); // the root and the popup folder; a sequence has none
    EXPECT_EQ(sequence->popup, nullptr);
    EXPECT_NE(inSequence->hotkeyId, 0u); // its children still take part in the pass
    const auto& items = PopupOf(root).items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, "title");
    EXPECT_EQ(MacroState().registration.menuTitles.at(items[0].value), "Root");
    EXPECT_EQ(items[1].kind, "submenu");
    EXPECT_EQ(items[1].submenu, sub->popup.get());
    EXPECT_EQ(items[1].text, "&1  Sub");
    EXPECT_EQ(items[2].kind, "command");
    EXPECT_EQ(items[2].value, kMenuCommandBase + sequence->hotkeyId);
    const auto& subItems = PopupOf(*sub).items;
    EXPECT_EQ(MacroState().registration.menuTitles.at(subItems[0].value), "Sub");
    EXPECT_EQ(subItems[1].value, kMenuCommandBase + inSub->hotkeyId);

    // Releasing also drops every popup.
    ReleaseHotkeys(root, claims);
    EXPECT_EQ(root.popup, nullptr);
    EXPECT_EQ(sub->popup, nullptr);
}

// items[0] is the title, so macros[4500] sits at items[4501]; running its command must find
// exactly that macro among 5000.
TEST_F(PopupTest, PopupCommandsRunExactlyTheirMacroInLargeTrees) {
    // More macros than 12 bits of command can tell apart.
    std::vector<CMacro*> macros;
    for (int i = 0; i < 5000; ++i) {
        macros.push_back(Add(root, {}, "m"));
    }
    MenuPass();
    const auto& items = PopupOf(root).items;
    CMacro* late = macros[4500];
    const uint32_t command = items[4501].value;
    EXPECT_EQ(command, kMenuCommandBase + late->hotkeyId);
    EXPECT_TRUE(root.RunIfCommand(command));
    EXPECT_EQ(runner.ran, (std::vector<CMacro*>{late}));
    EXPECT_FALSE(root.RunIfCommand(0x1234)); // not a macro command
}

// The root takes id 1, so child i takes id i + 2 and sits at items[i + 1]. The item at index
// kMaxMenuCommand - kMenuCommandBase - 1 therefore gets command kMaxMenuCommand exactly, and items
// past it get command 0, which runs nothing.
TEST_F(PopupTest, HotkeyIdsBeyondTheCommandRangeGetGrayedItems) {
    const int count = static_cast<int>(kMaxMenuCommand - kMenuCommandBase) + 10;
    for (int i = 0; i < count; ++i) {
        Add(root, {}, "m");
    }
    MenuPass();
    const auto& items = PopupOf(root).items;
    const auto& lastItem = items.back();
    EXPECT_EQ(lastItem.value, 0u);
    EXPECT_EQ(root.children.back()->hotkeyId, static_cast<uint32_t>(count) + 1);
    const auto& lastFitting = items[kMaxMenuCommand - kMenuCommandBase - 1];
    EXPECT_EQ(lastFitting.value, kMaxMenuCommand);
    EXPECT_FALSE(root.RunIfCommand(0));
    EXPECT_TRUE(runner.ran.empty());
}

} // namespace
} // namespace kv::test
