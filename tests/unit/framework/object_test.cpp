// Run-time class information and the registration table.

#include "archive_test_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kv {
namespace {

// Derivation holds for the class itself, its base and CObject, but not downward or across to a
// sibling. Through a base pointer, GetRuntimeClass reports the most-derived class, and
// DynamicDowncast to an unrelated class gives nullptr.
TEST(RuntimeClass, DerivationChain) {
    const CRuntimeClass* node = KV_RUNTIME_CLASS(CArchiveTestNode);
    const CRuntimeClass* leaf = KV_RUNTIME_CLASS(CArchiveTestLeaf);
    EXPECT_TRUE(leaf->IsDerivedFrom(node));
    EXPECT_TRUE(leaf->IsDerivedFrom(leaf));
    EXPECT_TRUE(leaf->IsDerivedFrom(KV_RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(node->IsDerivedFrom(leaf));
    EXPECT_FALSE(leaf->IsDerivedFrom(KV_RUNTIME_CLASS(CArchiveTestOther)));

    CArchiveTestLeaf object;
    CObject* base = &object;
    EXPECT_EQ(base->GetRuntimeClass(), leaf);
    EXPECT_EQ(DynamicDowncast<CArchiveTestNode>(base), &object);
    EXPECT_EQ(DynamicDowncast<CArchiveTestOther>(base), nullptr);
    EXPECT_EQ(std::string(leaf->className), "CArchiveTestLeaf");
    EXPECT_EQ(leaf->schema, 2);
    // The leaf uses the plain serial form and the versioned class the old-schemas form, which sets
    // this flag.
    EXPECT_FALSE(leaf->readsOldSchemas);
    EXPECT_TRUE(KV_RUNTIME_CLASS(CArchiveTestVersioned)->readsOldSchemas);
}

// The table is ordered by class name as std::string compares names. Each entry has a factory and
// is found again by its own name.
TEST(RegistrationTable, HoldsEveryStoredClassByName) {
    const auto classes = RegisteredClasses();
    EXPECT_TRUE(std::is_sorted(classes.begin(), classes.end(), [](const auto* x, const auto* y) {
        return std::string(x->className) < std::string(y->className);
    }));
    for (const CRuntimeClass* cls :
         {KV_RUNTIME_CLASS(CArchiveTestNode), KV_RUNTIME_CLASS(CArchiveTestLeaf),
          KV_RUNTIME_CLASS(CArchiveTestOther), KV_RUNTIME_CLASS(CArchiveTestVersioned)}) {
        EXPECT_NE(std::find(classes.begin(), classes.end(), cls), classes.end()) << cls->className;
        EXPECT_EQ(FindRuntimeClass(cls->className), cls);
    }
    // Classes that are only known to type checks are not in the table.
    EXPECT_EQ(FindRuntimeClass("CArchiveTestAbstract"), nullptr);
    // CObject itself is not in the table either.
    EXPECT_EQ(FindRuntimeClass("CObject"), nullptr);
    for (const CRuntimeClass* cls : classes) {
        EXPECT_NE(cls->factory, nullptr) << cls->className;
        EXPECT_EQ(FindRuntimeClass(cls->className), cls) << cls->className;
    }
}

// One creation request: the name and the required base, where nullptr accepts any class. Then the
// expected error, and the class the new object must have, or nullptr when nothing may be created.
struct CreateCase {
    const char* name;
    const CRuntimeClass* expected;
    ArchiveError error;
    const CRuntimeClass* created;
};

// Names must match exactly, case included. A registered class outside the required base gives
// WrongClass. An unregistered, empty or type-check-only name gives UnknownClass.
TEST(RegistrationTable, CreationByName) {
    const CRuntimeClass* node = KV_RUNTIME_CLASS(CArchiveTestNode);
    const CRuntimeClass* leaf = KV_RUNTIME_CLASS(CArchiveTestLeaf);
    const CreateCase cases[] = {
        {"CArchiveTestLeaf", node, ArchiveError::None, leaf},
        {"CArchiveTestLeaf", nullptr, ArchiveError::None, leaf},
        {"CArchiveTestNode", node, ArchiveError::None, node},
        {"CArchiveTestNode", leaf, ArchiveError::WrongClass, nullptr},
        {"CArchiveTestOther", node, ArchiveError::WrongClass, nullptr},
        {"CNoSuchClass", nullptr, ArchiveError::UnknownClass, nullptr},
        {"", nullptr, ArchiveError::UnknownClass, nullptr},
        {"carchivetestnode", nullptr, ArchiveError::UnknownClass, nullptr},
        {"CArchiveTestAbstract", nullptr, ArchiveError::UnknownClass, nullptr},
    };
    for (const auto& c : cases) {
        // Preset to BadData so each case shows the call writes the error, None included.
        ArchiveError error = ArchiveError::BadData;
        auto object = CreateObjectByName(c.name, c.expected, &error);
        EXPECT_EQ(error, c.error) << c.name;
        if (c.created == nullptr) {
            EXPECT_EQ(object, nullptr) << c.name;
        } else {
            ASSERT_NE(object, nullptr) << c.name;
            EXPECT_EQ(object->GetRuntimeClass(), c.created) << c.name;
        }
    }
    // No node created in the loop is still alive once each result has gone out of scope.
    EXPECT_EQ(CArchiveTestNode::liveCount, 0);
}

// Names stay with their first descriptor: another descriptor under a taken name is refused, and
// lookup still returns the first. Registering the same descriptor again succeeds, and nullptr is
// refused.
TEST(RegistrationTable, ANameStaysWithItsFirstClass) {
    const CRuntimeClass impostor = {"CArchiveTestNode", 1, false, &CArchiveTestOther::CreateInstance,
                                    &CObject::classInfo};
    EXPECT_FALSE(RegisterRuntimeClass(&impostor));
    EXPECT_EQ(FindRuntimeClass("CArchiveTestNode"), KV_RUNTIME_CLASS(CArchiveTestNode));
    // Registering the same class again (a library's explicit registration after static initialisation).
    EXPECT_TRUE(RegisterRuntimeClass(KV_RUNTIME_CLASS(CArchiveTestNode)));
    EXPECT_FALSE(RegisterRuntimeClass(nullptr));
}

} // namespace
} // namespace kv
