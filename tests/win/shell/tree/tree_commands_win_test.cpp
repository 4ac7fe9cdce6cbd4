// The tree commands on a real tree view: the main window's template from the tests' language library,
// run modally while a second thread drives it with messages and injected keys, and a small host.
// Every test compares the tree view with the model afterwards, so a command that changes one and not
// the other is caught.

#include "shell/tree/tree_commands_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <windowsx.h>

#include "framework/message_box_watcher_win.h"
#include "framework/test_library_win.h"
#include "framework/win/dialog_win.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "resources/main_window_ids.h"
#include "shell/dialogs/dialogs_test_support_win.h"
#include "shell/main_window/shared_images_win.h"
#include "shell/startup/common_words.h"
#include "shell/tree/edit_in_tree_win.h"
#include "time_to_misbehave.h"
#include "tree_win_test_support.h"

namespace kv_test {
namespace {

using kv::CMacro;
using kv::CMenuMacro;
using kv::MacroTreeCommands;

// A private message whose lParam points to a std::function that the window runs on its own thread.
constexpr UINT kRunOnDialog = WM_APP + 43;
// DoModal returns this only through End, so a window closed by a stray Enter or Escape gives a
// different result.
constexpr INT_PTR kEndedByScript = 77;

// Records every call the tree commands make to their host, so each test can count changes, editor
// runs and announcements.
class FakeHost final : public kv::ITreeCommandsHost {
public:
    explicit FakeHost(const char* tree) : root(TreeOf(tree)) {}

    std::unique_ptr<kv::CRootMacro> root;
    bool busy = false;
    int changes = 0;
    int eventPasses = 0;
    int editorRuns = 0;
    // What each announced macro looked like when it was announced (it must still be whole then).
    std::vector<std::string> goingAway;
    // When empty, RunMacroEditor returns false, which acts as Cancel in the editor.
    std::function<bool(CMacro&, std::unique_ptr<CMacro>&)> editor;

