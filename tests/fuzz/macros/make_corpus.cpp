// Writes the seed corpus of the macro tree fuzzer: random trees of every kind, single macros and hand-made
// old-schema records, each prefixed by the switch byte.

#include "random_tree.h"

#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"

#include "framework/archive.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

void Save(const std::string& folder, const std::string& name, uint8_t switches,
          const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.put(static_cast<char>(switches));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_macro_corpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    kv::RegisterMacroClasses();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        auto tree =
            kv::test::MakeRandomTree(random, kv::test::RandomTreeShape(6 + seed * 3, 4, 12, seed % 4 == 0));
        Save(folder, "tree" + std::to_string(seed), 0, kv::MacroTreeToBytes(*tree));
        if (seed <= 4) {
            std::vector<uint8_t> single;
            kv::CArchive ar(&single);
            kv::WriteSingleMacro(ar, *tree);
            Save(folder, "single" + std::to_string(seed), 2, single);
        }
    }
    // A root with a tutorial folder letter.
    kv::CRootMacro root;
    auto folderMacro = std::make_unique<kv::COpenFolderMacro>();
    folderMacro->path = "M";
    root.AddChild(std::move(folderMacro));
    Save(folder, "tutorial", 4, kv::MacroTreeToBytes(root));
    return 0;
}
