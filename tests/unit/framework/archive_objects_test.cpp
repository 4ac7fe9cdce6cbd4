// Object references: class tags, indices, back references, schemas, and errors for crafted inputs.

#include "archive_test_classes.h"
#include "byte_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

using kvtest::ByteBuilder;
using Bytes = std::vector<uint8_t>;

// Class names as the reader looks them up in the registry; the reader matches them
// case-sensitively, so "CArchiveTestnode" is an unknown class.
constexpr const char* kNode = "CArchiveTestNode";
constexpr const char* kLeaf = "CArchiveTestLeaf";
constexpr const char* kOther = "CArchiveTestOther";
constexpr const char* kVersioned = "CArchiveTestVersioned";

// Node fields before the children: value, flags, label.
ByteBuilder& NodeHead(ByteBuilder& b, uint32_t value, std::string_view label = "") {
    // The flags byte is always 0 here. Callers append the child count, then the children, then the
    // link (Null or an index), and for a leaf the weight after the link.
    return b.Dword(value).Byte(0).String(label);
}

// After each test, every node must be destroyed. A read that fails partway must therefore delete
// what it already built, and objects shared through links must not be deleted twice.
class ArchiveObjects : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(CArchiveTestNode::liveCount, 0) << "objects leaked or deleted twice";
    }
};

// Builds a childless leaf with no link; only the value and weight differ between callers.
std::unique_ptr<CArchiveTestLeaf> Leaf(uint32_t value, double weight) {
    auto leaf = std::make_unique<CArchiveTestLeaf>();
    leaf->value = value;
    leaf->weight = weight;
    return leaf;
}

// The first object of a class carries the class name and schema, and later ones refer to it by
// class index. An object met a second time is written as an object index instead of again in full.
TEST_F(ArchiveObjects, ClassNameOnceThenClassIndex) {
    CArchiveTestNode menu;
    menu.value = 7;
    menu.flags = 2;
    menu.label = "menu";
    for (uint32_t i = 0; i < 3; ++i) {
        menu.children.push_back(Leaf(10 + i, 0.5 * i));
    }
    // The second leaf gets index 5 when it is written as a child, so the menu's link, written
    // after all its children, becomes ObjectIndex(5).
    menu.link = menu.children[1].get(); // written a second time: a back reference

    Bytes out;
    CArchive ar(&out);
    ar.WriteObject(&menu);
    ASSERT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());

    // Indices: 1 node class, 2 menu, 3 leaf class, 4 to 6 the leaves.
    ByteBuilder expected;
    // The node class is stored with schema 1. The three leaves follow the count, and the menu's
    // own link is the ObjectIndex(5) at the very end.
    expected.NewClass(kNode, 1).Dword(7).Byte(2).String("menu").Count(3);
    // The leaf class is stored with schema 2. Each leaf is a node head, a count of 0, a Null link
    // and then its weight, here 0.5 * 0.
    expected.NewClass(kLeaf, 2).Dword(10).Byte(0).String("").Count(0).Null().Double(0.0);
    // The second and third leaves reuse class index 3, with weights 0.5 * 1 and 0.5 * 2.
    expected.ClassIndex(3).Dword(11).Byte(0).String("").Count(0).Null().Double(0.5);
    expected.ClassIndex(3).Dword(12).Byte(0).String("").Count(0).Null().Double(1.0);
    expected.ObjectIndex(5);
    EXPECT_EQ(out, expected.bytes);
}

