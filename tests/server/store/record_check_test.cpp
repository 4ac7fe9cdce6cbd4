// Records are stored only when every client can read them as the node says.

#include "store_fixture.h"

#include "server/store/record_check.h"

#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <algorithm>

namespace kv::server::testing {
namespace {

struct RecordCase {
    const char* name;
    uint16_t kind;
    std::vector<uint8_t> record;
    bool accepted;
};

TEST(RecordCheckTest, AcceptsOnlyOneMacroOfTheNodesKindAndIdentifierToItsLastByte) {
    const MacroGuid id = Id(7);
    const std::vector<uint8_t> text = TextRecord(id);
    std::vector<uint8_t> trailing = text;
    trailing.push_back(0);
    const std::vector<uint8_t> truncated(text.begin(), text.end() - 1);
    std::vector<uint8_t> unknownClass = text;
    // The bound keeps the four-byte window inside the record. Only the first occurrence is
    // changed, and if none is found the record stays readable, so that case would fail.
    for (size_t i = 0; i + 3 < unknownClass.size(); ++i) {
        if (std::equal(unknownClass.begin() + static_cast<long>(i),
                       unknownClass.begin() + static_cast<long>(i) + 4, std::string("CPas").begin())) {
            unknownClass[i + 1] = 'X'; // "CXasteMacro"
            break;
        }
    }
    const RecordCase cases[] = {
        {"text macro", 1, text, true},
        {"menu", kNodeKindMenu, MenuRecord(id), true},
        {"additional data", kNodeKindAdditionalData, AdditionalData(id).record, true},
        {"kind differs from the record's", 2, text, false},
        {"menu record under a leaf kind", 1, MenuRecord(id), false},
        {"trailing byte", 1, trailing, false},
        {"truncated", 1, truncated, false},
        {"unknown class", 1, unknownClass, false},
        {"another macro's identifier", 1, TextRecord(Id(8)), false},
        {"empty", 1, {}, false},
        {"garbage", 1, {0xFF, 0xFF, 0x01, 0x00}, false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> fault = CheckMacroRecord(id, c.kind, c.record);
        // A record is accepted exactly when the check returns no fault; the fault's text is
        // printed when the outcome is wrong.
        EXPECT_EQ(!fault.has_value(), c.accepted) << fault.value_or("");
        if (fault) {
            // Every refusal must carry a reason that can be shown.
            EXPECT_FALSE(fault->empty());
        }
    }
}

TEST(RecordCheckTest, RefusesARootMacroRecord) {
    // A storage root is stored without a record; a root record inside a tree would make a client put a
    // root below a menu.
    const MacroGuid id = Id(9);
    CRootMacro root;
    root.guid = id;
    std::vector<uint8_t> record;
    CArchive ar(&record);
    WriteSingleMacro(ar, root);
    ASSERT_FALSE(ar.Failed());
    EXPECT_TRUE(CheckMacroRecord(id, kNodeKindMenu, record).has_value());
    // A menu record with the same identifier passes, so the refusal above comes from the root
    // class alone.
    EXPECT_FALSE(CheckMacroRecord(id, kNodeKindMenu, MenuRecord(id)).has_value());
}

TEST_F(StoreTest, RefusedRecordsAreNotStored) {
    const MacroGuid id = Id(5);
    std::vector<uint8_t> trailing = TextRecord(id);
    trailing.push_back(1);
    // The store runs the same record check: a trailing byte gives InvalidNode with the checker's
    // reason, and no row is written.
    const StoreResult result = Store(Alice(), id, MacroNode{1, {}, trailing});
    EXPECT_EQ(result.status, StoreStatus::InvalidNode);
    EXPECT_NE(result.text.find("after the macro"), std::string::npos) << result.text;
    EXPECT_FALSE(Exists(id));
}

} // namespace
} // namespace kv::server::testing
