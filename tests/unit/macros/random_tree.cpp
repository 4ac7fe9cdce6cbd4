/*
 * Builds random macro trees for tests from a caller's mt19937 and a RandomTreeShape. The root gets
 * its common fields first, then Menu adds children until shape_.macroCount macros exist, nesting
 * submenus up to maxDepth. Each leaf is one of sixteen kinds, with its kind-specific fields filled
 * before the common ones. The made_ count is shared across the whole recursion, so macroCount
 * bounds the entire tree rather than each menu.
 */
#include "random_tree.h"

#include "macros/macro_kinds.h"

#include <bit>
#include <string>
#include <vector>

namespace kv::test {
namespace {

class Generator {
public:
    Generator(std::mt19937& random, const RandomTreeShape& shape) : random_(random), shape_(shape) {}

    std::unique_ptr<CRootMacro> Tree() {
        auto root = std::make_unique<CRootMacro>();
        Common(*root);
        Menu(*root, 1);
        return root;
    }

private:
    uint32_t Dword() { return static_cast<uint32_t>(random_()); }
    // n must be nonzero.
    uint32_t Below(uint32_t n) { return Dword() % n; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

    std::string Text() {
        // Lengths run from 0 to maxTextLength inclusive. With includeLongStrings, about 2% of
        // texts get 255 + Below(400) characters instead, that is 255 to 654.
        size_t length = Below(static_cast<uint32_t>(shape_.maxTextLength) + 1);
        if (shape_.includeLongStrings && Chance(2)) {
            length = 255 + Below(400);
        }
        std::string text(length, ' ');
        for (char& c : text) {
            // Mostly lowercase letters; about one character in ten is any byte value, including
            // zero and high bytes.
            c = static_cast<char>(Chance(90) ? 'a' + Below(26) : Below(256));
        }
        return text;
    }

    MacroGuid Guid() {
        MacroGuid guid;
        for (uint32_t& word : guid.words) {
            word = Dword();
        }
        return guid;
    }

    void Common(CMacro& macro) {
        macro.guid = Guid();
        macro.name = Text();
        if (Chance(60)) {
            // `<<` binds tighter than `|`, so the rare case is a word with low byte 0xFF and a
            // random high byte. Otherwise the key is 1 + Below(0xFE), between 1 and 254. Without
            // the 60% chance, key and modifiers keep their defaults.
            macro.key = static_cast<uint16_t>(Chance(10) ? 0xFF | Below(256) << 8 : 1 + Below(0xFE));
            macro.modifiers = static_cast<uint16_t>(Below(0x20));
        }
        macro.filterMode = Below(3);
        // A list only when a filter mode is on; mode 0 keeps it empty.
        macro.filterList = macro.filterMode != 0 ? Text() : "";
        macro.notify = static_cast<uint8_t>(Below(2));
    }

    std::unique_ptr<CMacro> Leaf() {
        switch (Below(16)) {
        case 0: {
            auto m = std::make_unique<CPasteMacro>();
            m->text = Text();
            m->typeKeys = Below(2);
            return m;
        }
        case 1: {
            auto m = std::make_unique<CReplaceMacro>();
            m->text = Text();
            m->typeKeys = Below(2);
            m->abbreviation = Text();
            return m;
        }
        case 2: {
            auto m = std::make_unique<CPlayMacro>();
            m->events.resize(Below(30));
            for (EventMsg& e : m->events) {
                e = EventMsg{Dword(), Dword(), Dword(), Dword(), Dword()};
            }
            m->speedNum = Below(5);
            m->speedDen = 1 + Below(5);
            m->withMouse = static_cast<uint8_t>(Below(2));
            m->mouseMode = Below(5);
            m->repeatCount = Below(10);
            return m;
        }
        case 3: {
            auto m = std::make_unique<CExecuteMacro>();
            m->command = Text();
            m->startDir = Text();
            m->minimized = Below(2);
            m->activateRunning = Below(2);
            return m;
        }
        case 4: {
            auto m = std::make_unique<CWndManipulationMacro>();
            m->operation = Below(10);
            // Only the title and rectangle operations get their extra fields; other operations
            // leave those fields at their defaults.
            if (m->operation == CWndManipulationMacro::kActivateByTitle) {
                m->titleText = Text();
            } else if (m->operation == CWndManipulationMacro::kMoveAndSize) {
                m->left = static_cast<int32_t>(Dword());
                m->top = static_cast<int32_t>(Dword());
                m->right = static_cast<int32_t>(Dword());
                m->bottom = static_cast<int32_t>(Dword());
            }
            return m;
        }
        case 5: {
            auto m = std::make_unique<COpenFolderMacro>();
            if (Chance(50)) {
                m->path = Text();
            }
            // An item list is built only when no path was set. Each item starts with its total
            // byte count, 2 to 21, as a low byte followed by a zero byte, then size minus 2 random
            // bytes. Two zero bytes end the list, so zero items leave just that terminator.
            if (m->path.empty() && Chance(70)) {
                for (uint32_t items = Below(4); items > 0; --items) {
                    const uint32_t size = 2 + Below(20);
                    m->itemList.push_back(static_cast<uint8_t>(size));
                    m->itemList.push_back(0);
                    for (uint32_t i = 2; i < size; ++i) {
                        m->itemList.push_back(static_cast<uint8_t>(Dword()));
                    }
                }
                m->itemList.push_back(0);
                m->itemList.push_back(0);
            }
            return m;
        }
        case 6: {
            auto m = std::make_unique<CVolumeMacro>();
            m->controlId = static_cast<int32_t>(Dword());
            m->volumeCommand = Dword();
            return m;
        }
        case 7: {
            auto m = std::make_unique<CDialMacro>();
            m->connection = Text();
            m->hangUp = static_cast<uint8_t>(Below(2));
            return m;
        }
        case 8: {
            auto m = std::make_unique<CBrowseMacro>();
            m->url = Text();
            m->newWindow = Below(2);
            return m;
        }
        case 9: {
            auto m = std::make_unique<CShutdownMacro>();
            m->operation = Below(8);
            m->force = Below(2);
            return m;
        }
        case 10: {
            auto m = std::make_unique<CCDPlayerMacro>();
            m->operation = Below(9);
            return m;
        }
        case 11: {
            auto m = std::make_unique<CReminderMacro>();
            m->message = Text();
            m->soundFile = Text();
            return m;
        }
        case 12: {
            auto m = std::make_unique<CSmartAddMacro>();
            m->targetFolder = Text();
            m->newKind = Below(6);
            m->copySelection = Below(2);
            return m;
        }
        case 13: {
            auto m = std::make_unique<CWinampMacro>();
            m->operation = Below(7);
            return m;
        }
        case 14: {
            auto m = std::make_unique<CDelayMacro>();
            m->seconds =
                Chance(50) ? Below(1000) / 10.0 : std::bit_cast<double>(uint64_t{Dword()} << 32 | Dword());
            m->waitForWindow = Below(2);
            m->windowTitles = Text();
            return m;
        }
        default: {
            auto m = std::make_unique<CLinkMacro>();
            m->target = Guid();
            return m;
        }
        }
    }

    void Menu(CMenuMacro& menu, int depth) {
        menu.displayMode = Below(3);
        menu.repeatCount = Below(5);
        menu.repeatForever = static_cast<uint8_t>(Below(2));
        // At depth 1, Chance(0) is never true, so the root keeps taking children until macroCount
        // is reached. Deeper menus also stop with a 15% chance before each child.
        while (made_ < shape_.macroCount && !Chance(depth == 1 ? 0 : 15)) {
            // Counted before recursing, so a submenu uses one unit of the budget and its children
            // draw from the same remaining count.
            ++made_;
            std::unique_ptr<CMacro> child;
            // Submenus can appear only below maxDepth; at maxDepth every child is a leaf.
            if (depth < shape_.maxDepth && Chance(12)) {
                auto sub = std::make_unique<CMenuMacro>();
                Common(*sub);
                Menu(*sub, depth + 1);
                child = std::move(sub);
            } else {
                child = Leaf();
                Common(*child);
            }
            menu.AddChild(std::move(child));
        }
    }

    // Held by reference: the caller's engine advances with each draw, and the shape must outlive
    // the Generator.
    std::mt19937& random_;
    const RandomTreeShape& shape_;
    size_t made_ = 0;
};

} // namespace

std::unique_ptr<CRootMacro> MakeRandomTree(std::mt19937& random, const RandomTreeShape& shape) {
    // A new Generator per call, so made_ starts at zero each time, while the engine continues from
    // the caller's current state.
    return Generator(random, shape).Tree();
}

} // namespace kv::test