    kv::CRootMacro& LocalRoot() override { return *root; }
    bool IsBusy() override { return busy; }
    bool RunMacroEditor(CMacro& macro, bool, std::unique_ptr<CMacro>& replacement) override {
        // Counted on every call, including cancelled ones.
        ++editorRuns;
        return editor ? editor(macro, replacement) : false;
    }
    void MacroGoingAway(CMacro& macro) override { goingAway.push_back(RenderOne(macro)); }
    void TreeChanged() override { ++changes; }
    void RemoveEventsOfMissingMacros() override { ++eventPasses; }
};

// The main window's template with the tree commands wired as the main window wires them.
class TreeWindow final : public kv::CDialog {
public:
    explicit TreeWindow(FakeHost& host) : CDialog(IDD_MAIN_WINDOW), m_host(host) {
        // lParam is the address of the function in Run; SendMessage blocks until it has run, so
        // the function outlives the call.
        OnMessage(kRunOnDialog, [](WPARAM, LPARAM lParam) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
            return LRESULT{0};
        });
        // Only WM_NOTIFY checks commands, which stays null until OnInitDialog creates it; the
        // mouse handlers assume it exists.
        OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) -> LRESULT {
            LRESULT result = 0;
            if (commands) {
                commands->OnNotify(*reinterpret_cast<NMHDR*>(lParam), result);
            }
            return result;
        });
        OnMessage(WM_MOUSEMOVE, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
            // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so points left of or above the client
            // area stay negative, as the drag above the tree needs.
            commands->OnMouseMove(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        });
        OnMessage(WM_LBUTTONUP, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
            commands->OnLButtonUp(static_cast<UINT>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        });
        OnMessage(WM_CAPTURECHANGED, [this](WPARAM, LPARAM) -> LRESULT {
            // Losing the capture, for example through ReleaseCapture, reaches the commands here
            // and cancels a drag.
            commands->OnCaptureChanged();
            return 0;
        });
    }

    std::unique_ptr<MacroTreeCommands> commands;
    std::function<void(TreeWindow&)> script; // runs on the driver thread once the window is up
    // Atomic because the driver thread reads it; it is set in OnInitDialog before the driver
    // starts.
    std::atomic<HWND> shown{nullptr};

    // Runs `f` on the window's thread and waits for it.
    void Run(std::function<void()> f) { ::SendMessageA(shown.load(), kRunOnDialog, 0, reinterpret_cast<LPARAM>(&f)); }
    // The value is default-constructed here and assigned on the window's thread; it is read only
    // after SendMessage has returned.
    template <class T> T Get(const std::function<T()>& f) {
        T value{};
        Run([&] { value = f(); });
        return value;
    }

    HWND TreeControl() const { return commands->Tree(); }
    // View and Model are both read on the window's thread, so they never race a command that is
    // changing the tree.
    std::string View() {
        return Get<std::string>([this] { return RenderView(TreeControl()); });
    }
    std::string Model() {
        return Get<std::string>([this] { return Render(*m_host.root); });
    }
    void SelectByPath(const char* path) {
        Run([this, path] {
            CMacro* macro = kv::FindByPath(*m_host.root, path);
            ASSERT_NE(macro, nullptr) << path;
            // The tree view reports this selection change as it would report a click, so the
            // commands react to it.
            TreeView_SelectItem(TreeControl(), static_cast<HTREEITEM>(macro->treeItem));
        });
    }
    void End() {
        // EndDialog runs on the window's thread; the modal loop then returns kEndedByScript from
        // DoModal.
        Run([this] { EndDialog(kEndedByScript); });
    }
    // Brings the window to the front with the keyboard focus on `control` (the tree when none), and
    // waits until the system has made it so: under a busy X server the window comes to the front
    // some time after SetForegroundWindow, and keys injected before then go elsewhere.
    bool TakeKeyboard(HWND control = nullptr) {
        const HWND focus = control != nullptr ? control : TreeControl();
        Run([this, focus] {
            ::SetForegroundWindow(Hwnd());
            ::SetFocus(focus);
        });
        // Each poll retries SetForegroundWindow or SetFocus on the window's thread until both
        // hold, giving up after 10 seconds.
        const bool taken = WaitUntil(
            [this, focus] {
                return Get<bool>([this, focus] {
                    if (::GetForegroundWindow() != Hwnd()) {
                        ::SetForegroundWindow(Hwnd());
                        return false;
                    }
                    if (::GetFocus() != focus) {
                        ::SetFocus(focus);
                        return false;
                    }
                    return true;
                });
            },
            10000);
        EXPECT_TRUE(taken) << "the window did not get the keyboard";
        return taken;
    }

    INT_PTR RunWithScript() {
        // Blocks until the script or anything else ends the dialog; the join then keeps the
        // script's captured locals alive until the driver is done.
        const INT_PTR result = DoModal();
        if (m_driver.joinable()) {
            m_driver.join();
        }
        return result;
    }

protected:
    BOOL OnInitDialog() override {
        // The base class runs first so the dialog's controls exist before the image list and the
        // commands use them.
        const BOOL result = CDialog::OnInitDialog();
        if (HIMAGELIST images = kv::SharedImageList()) {
            TreeView_SetImageList(Item(IDC_MACRO_TREE), images, TVSIL_NORMAL);
        }
        commands = std::make_unique<MacroTreeCommands>(Hwnd(), m_host);
        // Rebuild fills the tree view from the host's model, so the view matches the model from
        // the start.
        commands->Rebuild();
        shown = Hwnd();
        m_driver = std::thread([this] {
            // Let the modal loop start before the script sends its first message.
            WaitUntil([this] { return ::IsWindowVisible(shown.load()) != FALSE; });
            if (script) {
                script(*this);
            }
            // The script may already have ended the window through End; a script that returned
            // early through a failed ASSERT still closes it here.
            if (::IsWindow(shown.load())) {
                End();
            }
        });
        return result;
    }
    bool PreTranslateMessage(MSG& message) override {
        // The commands see keys first, so a key they handle never reaches the dialog's own
        // handling, where Enter or Escape could end it.
        if (commands && commands->PreTranslateKey(message)) {
            return true;
        }
        return CDialog::PreTranslateMessage(message);
    }

private:
    FakeHost& m_host;
    std::thread m_driver;
};

// Keys injected by the driver thread into whatever has the focus.
void PressKey(WORD key, bool shift = false) {
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD vk, DWORD flags) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = flags;
        inputs.push_back(in);
    };
    if (shift) {
        // Shift goes down first and up last, so the key is pressed while Shift is held.
        add(VK_SHIFT, 0);
    }
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (shift) {
        add(VK_SHIFT, KEYEVENTF_KEYUP);
    }
    // SendInput returns how many events it injected; fewer means the input was blocked.
    EXPECT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

