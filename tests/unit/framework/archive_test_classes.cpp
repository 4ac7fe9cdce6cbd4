/*
 * Registers the test classes with their run-time class records and gives each a Serialize. Every
 * Serialize first calls its base, so the base's fields come first in the stream, and then writes
 * or reads its own fields in the same order. A node reads its children as newly created nodes, and
 * reads its link as a reference that may point to an object read earlier. The versioned class
 * picks its fields from the schema the archive reports.
 */
#include "archive_test_classes.h"

namespace kv {

KV_IMPLEMENT_SERIAL(CArchiveTestNode, CObject, 1);
// The last argument is the stored schema, so the leaf's class record reports schema 2.
KV_IMPLEMENT_SERIAL(CArchiveTestLeaf, CArchiveTestNode, 2);
KV_IMPLEMENT_SERIAL(CArchiveTestOther, CObject, 1);
// This form marks the class as able to read older schemas.
KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(CArchiveTestVersioned, CObject, 3);
KV_IMPLEMENT_DYNAMIC(CArchiveTestAbstract, CObject);

void CArchiveTestNode::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDword(value);
        ar.WriteByte(flags);
        ar.WriteString(label);
        ar.WriteCount(static_cast<uint32_t>(children.size()));
        for (auto& child : children) {
            ar.WriteObject(child.get());
        }
        ar.WriteObject(link);
        return;
    }
    value = ar.ReadDword();
    flags = ar.ReadByte();
    // Flags above 3 fail the read here, before the label and children are read.
    if (flags > 3) {
        ar.Fail(ArchiveError::BadData);
        return;
    }
    label = ar.ReadString();
    const uint32_t count = ar.ReadCount(kMinObjectReferenceSize);
    // Stops at the first failure, so one bad child ends reading the rest.
    for (uint32_t i = 0; i < count && ar.Ok(); ++i) {
        children.push_back(ar.ReadNewObject<CArchiveTestNode>());
    }
    // Only the link accepts a back reference to an object stored earlier.
    link = ar.ReadObject(nullptr, BackReference::Allow).earlier;
}

void CArchiveTestLeaf::Serialize(CArchive& ar) {
    CArchiveTestNode::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteDouble(weight);
    } else {
        weight = ar.ReadDouble();
    }
}

void CArchiveTestOther::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteByte(tag);
    } else {
        tag = ar.ReadByte();
    }
}

void CArchiveTestVersioned::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    const uint16_t schema = ar.GetObjectSchema();
    seenSchema = schema;
    // A schema outside 1 to 3 fails on storing as well as loading.
    if (schema < 1 || schema > 3) {
        ar.Fail(ArchiveError::BadSchema);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDword(a);
        ar.WriteDword(b);
        ar.WriteObject(nested.get());
    } else {
        a = ar.ReadDword();
        // Schema 1 data leaves b at its default 0, and schemas below 3 leave nested empty.
        if (schema >= 2) {
            b = ar.ReadDword();
        }
        if (schema >= 3) {
            nested = ar.ReadNewObject<CArchiveTestVersioned>();
        }
    }
    // Read again after the nested object so a test can see whether reading it changed the reported
    // schema.
    schemaAfterNested = ar.GetObjectSchema();
}

} // namespace kv
