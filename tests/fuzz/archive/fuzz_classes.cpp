/*
 * Gives the fuzz classes their archive form: each Serialize writes its fields in one fixed order
 * when storing and reads them back in the same order when loading, so the two branches must change
 * together. CFuzzLeaf reads the whole node first and then its note, and CFuzzVersioned reads only
 * the fields its stored schema carries.
 */
#include "fuzz_classes.h"

namespace kv {

KV_IMPLEMENT_SERIAL(CFuzzNode, CObject, 1);
KV_IMPLEMENT_SERIAL(CFuzzLeaf, CFuzzNode, 1);
// Schema 3 is the one registered; Serialize branches on whatever schema the archive reports for
// the object being read.
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CFuzzVersioned, CObject, 3);

void CFuzzNode::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(value);
        ar.WriteWord(flags);
        ar.WriteString(name);
        ar.WriteDouble(weight);
        guid.Serialize(ar);
        data.Serialize(ar);
        ar.WriteCount(static_cast<uint32_t>(children.size()));
        for (auto& child : children) {
            ar.WriteObject(child.get());
        }
        ar.WriteObject(link);
        return;
    }
    value = ar.ReadDword();
    flags = ar.ReadWord();
    name = ar.ReadString();
    weight = ar.ReadDouble();
    guid.Serialize(ar);
    data.Serialize(ar);
    // The count comes from the input, so the loop also stops as soon as the archive fails, and a
    // huge count over a short stream ends early.
    const uint32_t count = ar.ReadCount(kMinObjectReferenceSize);
    for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
        auto child = ar.ReadNewObject<CFuzzNode>();
        // A null child is dropped rather than stored, so children.size() can end up smaller than
        // count.
        if (child) {
            children.push_back(std::move(child));
        }
    }
    // Unlike the children, the link may refer back to an object read earlier: a new object is
    // owned here and link points into ownedLink, otherwise link borrows read.earlier.
    ObjectRead read = ar.ReadObject(nullptr, BackReference::Allow);
    ownedLink = std::move(read.created);
    link = ownedLink ? ownedLink.get() : read.earlier;
}

void CFuzzLeaf::Serialize(CArchive& ar) {
    CFuzzNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteString(note);
    } else {
        note = ar.ReadString();
    }
}

void CFuzzVersioned::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    const uint16_t schema = ar.GetObjectSchema();
    // The check also runs before storing, so writing an object with an out-of-range schema fails
    // too.
    if (schema < 1 || schema > 3) {
        ar.Fail(ArchiveError::BadSchema);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDword(a);
        ar.WriteDword(b);
        ar.WriteObject(nested.get());
        return;
    }
    a = ar.ReadDword();
    // Example: a schema 1 record holds only a, so b keeps 0 and nested stays null.
    if (schema >= 2) {
        b = ar.ReadDword();
    }
    if (schema >= 3) {
        nested = ar.ReadNewObject<CFuzzNode>();
    }
}

} // namespace kv