void TypeText(const std::string& text) {
    std::vector<INPUT> inputs;
    for (char c : text) {
        // Each character is one Unicode key down and one key up, independent of the keyboard
        // layout.
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            // Going through unsigned char maps each byte to the same-numbered UTF-16 unit instead
            // of a sign-extended value.
            in.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
            in.ki.dwFlags = flags;
            inputs.push_back(in);
        }
    }
    EXPECT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

class TreeCommandsWin : public ::testing::Test {
protected:
    // RegisterMacroClasses runs before each test, and the library scope lives as long as the
    // fixture.
    void SetUp() override { kv::RegisterMacroClasses(); }
    TestLibraryScope library;
};

TEST_F(TreeCommandsWin, RenameInPlaceEndsWithEnterOrEscapeAndNeverClosesTheWindow) {
    struct Case {
        const char* typed; // replaces the selected text of the edit
        WORD endKey;
        const char* name; // the name afterwards
    };
    const Case cases[] = {
        {"Renamed", VK_RETURN, "Renamed"},
        {"", VK_RETURN, "C"}, // an empty text keeps the name
        {"Dropped", VK_ESCAPE, "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        // A fresh host and window for each case, so one case's rename cannot leak into the next.
        FakeHost host("A[B] C");
        TreeWindow window(host);
        bool editorSubclassed = false;
        bool stillShown = false;
        std::string itemText;
        window.script = [&](TreeWindow& w) {
            w.SelectByPath("C");
            ASSERT_TRUE(w.TakeKeyboard());
            HWND edit = w.Get<HWND>(
                [&w] { return TreeView_EditLabel(w.TreeControl(), TreeView_GetSelection(w.TreeControl())); });
            ASSERT_NE(edit, nullptr);
            ASSERT_TRUE(w.TakeKeyboard(edit));
            // Checks that the label edit is attached to CEditInTree, which has to handle the end
            // keys without the dialog seeing them.
            editorSubclassed = w.Get<bool>([edit] { return kv::CEditInTree::IsAttached(edit); });
            if (*c.typed != '\0') {
                TypeText(c.typed);
            } else {
                // Delete clears the selected text and leaves an empty label.
                PressKey(VK_DELETE); // the whole name starts selected
            }
            PressKey(c.endKey);
            // The tree view destroys the edit control once label editing ends.
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(edit); }));
            GiveTimeToMisbehave(100); // a key that reached the window would close it now
            stillShown = ::IsWindowVisible(w.Hwnd()) != FALSE;
            itemText = w.View();
        };
        EXPECT_EQ(window.RunWithScript(), kEndedByScript);
        EXPECT_TRUE(editorSubclassed);
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(host.root->children.back()->name, c.name);
        EXPECT_EQ(itemText, std::string("A[B] ") + c.name);
        // Renames that keep the name "C" must not report a change.
        EXPECT_EQ(host.changes, std::string(c.name) != "C" ? 1 : 0);
    }
}

TEST_F(TreeCommandsWin, DeleteAsksFirstAndTakesEmptiedFoldersAlong) {
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        // Deleting A empties G and then F, so the whole of F goes; B stays.
        FakeHost host("F[G[A]] B");
        TreeWindow window(host);
        std::optional<SeenMessageBox> seen;
        std::string view;
        window.script = [&](TreeWindow& w) {
            w.SelectByPath("F\\G\\A");
            // The closer answers the confirmation box with the given button from the driver
            // thread, while Delete blocks in it on the window's thread.
            MessageBoxCloser closer(button);
            w.Run([&w] { w.commands->Delete(); });
            seen = closer.Result();
            view = w.View();
        };
        EXPECT_EQ(window.RunWithScript(), kEndedByScript);
        ASSERT_TRUE(seen.has_value());
        // The question names the selected macro in quotes.
        EXPECT_NE(seen->text.find("\"A\""), std::string::npos) << seen->text;
        EXPECT_TRUE(seen->hasIcon);
        if (button == IDOK) {
            EXPECT_EQ(Render(*host.root), "B");
            // Announced whole, before it was deleted.
            EXPECT_EQ(host.goingAway, std::vector<std::string>{"F[G[A]]"});
            EXPECT_EQ(host.eventPasses, 1);
            EXPECT_EQ(host.changes, 1);
        } else {
            EXPECT_EQ(Render(*host.root), "F[G[A]] B");
            EXPECT_TRUE(host.goingAway.empty());
            EXPECT_EQ(host.changes, 0);
        }
        EXPECT_EQ(view, Render(*host.root));
    }
}

