// Writes the seed corpus of the macro file fuzzer: each seed is the fuzzer's choice byte followed by a
// file of that framing. "--check <folder>" tells whether the folder holds exactly these seeds.

#include "shell/files/file_framings.h"

#include "macros/macro_kinds.h"
#include "scheduler/macro_model.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Identifiers are derived from n alone, so the seeds stay the same from run to run; e.g. n = 2
// gives the words 2, 7, 0x5EED and 0xABCF.
kv::MacroGuid Id(uint32_t n) {
    kv::MacroGuid id;
    id.words = {n, n * 3 + 1, 0x5EED, n ^ 0xABCD};
    return id;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_files_corpus [--check] <folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    // Classes are registered and the scheduler is connected before anything is written, as the
    // fuzzer does before reading.
    kv::RegisterMacroClasses();
    kv::ConnectSchedulerToMacroModel();

    kv::CRootMacro root;
    root.guid = Id(1);
    auto text = std::make_unique<kv::CPasteMacro>();
    text->name = "a";
    text->text = "hello";
    text->guid = Id(2);
    root.AddChild(std::move(text));
    auto folderMacro = std::make_unique<kv::CMenuMacro>();
    folderMacro->name = "F";
    folderMacro->guid = Id(3);
    auto link = std::make_unique<kv::CLinkMacro>();
    link->name = "l";
    link->guid = Id(4);
    // The link targets the paste macro Id(2), so the seeds carry a reference between macros.
    link->target = Id(2);
    folderMacro->AddChild(std::move(link));
    root.AddChild(std::move(folderMacro));
    // The single event also names Id(2) and fires once, so restoring events has a macro to match
    // against.
    kv::CTimerEvent event(Id(2));
    event.kind = kv::EventKind::Once;
    event.start = kv::EventTime{2030, 1, 2, 3, 4};
    const kv::TimerEventArray events{event};
    kv::Settings settings;
    settings.serverAddress = "server";

    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    // Puts the fuzzer's choice byte in front: 0 is macro data with guids present, 2 an exchange
    // file, 3 a backup.
    auto add = [&](const char* name, uint8_t choice, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), choice);
        seeds.emplace_back(name, std::move(bytes));
    };
    add("macro-data", 0, kv::WriteMacroData(root, events));
    add("exchange", 2, kv::WriteExchangeFile(root, kv::WriterVersion{4, 2, 1}));
    kv::BackupSource source;
    // The middle storage is left empty, so the backup seeds include a missing root.
    source.roots = {&root, nullptr, &root};
    source.events = {&events, nullptr, &events};
    source.settings = &settings;
    add("backup", 3, kv::WriteBackupFile(source, kv::BackupStamp{}));
    // 3 | 4 keeps the backup framing and sets the policy bits: the fuzzer's (choice >> 2) % 5
    // gives policy 1 here, against 0 for the plain backup seed.
    add("backup-merge", 3 | 4, kv::WriteBackupFile(source, kv::BackupStamp{}));

    int mismatches = 0;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = folder + "/" + name;
        if (check) {
            // Every seed holds at least its choice byte, so a missing file, which reads as empty,
            // always counts as a mismatch.
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
            if (stored != bytes) {
                std::fprintf(stderr, "%s differs from what the generator writes\n", path.c_str());
                ++mismatches;
            }
        } else {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
    }
    return mismatches == 0 ? 0 : 1;
}