// Indices as read: 1 node class, 2 menu, 3 leaf class, 4 first leaf, 5 the second child (class 1,
// so a plain node), 6 third leaf.
TEST_F(ArchiveObjects, ReadsATreeWithItsBackReference) {
    ByteBuilder b;
    NodeHead(b.NewClass(kNode, 1), 7, "menu").Count(3);
    NodeHead(b.NewClass(kLeaf, 2), 10).Count(0).Null().Double(0.25);
    // Class index 1 makes this child a plain node, so it has no weight after its Null link.
    NodeHead(b.ClassIndex(1), 11).Count(0).Null();
    // Class index 3 is the leaf class. Object 4, the first leaf, is already complete, so the link
    // resolves as a back reference.
    NodeHead(b.ClassIndex(3), 12).Count(0).ObjectIndex(4).Double(2.5); // link to the first leaf
    b.ObjectIndex(5);                                                  // the menu's link: the plain node

    CArchive ar(b.bytes);
    auto menu = ar.ReadNewObject<CArchiveTestNode>();
    ASSERT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
    ASSERT_TRUE(menu);
    // Every byte was consumed, so the menu's trailing link was read as the last item.
    EXPECT_TRUE(ar.AtEnd());
    EXPECT_EQ(menu->GetRuntimeClass(), KV_RUNTIME_CLASS(CArchiveTestNode));
    EXPECT_EQ(menu->label, "menu");
    ASSERT_EQ(menu->children.size(), 3u);
    const auto* first = DynamicDowncast<CArchiveTestLeaf>(menu->children[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->weight, 0.25);
    EXPECT_EQ(DynamicDowncast<CArchiveTestLeaf>(menu->children[1].get()), nullptr);
    const auto* third = DynamicDowncast<CArchiveTestLeaf>(menu->children[2].get());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->value, 12u);
    EXPECT_EQ(third->weight, 2.5);
    EXPECT_EQ(third->link, first);
    EXPECT_EQ(menu->link, menu->children[1].get());
}

// A round trip through writer and reader, then a second write of the copy to check that the byte
// layout is reproduced.
TEST_F(ArchiveObjects, WriteThenReadGivesTheSameTree) {
    CArchiveTestNode root;
    // At 400 bytes the label is too long for the one-byte length form; it uses 0xFF plus a word,
    // like the 300 case in the primitives test.
    root.label = std::string(400, 'r');
    auto folder = std::make_unique<CArchiveTestNode>();
    folder->value = 0xFFFFFFFF;
    folder->flags = 3;
    folder->children.push_back(Leaf(1, -1.0));
    folder->children.push_back(std::make_unique<CArchiveTestNode>());
    root.children.push_back(std::move(folder));
    root.children.push_back(Leaf(2, 1e300));
    // The grandchild is written inside the folder, before root's link. Root's link, written after
    // root's children, is therefore a back reference.
    root.link = root.children[0]->children[0].get();

    Bytes out;
    CArchive writer(&out);
    writer.WriteObject(&root);
    ASSERT_TRUE(writer.Ok());

    CArchive reader(out);
    auto copy = reader.ReadNewObject<CArchiveTestNode>();
    ASSERT_TRUE(reader.Ok()) << ArchiveErrorName(reader.Error());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->label, root.label);
    ASSERT_EQ(copy->children.size(), 2u);
    const auto& readFolder = *copy->children[0];
    EXPECT_EQ(readFolder.value, 0xFFFFFFFFu);
    EXPECT_EQ(readFolder.flags, 3);
    ASSERT_EQ(readFolder.children.size(), 2u);
    EXPECT_EQ(static_cast<CArchiveTestLeaf&>(*readFolder.children[0]).weight, -1.0);
    EXPECT_EQ(static_cast<CArchiveTestLeaf&>(*copy->children[1]).weight, 1e300);
    EXPECT_EQ(copy->link, readFolder.children[0].get());

    // Writing the copy gives the same bytes.
    Bytes again;
    CArchive rewriter(&again);
    rewriter.WriteObject(copy.get());
    // Equal bytes mean the reader built the same children, links and field values that the writer
    // used.
    EXPECT_EQ(again, out);
}