TEST_F(TreeCommandsWin, MovesFollowTheExpandedStateAndShiftArrows) {
    // F is expanded before the moves and G stays collapsed; the moves behave differently for each.
    FakeHost host("A F[B] G[C]");
    TreeWindow window(host);
    std::vector<std::pair<std::string, std::string>> steps; // model, view after each step
    bool editEnabled = false;
    window.script = [&](TreeWindow& w) {
        auto record = [&] { steps.emplace_back(w.Model(), w.View()); };
        w.Run([&] {
            TreeView_Expand(w.TreeControl(), static_cast<HTREEITEM>(kv::FindByPath(*host.root, "F")->treeItem),
                            TVE_EXPAND);
        });
        w.SelectByPath("A");
        // Recorded after A is selected; the edit button must be enabled then.
        editEnabled = w.Get<bool>([&w] { return ::IsWindowEnabled(w.Item(IDC_EDIT)) != FALSE; });
        // Expected: "F[A B] G[C]".
        w.Run([&w] { w.commands->MoveDown(); }); // into the expanded F, first
        record();
        w.SelectByPath("F");
        // Expected: "G[C] F[A B]", with F passing G and its children as one item.
        w.Run([&w] { w.commands->MoveDown(); }); // past the collapsed G
        record();
        // Shift+Up on A, the first child of F: out of F, just before it.
        w.SelectByPath("F\\A");
        ASSERT_TRUE(w.TakeKeyboard());
        PressKey(VK_UP, true);
        // The injected key is handled asynchronously, so the driver waits for the model to differ
        // from the last recorded step.
        WaitUntil([&] { return w.Model() != steps.back().first; }, 10000);
        record();
        // The fourth entry holds the selected macro's name rather than a model.
        steps.emplace_back(w.Get<std::string>([&w] { return w.commands->Selected()->name; }), "");
    };
    EXPECT_EQ(window.RunWithScript(), kEndedByScript);
    EXPECT_TRUE(editEnabled);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].first, "F[A B] G[C]");
    EXPECT_EQ(steps[1].first, "G[C] F[A B]");
    EXPECT_EQ(steps[2].first, "G[C] A F[B]");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(steps[i].second, steps[i].first) << "step " << i;
    }
    EXPECT_EQ(steps[3].first, "A"); // the moved macro stays selected
    // Each of the three moves reports exactly one change.
    EXPECT_EQ(host.changes, 3);
}

// The point in the main window's client area at the middle of a macro's item.
POINT PointOnItem(TreeWindow& w, CMacro& macro) {
    RECT rect{};
    // TRUE gives only the label's rectangle; its centre is mapped into the main window's client
    // area, where the mouse handlers take their points.
    TreeView_GetItemRect(w.TreeControl(), static_cast<HTREEITEM>(macro.treeItem), &rect, TRUE);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ::MapWindowPoints(w.TreeControl(), w.Hwnd(), &point, 1);
    return point;
}

// Starts a drag of `macro` the way the tree view reports one.
void BeginDrag(TreeWindow& w, CMacro& macro) {
    // Builds the TVN_BEGINDRAG notification the tree view would send, with the macro's address in
    // lParam, and routes it through the window's WM_NOTIFY handler.
    NMTREEVIEWA info{};
    info.hdr.hwndFrom = w.TreeControl();
    info.hdr.idFrom = IDC_MACRO_TREE;
    info.hdr.code = TVN_BEGINDRAGA;
    info.itemNew.hItem = static_cast<HTREEITEM>(macro.treeItem);
    info.itemNew.lParam = reinterpret_cast<LPARAM>(&macro);
    ::SendMessageA(w.Hwnd(), WM_NOTIFY, IDC_MACRO_TREE, reinterpret_cast<LPARAM>(&info));
}

