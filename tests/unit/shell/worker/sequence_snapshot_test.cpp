// The copy of a sequence that the worker reads instead of the macro tree.

#include "macros/macro_test_support.h"

#include "shell/worker/sequence_snapshot.h"

#include "macros/macro_kinds.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace kv::test {
namespace {

template <class T> T& Add(CMenuMacro& menu, uint32_t id, const char* name) {
    auto macro = std::make_unique<T>();
    macro->guid = GuidOf(id);
    macro->name = name;
    return static_cast<T&>(*menu.AddChild(std::move(macro)));
}

TEST(SequenceSnapshot, CopiesKindsIdentitiesAndTheFieldsTheWalkUses) {
    CMenuMacro sequence;
    sequence.guid = GuidOf(1);
    sequence.name = "sequence";
    sequence.displayMode = kDisplaySequence;
    sequence.repeatCount = 4;
    sequence.repeatForever = 1;
    Add<CPasteMacro>(sequence, 10, "text");
    auto& inner = Add<CMenuMacro>(sequence, 20, "popup folder");
    inner.displayMode = kDisplayPopup; // still a nested sequence when reached
    inner.repeatCount = 3;
    inner.filterMode = kFilterOnlyListed;
    inner.filterList = "Notepad";
    Add<CPlayMacro>(inner, 21, "inner play");
    auto& delay = Add<CDelayMacro>(sequence, 30, "delay");
    delay.seconds = std::numeric_limits<double>::quiet_NaN();
    delay.waitForWindow = 1;
    delay.windowTitles = "foo;bar";
    auto& link = Add<CLinkMacro>(sequence, 40, "link");
    link.target = GuidOf(99);
    Add<CReplaceMacro>(sequence, 50, "replace");

    std::unique_ptr<SequenceSnapshot> snapshot = TakeSequenceSnapshot(sequence);
    ASSERT_NE(snapshot, nullptr);
    const SequenceNode& root = snapshot->menu;
    EXPECT_EQ(root.kind, kKindMenu);
    EXPECT_EQ(root.guid, GuidOf(1));
    EXPECT_EQ(root.repeatCount, 4u);
    EXPECT_TRUE(root.repeatForever);
    ASSERT_EQ(root.children.size(), 5u);

    EXPECT_EQ(root.children[0].kind, kKindPaste);
    EXPECT_EQ(root.children[0].guid, GuidOf(10));
    EXPECT_EQ(root.children[0].name, "text");

    const SequenceNode& nested = root.children[1];
    EXPECT_EQ(nested.kind, kKindMenu);
    EXPECT_EQ(nested.repeatCount, 3u);
    EXPECT_FALSE(nested.repeatForever);
    EXPECT_EQ(nested.filterMode, kFilterOnlyListed);
    EXPECT_EQ(nested.filterList, "Notepad");
    ASSERT_EQ(nested.children.size(), 1u);
    EXPECT_EQ(nested.children[0].kind, kKindPlay);
    EXPECT_EQ(nested.children[0].guid, GuidOf(21));

    const SequenceNode& delayNode = root.children[2];
    EXPECT_EQ(delayNode.kind, kKindDelay);
    EXPECT_TRUE(std::isnan(delayNode.seconds)); // the stored value, clamped only when used
    EXPECT_TRUE(delayNode.waitForWindow);
    EXPECT_EQ(delayNode.windowTitles, "foo;bar");

    // A link is resolved when the walk reaches it; it names itself, not its target.
    EXPECT_EQ(root.children[3].kind, kKindLink);
    EXPECT_EQ(root.children[3].guid, GuidOf(40));

    // A replace macro derives from the text macro but keeps its own kind.
    EXPECT_EQ(root.children[4].kind, kKindReplace);
}

TEST(SequenceSnapshot, IsIndependentOfTheTreeAfterwards) {
    auto sequence = std::make_unique<CMenuMacro>();
    sequence->repeatCount = 2;
    Add<CExecuteMacro>(*sequence, 10, "program");
    std::unique_ptr<SequenceSnapshot> snapshot = TakeSequenceSnapshot(*sequence);
    sequence.reset(); // the user-interface thread deletes the tree while the sequence runs
    ASSERT_EQ(snapshot->menu.children.size(), 1u);
    EXPECT_EQ(snapshot->menu.children[0].name, "program");
    EXPECT_EQ(snapshot->menu.repeatCount, 2u);
}

} // namespace
} // namespace kv::test