// With enough objects, class and object indices no longer fit in the short forms. The leaf class is
// given index 0x7FFF exactly (whose short form would collide with the new-class tag), and the first leaf
// index 0x8000.
TEST_F(ArchiveObjects, BigIndicesPastTheShortForms) {
    // Index 1 is the node class, 2 the root and 3 to 0x7FFE the nodes. The leaf class then takes
    // 0x7FFF, the first leaf 0x8000 and the second leaf 0x8001.
    constexpr uint32_t kNodes = 0x7FFC; // indices 3 .. 0x7FFE
    CArchiveTestNode root;
    for (uint32_t i = 0; i < kNodes; ++i) {
        auto node = std::make_unique<CArchiveTestNode>();
        node->value = i;
        root.children.push_back(std::move(node));
    }
    // children[kNodes - 2] has index 3 + 0x7FFA = 0x7FFD, which still fits the short object-index
    // form.
    root.children.back()->link = root.children[kNodes - 2].get(); // index 0x7FFD: short form
    root.children.push_back(Leaf(1, 1.0));                        // new class 0x7FFF, object 0x8000
    root.children.push_back(Leaf(2, 2.0));                        // big class index 0x7FFF
    root.link = root.children[kNodes].get();                      // big object index 0x8000

    ByteBuilder expected;
    // The root's count is written before its children, and it includes the two leaves after the
    // nodes.
    NodeHead(expected.NewClass(kNode, 1), 0).Count(kNodes + 2);
    for (uint32_t i = 0; i < kNodes; ++i) {
        // Each plain node is its head, a count of 0 and a link; only the last node's link is a
        // back reference.
        NodeHead(expected.ClassIndex(1), i).Count(0);
        if (i + 1 == kNodes) {
            expected.ObjectIndex(0x7FFD);
        } else {
            expected.Null();
        }
    }
    NodeHead(expected.NewClass(kLeaf, 2), 1).Count(0).Null().Double(1.0);
    // The second leaf needs class index 0x7FFF, which cannot use the short form, so the big
    // class-index form is written.
    NodeHead(expected.BigClassIndex(0x7FFF), 2).Count(0).Null().Double(2.0);
    // Root's link to the first leaf at 0x8000 is written after all children, in the big
    // object-index form.
    expected.BigObjectIndex(0x8000);

    Bytes out;
    CArchive writer(&out);
    writer.WriteObject(&root);
    ASSERT_TRUE(writer.Ok());
    // The size is compared first, and equality goes through EXPECT_TRUE, so a failure does not
    // print two buffers of hundreds of thousands of bytes.
    ASSERT_EQ(out.size(), expected.bytes.size());
    EXPECT_TRUE(out == expected.bytes);

    CArchive reader(expected.bytes);
    auto copy = reader.ReadNewObject<CArchiveTestNode>();
    ASSERT_TRUE(reader.Ok()) << ArchiveErrorName(reader.Error());
    ASSERT_EQ(copy->children.size(), kNodes + 2);
    EXPECT_EQ(copy->children[kNodes - 1]->link, copy->children[kNodes - 2].get());
    EXPECT_EQ(copy->children[kNodes + 1]->GetRuntimeClass(), KV_RUNTIME_CLASS(CArchiveTestLeaf));
    EXPECT_EQ(copy->link, copy->children[kNodes].get());
}

// Index 1 is class Other and index 2 the first object. The big class index 1 creates object 3, and
// the big object index 2 refers back to the first object.
TEST_F(ArchiveObjects, BigFormsOfSmallIndicesAreAccepted) {
    ByteBuilder b;
    b.NewClass(kOther, 1).Byte(1);
    b.BigClassIndex(1).Byte(2);
    b.BigObjectIndex(2);
    CArchive ar(b.bytes);
    auto first = ar.ReadNewObject<CArchiveTestOther>();
    auto second = ar.ReadNewObject<CArchiveTestOther>();
    // A back reference creates nothing: created is false, and both earlier and get() give the
    // object the archive already handed out.
    ObjectRead third = ar.ReadObject(KV_RUNTIME_CLASS(CArchiveTestOther), BackReference::Allow);
    ASSERT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
    EXPECT_EQ(second->tag, 2);
    EXPECT_FALSE(third.created);
    EXPECT_EQ(third.earlier, first.get());
    EXPECT_EQ(third.get(), first.get());
}

