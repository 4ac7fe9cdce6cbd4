// Fuzzer over the archive reader: object trees read with every expected kind and back-reference option,
// strings in every length form, and a write-read-write round trip of what was read.

#include "fuzz_classes.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using namespace kv;

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::vector<uint8_t> Write(CObject* object) {
    std::vector<uint8_t> out;
    CArchive ar(&out);
    ar.WriteObject(object);
    Check(ar.Ok());
    return out;
}

// What was read must write, read back and write again to the same bytes.
void RoundTrip(CObject* object) {
    const std::vector<uint8_t> first = Write(object);
    CArchive reader(first, &Cp1252Converter());
    ObjectRead copy = reader.ReadObject(nullptr, BackReference::Refuse);
    Check(reader.Ok() && reader.AtEnd() && copy.created != nullptr);
    Check(copy.created->GetRuntimeClass() == object->GetRuntimeClass());
    Check(Write(copy.created.get()) == first);
}

void ReadObjects(std::span<const uint8_t> input, const CRuntimeClass* expected, BackReference refs) {
    CArchive ar(input, &Cp1252Converter());
    // Objects read earlier stay alive while later ones may refer to them.
    std::vector<std::unique_ptr<CObject>> kept;
    while (!ar.AtEnd() && kept.size() < 32) {
        ObjectRead read = ar.ReadObject(expected, refs);
        if (ar.Failed()) {
            Check(read.get() == nullptr);
            Check(ar.Error() != ArchiveError::None);
            break;
        }
        Check(ar.Position() <= input.size());
        if (read.created) {
            Check(read.earlier == nullptr && read.created->IsKindOf(expected));
            kept.push_back(std::move(read.created));
        } else if (read.earlier != nullptr) {
            Check(refs == BackReference::Allow && read.earlier->IsKindOf(expected));
        }
    }
    // The first object cannot refer to anything outside itself.
    if (!kept.empty()) {
        RoundTrip(kept.front().get());
    }
    Check(ar.GetObjectSchema() == kNoSchema);
}

void ReadStrings(std::span<const uint8_t> input) {
    CArchive ar(input, &Cp1252Converter());
    while (ar.Ok() && !ar.AtEnd()) {
        const size_t before = ar.Remaining();
        const std::string text = ar.ReadString();
        Check(ar.Failed() || ar.Remaining() < before);
        Check(text.size() <= before);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const CRuntimeClass* kinds[] = {nullptr, KV_RUNTIME_CLASS(CFuzzNode), KV_RUNTIME_CLASS(CFuzzLeaf),
                                    KV_RUNTIME_CLASS(CFuzzVersioned)};
    for (const CRuntimeClass* expected : kinds) {
        ReadObjects(input, expected, BackReference::Refuse);
        ReadObjects(input, expected, BackReference::Allow);
    }
    ReadStrings(input);
    return 0;
}