TEST_F(TreeCommandsWin, DragMovesIntoAFolderAndCopiesWithControl) {
    // The shared image list is built only when none exists, and only a list built here is released
    // at the end.
    const bool ownImages = kv::SharedImageList() == nullptr && kv::BuildSharedImageList();
    FakeHost host("F[M] G[X] H[Y]");
    // Kept so the test can later check that the original X keeps its guid while its copy gets a
    // new one.
    const kv::MacroGuid xGuid = kv::FindByPath(*host.root, "G\\X")->guid;
    TreeWindow window(host);
    struct Seen {
        bool captured = false;
        bool highlighted = false;
        int scrollAbove = 0;
        std::string afterCancel;
        std::string afterMove;
        std::string viewAfterMove;
        std::string selectedAfterMove;
        std::string afterCopy;
        std::string viewAfterCopy;
    } seen;
    window.script = [&](TreeWindow& w) {
        w.Run([&] {
            CMacro& m = *kv::FindByPath(*host.root, "F\\M");
            CMacro& g = *kv::FindByPath(*host.root, "G");
            CMacro& h = *kv::FindByPath(*host.root, "H");
            // A drag that loses the capture changes nothing.
            BeginDrag(w, m);
            w.commands->OnMouseMove(0, PointOnItem(w, h));
            ::ReleaseCapture();
            seen.afterCancel = Render(*host.root);

            BeginDrag(w, m);
            // Starting a drag captures the mouse for the main window.
            seen.captured = ::GetCapture() == w.Hwnd();
            // Above the tree: scrolls up, no target; a drop there would do nothing.
            RECT tree{};
            ::GetWindowRect(w.TreeControl(), &tree);
            // 5 pixels above the tree's top edge, in screen coordinates, then converted to the
            // main window's client coordinates.
            POINT above{tree.left + 20, tree.top - 5};
            ::ScreenToClient(w.Hwnd(), &above);
            w.commands->OnMouseMove(0, above);
            // -1 is the upward direction this test expects for a point above the tree.
            seen.scrollAbove = w.commands->DragScrollDirection();

            const POINT onG = PointOnItem(w, g);
            ::SendMessageA(w.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(onG.x, onG.y));
            seen.highlighted = TreeView_GetDropHilight(w.TreeControl()) == static_cast<HTREEITEM>(g.treeItem);
            ::SendMessageA(w.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(onG.x, onG.y));
            seen.afterMove = Render(*host.root);
            seen.viewAfterMove = RenderView(w.TreeControl());
            seen.selectedAfterMove = w.commands->Selected() != nullptr ? w.commands->Selected()->name : "";
            // Expands G so its children show in the window shot taken next.
            TreeView_Expand(w.TreeControl(), static_cast<HTREEITEM>(g.treeItem), TVE_EXPAND);
        });
        SaveWindowShot(w.Hwnd(), "tree_after_drag");
        w.Run([&] {
            // With Control, onto the free space below the items: a copy at the top level.
            CMacro& x = *kv::FindByPath(*host.root, "G\\X");
            BeginDrag(w, x);
            RECT client{};
            ::GetClientRect(w.TreeControl(), &client);
            // 4 pixels above the tree's bottom edge, below the last item, so there is no drop
            // target.
            POINT space{client.right / 2, client.bottom - 4};
            ::MapWindowPoints(w.TreeControl(), w.Hwnd(), &space, 1);
            ::SendMessageA(w.Hwnd(), WM_MOUSEMOVE, MK_CONTROL, MAKELPARAM(space.x, space.y));
            ::SendMessageA(w.Hwnd(), WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(space.x, space.y));
            seen.afterCopy = Render(*host.root);
            seen.viewAfterCopy = RenderView(w.TreeControl());
        });
    };
    EXPECT_EQ(window.RunWithScript(), kEndedByScript);
    EXPECT_EQ(seen.afterCancel, "F[M] G[X] H[Y]");
    EXPECT_TRUE(seen.captured);
    EXPECT_EQ(seen.scrollAbove, -1);
    EXPECT_TRUE(seen.highlighted);
    EXPECT_EQ(seen.afterMove, "G[X M] H[Y]");
    EXPECT_EQ(seen.viewAfterMove, seen.afterMove);
    EXPECT_EQ(seen.selectedAfterMove, "M");
    EXPECT_EQ(host.goingAway, std::vector<std::string>{"F[]"});
    EXPECT_EQ(seen.afterCopy, "G[X M] H[Y] X");
    EXPECT_EQ(seen.viewAfterCopy, seen.afterCopy);
    EXPECT_EQ(kv::FindByPath(*host.root, "G\\X")->guid, xGuid);
    EXPECT_FALSE(host.root->children.back()->guid == xGuid);
    if (ownImages) {
        kv::ReleaseSharedImageList();
    }
}