// A Null tag reads as no object and no error, even with back references refused, and it consumes
// its bytes.
TEST_F(ArchiveObjects, NullReference) {
    const Bytes bytes = ByteBuilder().Null().bytes;
    CArchive ar(bytes);
    ObjectRead read = ar.ReadObject(KV_RUNTIME_CLASS(CArchiveTestNode), BackReference::Refuse);
    EXPECT_TRUE(ar.Ok());
    EXPECT_EQ(read.get(), nullptr);
    EXPECT_TRUE(ar.AtEnd());
}

// seen is the schema that Serialize reported; a and b are the fields read, and nested tells
// whether a nested object was read.
struct SchemaCase {
    const char* name;
    Bytes bytes;
    uint16_t seen;
    uint32_t a, b;
    bool nested;
};

// Schema 1 stores only a, schema 2 adds b, and schema 3 adds a nested object reference. The nested
// case reuses class index 1, so the nested object is also read as schema 3 (7, 8, Null).
TEST(ArchiveSchemas, OldSchemasReachSerialize) {
    const SchemaCase cases[] = {
        {"schema 1", ByteBuilder().NewClass(kVersioned, 1).Dword(5).bytes, 1, 5, 0, false},
        {"schema 2", ByteBuilder().NewClass(kVersioned, 2).Dword(5).Dword(6).bytes, 2, 5, 6, false},
        {"schema 3", ByteBuilder().NewClass(kVersioned, 3).Dword(5).Dword(6).Null().bytes, 3, 5, 6, false},
        {"schema 3 with a nested schema 3",
         ByteBuilder().NewClass(kVersioned, 3).Dword(5).Dword(6).ClassIndex(1).Dword(7).Dword(8).Null().bytes,
         3, 5, 6, true},
    };
    // Each case gets its own archive, so class indices start again at 1.
    for (const auto& c : cases) {
        CArchive ar(c.bytes);
        auto object = ar.ReadNewObject<CArchiveTestVersioned>();
        ASSERT_TRUE(ar.Ok()) << c.name << ": " << ArchiveErrorName(ar.Error());
        EXPECT_TRUE(ar.AtEnd()) << c.name;
        EXPECT_EQ(object->seenSchema, c.seen) << c.name;
        EXPECT_EQ(object->a, c.a) << c.name;
        EXPECT_EQ(object->b, c.b) << c.name;
        EXPECT_EQ(object->nested != nullptr, c.nested) << c.name;
    }
}

// Index 1 is the schema-3 class entry and 2 the outer object. Index 3 is the second, schema-1
// entry, 4 the nested object and 5 the later object.
TEST(ArchiveSchemas, EachObjectSeesItsOwnStoredSchema) {
    // A second class tag for the same class with another schema: the nested object is read as schema 1,
    // and the outer object's schema is back when its Serialize goes on.
    ByteBuilder b;
    b.NewClass(kVersioned, 3).Dword(1).Dword(2).NewClass(kVersioned, 1).Dword(3);
    b.ClassIndex(3).Dword(4); // a later object of the schema-1 class entry
    CArchive ar(b.bytes);
    auto outer = ar.ReadNewObject<CArchiveTestVersioned>();
    auto later = ar.ReadNewObject<CArchiveTestVersioned>();
    ASSERT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
    EXPECT_EQ(outer->seenSchema, 3);
    ASSERT_TRUE(outer->nested);
    EXPECT_EQ(outer->nested->seenSchema, 1);
    EXPECT_EQ(outer->nested->a, 3u);
    EXPECT_EQ(outer->schemaAfterNested, 3);
    EXPECT_EQ(later->seenSchema, 1);
    EXPECT_EQ(later->a, 4u);
    // Once no object is being read, the archive reports kNoSchema instead of the last schema it
    // saw.
    EXPECT_EQ(ar.GetObjectSchema(), kNoSchema);
}

