#pragma once
// Stored classes of the archive fuzzer: a node with primitive fields, an identifier, a byte array, a
// children list (back references refused) and a link (back references allowed); a derived leaf; and a
// class that reads old schemas.

#include "framework/archive.h"
#include "framework/byte_array.h"
#include "framework/macro_guid.h"

#include <memory>
#include <string>
#include <vector>

namespace kv {

class CFuzzNode : public CObject {
public:
    KV_DECLARE_SERIAL(CFuzzNode);
    void Serialize(CArchive& ar) override;

    uint32_t value = 0;
    uint16_t flags = 0;
    std::string name;
    double weight = 0.0;
    MacroGuid guid;
    CBArray data;
    std::vector<std::unique_ptr<CFuzzNode>> children;
    std::unique_ptr<CObject> ownedLink; // a link written in full
    CObject* link = nullptr;            // ownedLink, or an object read earlier
};

class CFuzzLeaf : public CFuzzNode {
public:
    KV_DECLARE_SERIAL(CFuzzLeaf);
    void Serialize(CArchive& ar) override;

    std::string note;
};

// Schema 1: a; 2 adds b; 3 adds a nested node.
class CFuzzVersioned : public CObject {
public:
    KV_DECLARE_SERIAL(CFuzzVersioned);
    void Serialize(CArchive& ar) override;

    uint32_t a = 0;
    uint32_t b = 0;
    std::unique_ptr<CFuzzNode> nested;
};

} // namespace kv
