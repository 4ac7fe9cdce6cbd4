#pragma once
// Small stored classes for the archive tests.

#include "framework/archive.h"

#include <memory>
#include <string>
#include <vector>

namespace kv {

// A tree node: value DWORD, flags BYTE (above 3 is bad data), label string, a count of children (back
// references refused), then an optional link to an object stored earlier (back references allowed).
class CArchiveTestNode : public CObject {
public:
    KV_DECLARE_SERIAL(CArchiveTestNode);
    CArchiveTestNode() { ++liveCount; }
    ~CArchiveTestNode() override { --liveCount; }

    void Serialize(CArchive& ar) override;

    uint32_t value = 0;
    uint8_t flags = 0;
    std::string label;
    std::vector<std::unique_ptr<CArchiveTestNode>> children;
    CObject* link = nullptr;

    static inline int liveCount = 0;
};

// A node with one more field, written after the node's own.
class CArchiveTestLeaf : public CArchiveTestNode {
public:
    KV_DECLARE_SERIAL(CArchiveTestLeaf);
    void Serialize(CArchive& ar) override;

    double weight = 0.0;
};

// An unrelated class with a single byte.
class CArchiveTestOther : public CObject {
public:
    KV_DECLARE_SERIAL(CArchiveTestOther);
    void Serialize(CArchive& ar) override;

    uint8_t tag = 0;
};

// A class that reads its older schemas: schema 1 has `a`; 2 adds `b`; 3 adds a nested object of its own
// kind. It remembers the schema its Serialize saw.
class CArchiveTestVersioned : public CObject {
public:
    KV_DECLARE_SERIAL(CArchiveTestVersioned);
    void Serialize(CArchive& ar) override;

    uint32_t a = 0;
    uint32_t b = 0;
    std::unique_ptr<CArchiveTestVersioned> nested;
    uint16_t seenSchema = 0;
    uint16_t schemaAfterNested = 0;
};

// Known to run-time type checks but never stored.
class CArchiveTestAbstract : public CObject {
public:
    KV_DECLARE_DYNAMIC(CArchiveTestAbstract);
};

} // namespace kv