// When writing, Serialize sees the class's current schema, 3. The default b of 0 and the Null
// nested reference are written in schema-3 layout.
TEST(ArchiveSchemas, WritingShowsTheClassSchema) {
    CArchiveTestVersioned object;
    object.a = 1;
    Bytes out;
    CArchive ar(&out);
    ar.WriteObject(&object);
    ASSERT_TRUE(ar.Ok());
    EXPECT_EQ(object.seenSchema, 3);
    EXPECT_EQ(out, ByteBuilder().NewClass(kVersioned, 3).Dword(1).Dword(0).Null().bytes);
}

// ---- Errors for crafted inputs

struct ErrorCase {
    const char* name;
    Bytes bytes;
    int leadingObjects; // objects read first (any class, back references allowed)
    // The class handed to ReadObject; nullptr accepts any class.
    const CRuntimeClass* expected;
    BackReference refs;
    ArchiveError error;
};

// Builds depth nodes, each holding one child except the innermost. Each node's link follows its
// children, so all Null links come at the end, innermost first.
Bytes Nested(int depth) {
    ByteBuilder b;
    for (int i = 0; i < depth; ++i) {
        if (i == 0) {
            b.NewClass(kNode, 1);
        } else {
            b.ClassIndex(1);
        }
        NodeHead(b, static_cast<uint32_t>(i)).Count(i + 1 < depth ? 1 : 0);
    }
    for (int i = 0; i < depth; ++i) {
        b.Null(); // the links, innermost first
    }
    return b.bytes;
}

