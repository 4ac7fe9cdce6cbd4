// Writes the archive fuzzer's seed corpus, or with --check compares it with the committed files.
// Valid trees come from the archive writer; the forms the writer never produces (wide strings, old
// schemas, long and big-index forms, back references at the top) from the tests' byte encoder.
//
//   make_archive_corpus <dir>          write the seeds
//   make_archive_corpus --check <dir>  exit 1 when a seed is missing or differs

#include "fuzz_classes.h"

#include "../../unit/framework/byte_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using namespace kv;
using kvtest::ByteBuilder;
using Bytes = std::vector<uint8_t>;

// Stores object as the archive's single top-level object and returns the bytes, in the form the
// fuzzer reads.
Bytes Written(CObject* object) {
    Bytes out;
    CArchive ar(&out);
    ar.WriteObject(object);
    return out;
}

std::unique_ptr<CFuzzNode> Node(uint32_t value, std::string name) {
    auto node = std::make_unique<CFuzzNode>();
    node->value = value;
    node->name = std::move(name);
    return node;
}

// Node fields up to the children count.
ByteBuilder& NodeHead(ByteBuilder& b, std::string_view name) {
    // The four dwords stand where CFuzzNode::Serialize reads the guid, and the count of 2 with its
    // two bytes where it reads the data array.
    b.Dword(1).Word(2).String(name).Double(0.5);
    b.Dword(0x11111111).Dword(0x22222222).Dword(0x33333333).Dword(0x44444444);
    return b.Count(2).Byte(0xAB).Byte(0xCD);
}

std::map<std::string, Bytes> Seeds() {
    std::map<std::string, Bytes> seeds;

    // One child is a CFuzzLeaf among plain nodes, and the third child has its own child, so the
    // seed covers a derived class and two levels of nesting.
    auto root = Node(1, "root");
    root->guid.words = {0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978};
    root->data.bytes = {1, 2, 3, 4, 5};
    auto leaf = std::make_unique<CFuzzLeaf>();
    leaf->name = "leaf";
    leaf->note = "note";
    leaf->weight = -2.25;
    root->children.push_back(std::move(leaf));
    root->children.push_back(Node(2, "second"));
    root->children.push_back(Node(3, "third"));
    root->children[2]->children.push_back(Node(4, "grandchild"));
    // The link names a child that is already written, which exercises the link branch that refers
    // to an object already in the stream.
    root->link = root->children[0].get();
    seeds["tree"] = Written(root.get());

    // 300 characters, more than a single byte can count.
    auto longName = Node(5, std::string(300, 'n'));
    seeds["long_name"] = Written(longName.get());

    auto owner = Node(6, "owner");
    auto versioned = std::make_unique<CFuzzVersioned>();
    versioned->a = 7;
    versioned->b = 8;
    versioned->nested = Node(9, "nested");
    // The link owns a CFuzzVersioned written in full, so reading it takes the ownedLink branch and
    // also reads the nested node.
    owner->ownedLink = std::move(versioned);
    owner->link = owner->ownedLink.get();
    seeds["owned_link"] = Written(owner.get());

    auto deep = Node(0, "deep");
    CFuzzNode* tip = deep.get();
    // Eleven levels below the root, with values 1 to 11, each the only child of the one above, so
    // reading recurses deeply.
    for (uint32_t i = 1; i < 12; ++i) {
        tip->children.push_back(Node(i, "level"));
        tip = tip->children[0].get();
    }
    seeds["deep"] = Written(deep.get());

    // Schema 1 holds only a, schema 2 adds b, and schema 3 adds a nested object, given here as
    // null.
    seeds["versioned_1"] = ByteBuilder().NewClass("CFuzzVersioned", 1).Dword(1).bytes;
    seeds["versioned_2"] = ByteBuilder().NewClass("CFuzzVersioned", 2).Dword(1).Dword(2).bytes;
    seeds["versioned_3"] = ByteBuilder().NewClass("CFuzzVersioned", 3).Dword(1).Dword(2).Null().bytes;

    {
        ByteBuilder b;
        b.NewClass("CFuzzNode", 1).Dword(1).Word(0).WideString(u"Gr\u00FC\u00DFe \u20AC \u4E2D").Double(1.0);
        // Four zero dwords for the identifier, an empty data array, no children and a null link.
        b.Dword(0).Dword(0).Dword(0).Dword(0).Count(0).Count(0).Null();
        seeds["wide_name"] = b.bytes;
    }
    {
        // Several objects at the top, the last ones by big class index and big back reference.
        ByteBuilder b;
        NodeHead(b.NewClass("CFuzzNode", 1), "a").Count(0).Null();
        NodeHead(b.BigClassIndex(1), "b").Count(0).ObjectIndex(2);
        b.BigObjectIndex(3);
        b.ObjectIndex(2);
        seeds["top_level_references"] = b.bytes;
    }
    {
        ByteBuilder b;
        // Not an object but a run of strings in each length form and in wide form, for the string
        // reader's own paths.
        b.ByteLengthString("short").WordLengthString("word form").DwordLengthString("dword form");
        b.WideString(u"wide").Byte(0xFF).Word(0xFFFE).Byte(0xFF).Word(0xFFFF).Dword(1).Word(u'x');
        seeds["strings"] = b.bytes;
    }
    return seeds;
}

// found reports whether the file opened; a missing file reads as empty bytes, so the caller must
// check found as well as compare.
Bytes ReadFile(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    // Check mode needs exactly three arguments; anything other than a plain folder or "--check"
    // with a folder is a usage error with exit code 2.
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <corpus folder>\n", argv[0]);
        return 2;
    }
    // In both modes the folder is the last argument.
    const std::string dir = argv[argc - 1];
    int failures = 0;
    for (const auto& [name, bytes] : Seeds()) {
        const std::string path = dir + "/" + name;
        if (check) {
            bool found = false;
            // A missing file reads as empty, so both the comparison and found are needed to report
            // it.
            if (ReadFile(path, found) != bytes || !found) {
                std::fprintf(stderr, "%s is missing or out of date\n", path.c_str());
                ++failures;
            }
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    // Exit code 1 if any seed failed to write or to match.
    return failures == 0 ? 0 : 1;
}