TEST_F(TreeCommandsWin, EditIntoAFolderAndNewInsideIt) {
    // Index 14 is set to a known text because it becomes the name of the item that Edit puts into
    // the new folder; it is restored after the run.
    const std::string savedWord = kv::CommonWords()[14];
    kv::CommonWords()[14] = "Add here";
    FakeHost host("A B");
    TreeWindow window(host);
    std::vector<std::string> views;
    std::string selected;
    window.script = [&](TreeWindow& w) {
        // Replaces A with a folder of the same name, the way the editor hands back a macro of
        // another kind.
        host.editor = [](CMacro& macro, std::unique_ptr<CMacro>& replacement) {
            auto folder = std::make_unique<CMenuMacro>();
            folder->name = macro.name;
            replacement = std::move(folder);
            return true;
        };
        w.SelectByPath("A");
        w.Run([&w] { w.commands->Edit(); });
        views.push_back(w.View());
        // Names each new macro "N" in place and accepts it.
        host.editor = [](CMacro& macro, std::unique_ptr<CMacro>&) {
            macro.name = "N";
            return true;
        };
        // The new macro lands inside A after its added item and becomes selected, as the path
        // checked below shows.
        w.Run([&w] { w.commands->New(true, false); });
        views.push_back(w.View());
        selected = w.Get<std::string>([&w] { return kv::MacroPathText(*w.commands->Selected()); });
        // Cancel in the editor adds nothing.
        host.editor = nullptr;
        w.Run([&w] { w.commands->New(false, false); });
        views.push_back(w.View());
    };
    EXPECT_EQ(window.RunWithScript(), kEndedByScript);
    kv::CommonWords()[14] = savedWord;
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0], "A[Add here] B");
    EXPECT_EQ(views[1], "A[Add here N] B");
    EXPECT_EQ(views[2], views[1]);
    EXPECT_EQ(Render(*host.root), views[2]);
    EXPECT_EQ(selected, "A/N");
    auto* smartAdd = kv::DynamicDowncast<kv::CSmartAddMacro>(kv::FindByPath(*host.root, "A\\Add here"));
    ASSERT_NE(smartAdd, nullptr);
    // The added item targets the folder it was created in.
    EXPECT_EQ(smartAdd->targetFolder, "A");
    // The leaf A is announced when the folder replaces it.
    EXPECT_EQ(host.goingAway, std::vector<std::string>{"A"}); // the object the folder replaced
    // Three runs, including the cancelled one.
    EXPECT_EQ(host.editorRuns, 3);
}

TEST_F(TreeCommandsWin, KeysAreIgnoredWhileBusy) {
    for (bool busy : {true, false}) {
        FakeHost host("A");
        host.busy = busy;
        TreeWindow window(host);
        window.script = [&](TreeWindow& w) {
            w.SelectByPath("A");
            ASSERT_TRUE(w.TakeKeyboard());
            // When the host is not busy, Insert and Space each run the editor once, which gives
            // the count of 2 waited for below.
            PressKey(VK_INSERT);
            PressKey(VK_SPACE);
            // While busy, a second's chance for a key to misbehave; otherwise a wait for both.
            WaitUntil([&] { return w.Get<int>([&] { return host.editorRuns; }) == 2; }, busy ? 1000 : 10000);
        };
        EXPECT_EQ(window.RunWithScript(), kEndedByScript);
        EXPECT_EQ(host.editorRuns, busy ? 0 : 2) << busy;
    }
}