TEST_F(ArchiveObjects, EveryErrorKindForCraftedInput) {
    const CRuntimeClass* node = KV_RUNTIME_CLASS(CArchiveTestNode);
    const CRuntimeClass* leaf = KV_RUNTIME_CLASS(CArchiveTestLeaf);
    const auto refuse = BackReference::Refuse;
    const auto allow = BackReference::Allow;
    using E = ArchiveError;
    const Bytes other = ByteBuilder().NewClass(kOther, 1).Byte(0).bytes; // class 1, object 2

    // Notes on some cases: a new-class tag is the word 0xFFFF, a schema word, a name length word
    // and the name, while 0x7FFF announces a dword class index. Children refuse back references
    // whatever the caller allows. A link may not name an object whose Serialize has not finished
    // (the root being read, or the node itself). Flags 9 is a value the node class rejects.
    const ErrorCase cases[] = {
        {"empty input", {}, 0, node, refuse, E::Truncated},
        {"half a tag", {0xFF}, 0, node, refuse, E::Truncated},
        {"class name cut short", ByteBuilder().Word(0xFFFF).Word(1).Word(16).Raw("CArchive").bytes, 0, node,
         refuse, E::Truncated},
        {"schema cut short", ByteBuilder().Word(0xFFFF).Byte(1).bytes, 0, node, refuse, E::Truncated},
        {"field cut short", ByteBuilder().NewClass(kNode, 1).Dword(1).bytes, 0, node, refuse, E::Truncated},
        {"big index cut short", ByteBuilder().Word(0x7FFF).Word(1).bytes, 0, node, allow, E::Truncated},
        {"label longer than the data",
         ByteBuilder().NewClass(kNode, 1).Dword(1).Byte(0).Byte(0xFF).Word(0xFFFF).Dword(0xFFFFFFF0).bytes, 0,
         node, refuse, E::Truncated},
        {"child count beyond the data",
         NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(0x7FFFFFFF).Null().bytes, 0, node, refuse,
         E::Truncated},
        {"missing child", NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(1).bytes, 0, node, refuse,
         E::Truncated},
        {"unknown class", ByteBuilder().NewClass("CNoSuchClass", 1).Dword(0).bytes, 0, nullptr, refuse,
         E::UnknownClass},
        {"class name differs in case", ByteBuilder().NewClass("CArchiveTestnode", 1).bytes, 0, nullptr,
         refuse, E::UnknownClass},
        {"class that is never stored", ByteBuilder().NewClass("CArchiveTestAbstract", 1).bytes, 0, nullptr,
         refuse, E::UnknownClass},
        {"the base class", ByteBuilder().NewClass("CObject", 0xFFFF).bytes, 0, nullptr, refuse,
         E::UnknownClass},
        {"empty class name", ByteBuilder().NewClass("", 1).bytes, 0, nullptr, refuse, E::UnknownClass},
        {"unrelated class", other, 0, node, refuse, E::WrongClass},
        {"base class where the derived one is expected",
         NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(0).Null().bytes, 0, leaf, refuse, E::WrongClass},
        {"child of the wrong kind",
         NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(1).NewClass(kOther, 1).Byte(0).Null().bytes, 0,
         node, refuse, E::WrongClass},
        {"back reference of the wrong kind", ByteBuilder().Append(other).ObjectIndex(2).bytes, 1, node, allow,
         E::WrongClass},
        {"schema of a class without old schemas", ByteBuilder().NewClass(kNode, 2).bytes, 0, node, refuse,
         E::BadSchema},
        {"schema 0", ByteBuilder().NewClass(kOther, 0).Byte(0).bytes, 0, nullptr, refuse, E::BadSchema},
        {"newer schema than the class reads", ByteBuilder().NewClass(kVersioned, 4).Dword(0).bytes, 0,
         nullptr, refuse, E::BadSchema},
        {"nesting too deep", Nested(static_cast<int>(kMaxObjectDepth) + 1), 0, node, refuse,
         E::NestedTooDeep},
        {"class index 0", ByteBuilder().ClassIndex(0).bytes, 0, nullptr, refuse, E::BadIndex},
        {"class index never given", ByteBuilder().Append(other).ClassIndex(3).bytes, 1, nullptr, refuse,
         E::BadIndex},
        {"class index of an object", ByteBuilder().Append(other).ClassIndex(2).bytes, 1, nullptr, refuse,
         E::BadIndex},
        {"big class index 0", ByteBuilder().BigClassIndex(0).bytes, 0, nullptr, refuse, E::BadIndex},
        {"big class index never given", ByteBuilder().BigClassIndex(0x7FFFFFFF).bytes, 0, nullptr, refuse,
         E::BadIndex},
        {"big object index 0", ByteBuilder().BigObjectIndex(0).bytes, 0, nullptr, allow, E::BadIndex},
        {"back reference to nothing", ByteBuilder().Append(other).ObjectIndex(3).bytes, 1, nullptr, allow,
         E::BadIndex},
        {"back reference to a class", ByteBuilder().Append(other).ObjectIndex(1).bytes, 1, nullptr, allow,
         E::BadIndex},
        {"back reference where refused", ByteBuilder().Append(other).ObjectIndex(2).bytes, 1, nullptr, refuse,
         E::BackReference},
        {"big back reference where refused", ByteBuilder().Append(other).BigObjectIndex(2).bytes, 1, nullptr,
         refuse, E::BackReference},
        {"back reference in a children list",
         NodeHead(NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(2).ClassIndex(1), 2)
             .Count(0)
             .Null()
             .ObjectIndex(3)
             .Null()
             .bytes,
         0, node, allow, E::BackReference},
        {"link to an ancestor still being read",
         NodeHead(NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(1).ClassIndex(1), 2)
             .Count(0)
             .ObjectIndex(2)
             .Null()
             .bytes,
         0, node, allow, E::BackReference},
        {"link to itself", NodeHead(ByteBuilder().NewClass(kNode, 1), 1).Count(0).ObjectIndex(2).bytes, 0,
         node, allow, E::BackReference},
        {"field value a class rejects", ByteBuilder().NewClass(kNode, 1).Dword(1).Byte(9).String("").bytes, 0,
         node, refuse, E::BadData},
    };
    // A fresh archive for each case, so indices and errors do not carry over between cases.
    for (const auto& c : cases) {
        CArchive ar(c.bytes);
        // Leading objects are kept alive in this vector. A dropped one would make a later
        // ObjectIndex(2) fail with BackReference instead of the error under test.
        std::vector<ObjectRead> leading;
        for (int i = 0; i < c.leadingObjects; ++i) {
            // Leading reads accept any class and allow back references, so they only set up the
            // index table.
            leading.push_back(ar.ReadObject(nullptr, BackReference::Allow));
            ASSERT_TRUE(ar.Ok()) << c.name;
        }
        ObjectRead read = ar.ReadObject(c.expected, c.refs);
        EXPECT_EQ(ar.Error(), c.error) << c.name << ": got " << ArchiveErrorName(ar.Error());
        EXPECT_EQ(read.get(), nullptr) << c.name;
        EXPECT_FALSE(read.created) << c.name;
        // Checks that the failing read deleted every node it had created before the error.
        EXPECT_EQ(CArchiveTestNode::liveCount, 0) << c.name << ": the partly read object was not deleted";
    }
}

// Exactly kMaxObjectDepth levels are still accepted, one fewer than the "nesting too deep" case.
TEST_F(ArchiveObjects, NestingUpToTheLimitIsRead) {
    const Bytes bytes = Nested(static_cast<int>(kMaxObjectDepth));
    CArchive ar(bytes);
    auto root = ar.ReadNewObject<CArchiveTestNode>();
    ASSERT_TRUE(ar.Ok()) << ArchiveErrorName(ar.Error());
    EXPECT_TRUE(ar.AtEnd());
    int depth = 0;
    // Follows the first child down to the innermost node to count the levels read.
    for (const CArchiveTestNode* n = root.get(); n != nullptr;
         n = n->children.empty() ? nullptr : n->children[0].get()) {
        ++depth;
    }
    EXPECT_EQ(depth, static_cast<int>(kMaxObjectDepth));
}

TEST_F(ArchiveObjects, WriterRefusesWhatNoReaderAccepts) {
    // Builds a chain of depth nodes in which each node has one child, with values 0 to depth - 1,
    // matching Nested.
    auto chain = [](int depth) {
        auto root = std::make_unique<CArchiveTestNode>();
        CArchiveTestNode* tip = root.get();
        for (int i = 1; i < depth; ++i) {
            tip->children.push_back(std::make_unique<CArchiveTestNode>());
            tip = tip->children[0].get();
            tip->value = static_cast<uint32_t>(i);
        }
        return root;
    };
    {
        auto deepest = chain(static_cast<int>(kMaxObjectDepth));
        Bytes out;
        CArchive ar(&out);
        ar.WriteObject(deepest.get());
        EXPECT_TRUE(ar.Ok());
        // The writer's bytes equal Nested's, which confirms that helper's layout, links last and
        // innermost first.
        EXPECT_EQ(out, Nested(static_cast<int>(kMaxObjectDepth)));
    }
    {
        auto tooDeep = chain(static_cast<int>(kMaxObjectDepth) + 1);
        Bytes out;
        CArchive ar(&out);
        ar.WriteObject(tooDeep.get());
        // The writer enforces the same depth limit as the reader, so it never produces bytes the
        // reader would reject.
        EXPECT_EQ(ar.Error(), ArchiveError::NestedTooDeep);
    }
}

// Has class information of its own, but it is not in the registry the reader searches by name, so
// writing it fails with UnknownClass.
class CArchiveTestUnregistered : public CObject {
public:
    static const CRuntimeClass classInfo;
    const CRuntimeClass* GetRuntimeClass() const override { return &classInfo; }
};
const CRuntimeClass CArchiveTestUnregistered::classInfo = {"CArchiveTestUnregistered", 1, false, nullptr,
                                                           &CObject::classInfo};

// Declares no runtime class of its own; writing it is refused with WrongClass.
class CArchiveTestAbstractImpl : public CArchiveTestAbstract {};