// The one tree update count of the main window, raised as the program's other tree changes raise it
// (nested, and by a scope): while it is above 0 a selection change leaves the detail pane, and
// duplicate and the end of a label edit change nothing; once it is down again they work, and a lower
// too many never blocks them.
TEST_F(TreeCommandsWin, WhileTheUpdateCountIsRaisedSelectionDuplicateAndRenameAreLeftAlone) {
    struct Seen {
        uint32_t count = 0;
        std::string description;
        std::string model;
        std::string view;
        int changes = 0;
    };
    FakeHost host("A B");
    TreeWindow window(host);
    Seen raised;
    Seen lowered;
    // Collects the description text, update count and change count on the window's thread, then
    // the model and view.
    auto look = [&](TreeWindow& w) {
        Seen seen;
        w.Run([&] {
            char text[128] = {};
            ::GetDlgItemTextA(w.Hwnd(), IDC_DESCRIPTION, text, sizeof text);
            seen.count = w.commands->UpdateCount();
            seen.description = text;
            seen.changes = host.changes;
        });
        seen.model = w.Model();
        seen.view = w.View();
        return seen;
    };
    // The end of renaming `path` in place with `name` typed.
    auto endRename = [&](TreeWindow& w, const char* path, const char* name) {
        w.Run([&] {
            std::string typed = name;
            NMTVDISPINFOA info{};
            info.hdr.hwndFrom = w.TreeControl();
            info.hdr.code = TVN_ENDLABELEDITA;
            info.item.hItem = static_cast<HTREEITEM>(kv::FindByPath(*host.root, path)->treeItem);
            info.item.pszText = typed.data();
            w.commands->OnEndLabelEdit(info);
        });
    };
    window.script = [&](TreeWindow& w) {
        w.SelectByPath("A");
        w.Run([&] {
            // Two raises, a scope that raises and lowers again, and one lower leave the count at
            // 1.
            w.commands->RaiseUpdate();
            w.commands->RaiseUpdate();
            { MacroTreeCommands::UpdateScope nested(w.commands.get()); }
            w.commands->LowerUpdate();
            ::SetDlgItemTextA(w.Hwnd(), IDC_DESCRIPTION, "left alone");
        });
        w.SelectByPath("B");
        // With the count raised, the selection of B, this Duplicate and the rename below must all
        // change nothing.
        w.Run([&] { w.commands->Duplicate(); });
        endRename(w, "B", "Renamed");
        raised = look(w);

        w.Run([&] {
            w.commands->LowerUpdate();
            // The count stays at 0 instead of wrapping, so the commands work again below.
            w.commands->LowerUpdate(); // one too many
        });
        w.SelectByPath("A");
        // The copy of A ends up last, and the rename then gives "A Renamed A", with two changes.
        w.Run([&] { w.commands->Duplicate(); });
        endRename(w, "B", "Renamed");
        lowered = look(w);
    };
    EXPECT_EQ(window.RunWithScript(), kEndedByScript);
    EXPECT_EQ(raised.count, 1u);
    EXPECT_EQ(raised.description, "left alone");
    EXPECT_EQ(raised.model, "A B");
    EXPECT_EQ(raised.view, raised.model);
    EXPECT_EQ(raised.changes, 0);

    EXPECT_EQ(lowered.count, 0u);
    EXPECT_NE(lowered.description, "left alone");
    EXPECT_EQ(lowered.changes, 2);
    EXPECT_EQ(lowered.model, "A Renamed A");
    EXPECT_EQ(lowered.view, lowered.model);
}

TEST_F(TreeCommandsWin, ContextMenuOffersNewInFolderOnlyForFolders) {
    auto root = TreeOf("F[A]");
    for (const char* path : {"F", "F\\A"}) {
        HMENU popup = nullptr;
        // No window is needed; the menu owns the popup that is returned through the pointer.
        kv::UniqueHmenu menu = MacroTreeCommands::ContextMenuFor(*kv::FindByPath(*root, path), &popup);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(::GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(IDC_EDIT));
        // GetMenuState returns -1 for a command that is not in the menu, so this checks that "new
        // in folder" is offered only for F.
        EXPECT_EQ(::GetMenuState(popup, IDC_CMD_NEW_IN_FOLDER, MF_BYCOMMAND) != static_cast<UINT>(-1),
                  std::string(path) == "F")
            << path;
        for (UINT command : {IDC_CMD_DUPLICATE, IDC_CMD_MOVE_UP, IDC_CMD_MOVE_DOWN, IDC_DELETE}) {
            EXPECT_NE(::GetMenuState(popup, command, MF_BYCOMMAND), static_cast<UINT>(-1)) << command;
        }
    }
}

} // namespace
} // namespace kv_test