TEST_F(ArchiveObjects, WriterRefusesClassesThatCannotBeReadBack) {
    {
        CArchiveTestUnregistered object;
        Bytes out;
        CArchive ar(&out);
        ar.WriteObject(&object);
        EXPECT_EQ(ar.Error(), ArchiveError::UnknownClass);
    }
    {
        CArchiveTestAbstractImpl object;
        Bytes out;
        CArchive ar(&out);
        ar.WriteObject(&object);
        EXPECT_EQ(ar.Error(), ArchiveError::WrongClass);
    }
}

// Class 1 takes index 1 and the first object index 2. The loop adds objects 3 to
// kMaxArchiveObjects, filling the table, so the final object is the one over the cap.
TEST_F(ArchiveObjects, ObjectCountIsCapped) {
    // Class 1 and then one-byte objects until the archive's table is full; one more object follows.
    ByteBuilder b;
    b.NewClass(kOther, 1).Byte(0);
    for (uint32_t i = 3; i <= kMaxArchiveObjects; ++i) {
        b.ClassIndex(1).Byte(static_cast<uint8_t>(i));
    }
    b.ClassIndex(1).Byte(0);
    CArchive ar(b.bytes);
    uint32_t objects = 0;
    // Stops at the first read that creates nothing, here the one over the cap.
    while (ar.ReadObject(nullptr, BackReference::Refuse).created) {
        ++objects;
    }
    EXPECT_EQ(ar.Error(), ArchiveError::LimitExceeded);
    // Objects with indices 2 to kMaxArchiveObjects were created: kMaxArchiveObjects - 1 in all,
    // since the class took index 1.
    EXPECT_EQ(objects, kMaxArchiveObjects - 1);
}

// Index 1 is the class, 2 and 3 the two objects, then back references to 2 and to 3.
TEST_F(ArchiveObjects, BackReferenceToADeletedObjectIsRefused) {
    // A reader that drops an object it read (an obsolete field, say) must not be handed it again.
    const Bytes bytes =
        ByteBuilder().NewClass(kOther, 1).Byte(1).ClassIndex(1).Byte(2).ObjectIndex(2).ObjectIndex(3).bytes;
    CArchive first(bytes);
    CArchive second(bytes); // another archive on the same thread keeps its own objects
    first.ReadObject(nullptr, BackReference::Allow); // dropped at once
    auto kept = first.ReadNewObject<CArchiveTestOther>();
    auto secondsFirst = second.ReadNewObject<CArchiveTestOther>();
    auto secondsKept = second.ReadNewObject<CArchiveTestOther>();
    ASSERT_TRUE(first.Ok() && second.Ok());

    // The second archive still holds object 2, so the back reference resolves without creating
    // anything.
    EXPECT_EQ(second.ReadObject(nullptr, BackReference::Allow).earlier, secondsFirst.get());
    EXPECT_EQ(first.ReadObject(nullptr, BackReference::Allow).get(), nullptr);
    EXPECT_EQ(first.Error(), ArchiveError::BackReference);
    EXPECT_TRUE(second.Ok());
    // Destroying object 3 makes the next back reference to index 3 fail in this archive too.
    secondsKept.reset();
    EXPECT_EQ(second.ReadObject(nullptr, BackReference::Allow).get(), nullptr);
    EXPECT_EQ(second.Error(), ArchiveError::BackReference);
}

// A failed archive neither creates an object nor moves its position, and it keeps the error it
// already has.
TEST_F(ArchiveObjects, NothingIsReadOrCreatedAfterAnError) {
    ByteBuilder b;
    NodeHead(b.NewClass(kNode, 1), 1).Count(0).Null();
    CArchive ar(b.bytes);
    ar.Fail(ArchiveError::BadData);
    EXPECT_FALSE(ar.ReadObject(nullptr, BackReference::Allow).created);
    EXPECT_EQ(ar.Position(), 0u);
    EXPECT_EQ(ar.Error(), ArchiveError::BadData);
}

} // namespace
} // namespace kv
