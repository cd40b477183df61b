// The virtual list: page geometry, the keep band, pooling and rebinding, with real cell
// behaviours in a running script host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIWidget.h"
#include "shell/script/LuaBridgeBehaviour.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/LuaLoopScrollItem.h"
#include "shell/ui/UILuaScroller.h"
#include "shell/ui/WidgetRegistry.h"
#include "tests/support/LuaEval.h"
#include "tests/support/LuaHost.h"

using namespace engine;
using testsupport::EvalLua;

namespace {

// Cell behaviours are tables that remember their index; every rebinding is listed in `shown`
// as "index:type".
constexpr const char* kHarness = R"lua(
created, shown, calls = 0, {}, {}
function createBehaviour(bridge)
    created = created + 1
    return { id = created }
end
BehaviourCall = {}
function BehaviourCall.Call(inst, name) calls[#calls + 1] = name end
function BehaviourCall.CallArgs(inst, name, ...)
    calls[#calls + 1] = name .. "(" .. table.concat({...}, ",") .. ")"
    if name == "SetDataIndex" then
        local k, t = ...
        shown[#shown + 1] = k .. ":" .. t
        inst.index = k
        if onIndex then onIndex(k) end
    end
end
function shownText() local s = table.concat(shown, ",") shown = {} return s end
function callsText() local s = table.concat(calls, ",") calls = {} return s end
function main() end
)lua";

// A typical test builds a list with Make, drives it through Reset, resetCurrent or the panel's
// clip offset, then compares the keys of currentCellDict, the rebindings recorded by Lua and the
// index kept in a cell's Lua table. With the default cells, 100 high with a gap of 10, row k
// starts 110 * k below the top of the content; most of the numbers below come from that pitch.
class Scroller : public ::testing::Test {
protected:
    // Declared first, so destroyed last: the template held by `cell` is released while the script
    // host still exists.
    testsupport::LuaHost host{kHarness, "scroller"};
    GameObject* root = nullptr;
    UIPanel* panel = nullptr;
    UIScrollView* view = nullptr;
    UILuaScroller* scroller = nullptr;
    Ref<GameObject> cell;

    // The bridge registry is static and outlives a test, so it is emptied here as well as in
    // TearDown; the component types must be registered before a test instantiates a prefab that
    // names them.
    void SetUp() override {
        auto& reg = ComponentRegistry::Get();
        ui::RegisterComponents(reg);
        RegisterScriptComponents(reg);
        RegisterUIWidgetComponents(reg);
        LuaBridge::LuaBridgeBehaviour::Clear();
        Screen::width = 640;
        Screen::height = 960;
        auto r = GameObject::Create("UI_Root");
        root = r.get();
        root->AddComponent<UIRoot>()->manualHeight = 960;
    }
    void TearDown() override { LuaBridge::LuaBridgeBehaviour::Clear(); }

    // A clipped view `viewHeight` high with the scroller on its object, and a bound cell
    // template `cellHeight` high.
    void Make(int viewHeight, int cellHeight = 100, int gap = 10) {
        auto go = GameObject::Create("List");
        go->transform()->SetParent(root->transform(), false);
        panel = go->AddComponent<UIPanel>();
        panel->clipping = UIPanel::Clipping::SoftClip;
        panel->setBaseClipRegion({0, 0, 640, static_cast<float>(viewHeight)});
        view = go->AddComponent<UIScrollView>();
        scroller = go->AddComponent<UILuaScroller>();
        scroller->setCellGap(gap);
        cell = GameObject::Create("ItemCell");
        cell->AddComponent<UIWidget>()->SetDimensions(600, cellHeight);
        cell->AddComponent<LuaLoopScrollItem>()->_isBinding = true;
    }
    // Reading drains the record, so a bare Shown() in a test throws away the rebindings so far and
    // the next call reports just what came after.
    std::string Shown() { return EvalLua(host.L(), "return shownText()"); }
    // Builds the text the harness would record for a run of cells: Indexes(2, 4, 1) gives
    // "2:1,3:1,4:1", both ends included. Since it is compared as one string, the order of
    // rebinding is checked too.
    static std::string Indexes(int from, int to, int type) {
        std::string s;
        for (int k = from; k <= to; ++k)
            s += (s.empty() ? "" : ",") + std::to_string(k) + ":" + std::to_string(type);
        return s;
    }
    // Compared with the ascending Range, so this relies on currentCellDict iterating in key order.
    std::vector<int> Keys() const {
        std::vector<int> k;
        for (auto& [i, c] : scroller->currentCellDict) k.push_back(i);
        return k;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    GameObject* CellAt(int k) { return scroller->currentCellDict.at(k).get(); }
    // Reads what SetDataIndex stored in the cell's own Lua table. A cell that was renamed and
    // moved but not rebound would still show its old index here.
    int LuaIndexOf(GameObject* c) {
        lua::Table inst = c->GetComponent<LuaLoopScrollItem>()->LuaInstance();
        return inst.Get<int>("index");
    }
    // Counts the children of the container, pooled cells included. The template is not among them,
    // because it is parked under the scroller itself.
    int Alive() const {
        return static_cast<int>(scroller->containerBox->transform()->childCount());
    }
};

// The container's height is length x stride - gap, worked out past 2^31 and held to the
// tallest widget: a list of 20 million items is as tall as a widget can be, never 0. Cells far
// down still sit at their place, and a setPosition there shows them.
TEST_F(Scroller, LongListsKeepATallContainer) {
    struct Case {
        int length, cellHeight, gap;
        int64_t height;
    } cases[] = {
        {19'000'000, 100, 10, int64_t(19'000'000) * 110 - 10},
        {19'600'000, 100, 10, UILuaScroller::kMaxContainerHeight},
        {20'000'000, 100, 10, UILuaScroller::kMaxContainerHeight},
        {std::numeric_limits<int>::max(), 1000, 0, UILuaScroller::kMaxContainerHeight},
        {3, 100, 10, 500},  // shorter than the view: the view's height
    };
    for (const Case& c : cases) {
        Make(500, c.cellHeight, c.gap);
        scroller->Reset(c.length, cell.get(), 0);
        EXPECT_EQ(scroller->containerBox->height(), c.height) << c.length;
        scroller->resetCurrent(c.length);
        EXPECT_EQ(scroller->containerBox->height(), c.height) << c.length << " after resetCurrent";
        scroller->gameObject()->transform()->SetParent(nullptr, false);
        engine::Destroy(scroller->gameObject());
    }
    Make(500);
    scroller->Reset(20'000'000, cell.get(), 0);
    scroller->resetScrollPositon();
    scroller->setPosition(19'999'990);
    EXPECT_EQ(scroller->currentCellIndex(), 19'999'990);
    ASSERT_TRUE(scroller->currentCellDict.count(19'999'995));
    EXPECT_FLOAT_EQ(CellAt(19'999'995)->transform()->localPosition().y,
                    -50.0f - 19'999'995.0f * 110);
}

// The first page holds indexes 0 to 6, one more cell than cellShowNumInPage, because the range
// runs from b to b + 6 with both ends included.
TEST_F(Scroller, PageOfAHundredItems) {
    Make(500);
    scroller->Reset(100, cell.get(), 3);
    EXPECT_EQ(scroller->cellShowNumInPage, 6);  // ceil(500 / 110) + 1
    EXPECT_EQ(scroller->CellHeight(), 100);
    UIWidget* box = scroller->containerBox.get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->gameObject()->name(), "containerBox");
    // 100 rows of 110 less the gap after the last one: 11000 - 10.
    EXPECT_EQ(box->height(), 10990);
    EXPECT_EQ(box->width(), 640);
    EXPECT_EQ(box->depth(), 1);
    EXPECT_EQ(box->pivot(), UIWidget::Pivot::Top);
    // The box hangs from its top pivot at the upper edge of the view, 500 / 2 above the centre.
    EXPECT_EQ(box->transform()->localPosition(), Vector3(0, 250, 0));
    EXPECT_EQ(Keys(), Range(0, 6));
    EXPECT_EQ(Shown(), Indexes(0, 6, 3));
    for (int k = 0; k <= 6; ++k) {
        SCOPED_TRACE(k);
        GameObject* c = CellAt(k);
        EXPECT_EQ(c->name(), "Cell_" + std::to_string(k));
        EXPECT_TRUE(c->activeInHierarchy());
        // A cell is placed by its centre: half its height, 50, plus k pitches below the top. Cell
        // 2 sits at -270.
        EXPECT_EQ(c->transform()->localPosition(), Vector3(0, -50.0f - 110 * k, 0));
        EXPECT_EQ(LuaIndexOf(c), k);
    }
    // The template is parked under the scroller, inactive.
    EXPECT_EQ(cell->transform()->parent(), scroller->transform());
    EXPECT_EQ(cell->transform()->localPosition(), Vector3(0, 1000, 0));
    EXPECT_FALSE(cell->activeSelf());
    EXPECT_EQ(scroller->currentCellIndex(), 0);
}

// Three items need 3 * 110 - 10 = 320 units, less than the view, so the container takes the view's
// 500 instead. The page size is likewise capped at the item count, 3 rather than 6.
TEST_F(Scroller, ShortListFillsTheViewHeight) {
    Make(500);
    scroller->Reset(3, cell.get(), 0);
    EXPECT_EQ(scroller->cellShowNumInPage, 3);
    EXPECT_EQ(scroller->containerBox->height(), 500);
    EXPECT_EQ(Keys(), Range(0, 2));
    EXPECT_EQ(Alive(), 3);
}

// Moving to page b rebinds b to b + 6, even cells that already showed the right index, while the
// cell just before b stays alive untouched. Here index 0 falls outside that band and index 1
// stays.
TEST_F(Scroller, ScrollingRecyclesOutsideTheKeepBand) {
    Make(500);
    scroller->Reset(100, cell.get(), 1);
    Shown();
    GameObject* first = CellAt(0);
    GameObject* second = CellAt(1);
    panel->setClipOffset({0, -225});  // b = floor(225 / 110) = 2
    EXPECT_EQ(scroller->currentCellIndex(), 2);
    EXPECT_EQ(Shown(), Indexes(2, 8, 1));  // index 1 is kept, not rebound
    EXPECT_EQ(Keys(), Range(1, 8));
    EXPECT_EQ(CellAt(1), second);
    EXPECT_EQ(second->name(), "Cell_1");
    EXPECT_TRUE(second->activeSelf());
    // The recycled cell of index 0 came back from the pool for index 7.
    EXPECT_EQ(CellAt(7), first);
    EXPECT_EQ(first->name(), "Cell_7");
    EXPECT_EQ(first->transform()->localPosition(), Vector3(0, -50.0f - 770, 0));
    EXPECT_EQ(LuaIndexOf(first), 7);
    EXPECT_TRUE(scroller->unActivePool.empty());

    // The same page again does nothing; a reset with the same page rebinds every shown cell.
    panel->setClipOffset({0, -230});
    EXPECT_EQ(Shown(), "");
    scroller->resetCurrent(100);
    EXPECT_EQ(Shown(), Indexes(2, 8, 1));

    // The content dragged up by the scroll view reports its clip moves the same way.
    view->MoveRelative({0, 400, 0});  // clip offset -630: b = 5
    EXPECT_EQ(scroller->currentCellIndex(), 5);
    EXPECT_EQ(Keys(), Range(4, 11));
}

// The page shown is floor(-clip offset / stride) at every offset, also on and next to a page
// boundary, near the top and far down a long list (where offsets are coarse floats), and after
// the stride changes with a new template.
TEST_F(Scroller, BeginIndexAtEveryOffsetAcrossPageBoundaries) {
    struct Case {
        int cellHeight, gap, length;
        float around;  // offsets near this one
    } cases[] = {
        {100, 10, 100, 220},
        {100, 10, 100, 110 * 40},
        {170, 0, 20'000'000, 170.0f * 19'000'000},
        {100, 10, 20'000'000, 110.0f * 19'999'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stride " + std::to_string(c.cellHeight + c.gap) + " near " +
                     std::to_string(c.around));
        Make(500, c.cellHeight, c.gap);
        scroller->Reset(c.length, cell.get(), 0);
        const float stride = static_cast<float>(c.cellHeight + c.gap);
        // Every float from a stride before to a stride after, in steps of about a twentieth
        // of a stride (or the float spacing there, when that is coarser).
        float from = c.around - stride, to = c.around + stride;
        float step = std::max(stride / 20, std::nextafter(to, 2 * to) - to);
        std::vector<float> offsets;
        for (float y = from; y <= to; y += step) {
            offsets.push_back(y);
            offsets.push_back(std::nextafter(y, 0.0f));
        }
        for (float k : {std::floor(c.around / stride), std::floor(c.around / stride) + 1}) {
            offsets.push_back(k * stride);
            offsets.push_back(std::nextafter(k * stride, 0.0f));
            offsets.push_back(std::nextafter(k * stride, 2 * k * stride));
        }
        std::sort(offsets.begin(), offsets.end());
        for (int pass = 0; pass < 2; ++pass) {
            for (float y : offsets) {
                panel->setClipOffset({0, -y});
                float q = y / stride;
                int b = static_cast<int>(q);
                if (static_cast<float>(b) > q) --b;
                b = std::clamp(b, 0, c.length - 1);
                ASSERT_EQ(scroller->currentCellIndex(), b) << "offset " << y;
            }
            std::reverse(offsets.begin(), offsets.end());
        }
        scroller->gameObject()->transform()->SetParent(nullptr, false);
        engine::Destroy(scroller->gameObject());
    }
    // The same list made again with another stride: no page is taken from the old one.
    Make(500, 100, 10);
    scroller->Reset(100, cell.get(), 0);
    panel->setClipOffset({0, -230});
    EXPECT_EQ(scroller->currentCellIndex(), 2);
    auto bigger = GameObject::Create("BigCell");
    bigger->AddComponent<UIWidget>()->SetDimensions(600, 200);
    bigger->AddComponent<LuaLoopScrollItem>()->_isBinding = true;
    scroller->Reset(100, bigger.get(), 0);
    panel->setClipOffset({0, -231});
    EXPECT_EQ(scroller->currentCellIndex(), 1);  // 231 / 210
}

// The page size is worked out in Reset alone. A list that began with 2 items keeps a page of 2
// after growing to 50, so a move to b = 2 binds just 2 to 4 although the view has room for more.
TEST_F(Scroller, ResetCurrentKeepsThePageSize) {
    Make(500);
    scroller->Reset(2, cell.get(), 0);
    EXPECT_EQ(scroller->cellShowNumInPage, 2);
    Shown();
    scroller->resetCurrent(50);
    EXPECT_EQ(scroller->cellShowNumInPage, 2);
    EXPECT_EQ(scroller->containerBox->height(), 50 * 110 - 10);
    EXPECT_EQ(Shown(), Indexes(0, 2, 0));  // three cells: b .. b + 2
    panel->setClipOffset({0, -225});
    EXPECT_EQ(Shown(), Indexes(2, 4, 0));
    EXPECT_EQ(Keys(), Range(1, 4));
}

// Going from 100 items to 3 takes indexes 3 to 6 out of the dictionary and into the pool in
// ascending order. They are switched off but not renamed, so a name such as "Cell_5" says nothing
// about whether that index is shown.
TEST_F(Scroller, ShrinkingPoolsCellsThatKeepTheirNames) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    scroller->resetCurrent(3);
    EXPECT_EQ(Keys(), Range(0, 2));
    ASSERT_EQ(scroller->unActivePool.size(), 4u);
    std::vector<std::string> names;
    for (auto& c : scroller->unActivePool) {
        EXPECT_FALSE(c->activeSelf());
        names.push_back(c->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Cell_3", "Cell_4", "Cell_5", "Cell_6"}));
    EXPECT_EQ(Alive(), 7);  // pooled cells stay in the container
}

// Every show names its cells "Cell_" + index again, also over names that differ only a little
// (another number, a leading zero, a number past 32 bits that wraps to the index).
TEST_F(Scroller, ShowNamesEachCellByItsIndexAgain) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    const char* renamed[] = {"Cell_05", "Cell_50",         "Cell_6", "Cell_",
                             "Cell_5 ", "cell_5",          "Cell5",  "Cell_-5",
                             "Cell_+5", "Cell_4294967301", ""};
    for (const char* name : renamed) {
        SCOPED_TRACE(name);
        CellAt(5)->setName(name);
        CellAt(2)->setName(name);
        scroller->resetCurrent(100);
        EXPECT_EQ(CellAt(5)->name(), "Cell_5");
        EXPECT_EQ(CellAt(2)->name(), "Cell_2");
    }
}

// Reset reads the height from the template's widget and overwrites the 50 set beforehand. With no
// gap, cell 1 has its centre at -60 - 120 = -180.
TEST_F(Scroller, TemplateHeightWinsOverCellHeight) {
    Make(500, 120, 0);
    scroller->setCellHeight(50);
    scroller->Reset(10, cell.get(), 0);
    EXPECT_EQ(scroller->CellHeight(), 120);
    EXPECT_EQ(CellAt(1)->transform()->localPosition(), Vector3(0, -60.0f - 120, 0));
}

// Index 10 starts 10 * 110 = 1100 below the top. The clip offset goes down by that much while the
// panel goes up by the same amount, so the clipped window stays in place and the content moves
// under it.
TEST_F(Scroller, SetPositionPutsAnIndexAtTheTop) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    Vector3 start = panel->transform()->localPosition();
    Shown();
    scroller->setPosition(10);
    EXPECT_EQ(panel->clipOffset(), Vector2(0, -1100));
    EXPECT_EQ(panel->transform()->localPosition(), Vector3(0, start.y + 1100, 0));
    EXPECT_EQ(scroller->currentCellIndex(), 10);
    EXPECT_EQ(Shown(), Indexes(10, 16, 0));
    scroller->resetScrollPositon();
    EXPECT_EQ(panel->clipOffset(), Vector2(0, 0));
    EXPECT_EQ(scroller->currentCellIndex(), 0);
}

// Both shown and pooled cells must go, hence the shrink to 3 first: it leaves 3 cells in the
// dictionary and 4 in the pool.
TEST_F(Scroller, ClearShowDropsEveryCellAndKeepsTheTemplate) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    scroller->resetCurrent(3);  // some cells pooled too
    scroller->ClearShow();
    // Already zero before the frame runs, so ClearShow takes the cells out of the container itself
    // and does not wait for the deferred destruction.
    EXPECT_EQ(Alive(), 0);
    EXPECT_TRUE(scroller->currentCellDict.empty());
    EXPECT_TRUE(scroller->unActivePool.empty());
    EXPECT_FALSE(scroller->hadDejustClipRange);
    // A cleared list reads -11, which no scroll position yields, so the next layout cannot be
    // mistaken for the page already shown.
    EXPECT_EQ(scroller->currentCellIndex(), -11);
    host.player.RunFrame();  // the destroys happen at the end of the frame
    EXPECT_TRUE(cell);
    // A new list reuses the template.
    Shown();
    scroller->Reset(4, cell.get(), 2);
    EXPECT_EQ(Keys(), Range(0, 3));
    EXPECT_EQ(Shown(), Indexes(0, 3, 2));
}

// resetCurrent(0) ends in the same state as ClearShow, and a Reset with no items is accepted: its
// page size is 0 and no cell is made.
TEST_F(Scroller, EmptyListClearsTheCells) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    scroller->resetCurrent(0);
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(scroller->currentCellIndex(), -11);
    scroller->Reset(0, cell.get(), 0);
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(scroller->cellShowNumInPage, 0);
}

// Scrolls through 1000 items in steps of 7, far smaller than the pitch of 110, so no page is
// jumped over and recycling runs at each page change.
TEST_F(Scroller, CellsAliveStayWithinThePageAndTheBand) {
    Make(500);
    scroller->Reset(1000, cell.get(), 0);
    int n = scroller->cellShowNumInPage;
    int most = 0;
    for (int y = 0; y <= 1000 * 110 - 500; y += 7) {
        panel->setClipOffset({0, -static_cast<float>(y)});
        most = std::max(most, Alive());
        int b = scroller->currentCellIndex();
        // The Lua lookups are slow, so they run on every 111th step, as 777 = 7 * 111. Near the
        // end the range is cut at 999: b = 995 would otherwise ask for index 1001.
        if (y % 777 != 0) continue;
        for (int k = b; k <= std::min(b + n, 999); ++k) {
            ASSERT_EQ(LuaIndexOf(CellAt(k)), k) << "y " << y;
        }
    }
    // With n = 6 at most 9 cells may exist at once, pooled ones included: the 7 from b to b + n
    // and two more for the band around them.
    EXPECT_LE(most, n + 3);
    EXPECT_EQ(scroller->currentCellIndex(), (1000 * 110 - 500) / 110);
}

TEST_F(Scroller, CellBridgeForwardsOnlyWhenBound) {
    // Drains any calls recorded before the item exists, so the comparisons below start from an
    // empty list.
    EvalLua(host.L(), "return callsText()");
    auto go = GameObject::Create("Item");
    auto* item = go->AddComponent<LuaLoopScrollItem>();
    item->setEventMaskText("16252928");  // the mask plays no part for a cell
    item->SetIndex(3, 1);
    item->OnCentered(2);
    host.player.RunFrame();
    EXPECT_FALSE(item->IsBinding());
    EXPECT_EQ(EvalLua(host.L(), "return callsText()"), "");  // unbound: nothing reaches Lua

    item->BindLua("ui/bag", "BagCell");
    EXPECT_TRUE(item->IsBinding());
    EXPECT_EQ(item->LuaClassRoot(), "ui/bag");
    EXPECT_EQ(item->LuaClass(), "BagCell");
    item->SetIndex(3, 1);
    item->OnCentered(2);
    // Destroy is deferred, so the frame has to run before OnDisable and OnDestroy show up in the
    // recorded calls.
    Destroy(go.get());
    host.player.RunFrame();
    EXPECT_EQ(EvalLua(host.L(), "return callsText()"),
              "Awake,SetDataIndex(3,1),OnCentered(2),OnDisable,OnDestroy");
}

// SetDataIndex calls into Lua in the middle of the rebinding loop, and Lua may call back into the
// same scroller. The outer loop must then leave the nested result as it is and not go on with the
// cells of the old page.
TEST_F(Scroller, ScriptChangingTheListWhileRebindingIsSafe) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    Shown();
    // The behaviour of index 4 shrinks the list to 3 items, then clears it.
    host.Run(R"(onIndex = function(k)
        if k == 4 then onIndex = nil UIHelper.GetLuaScroller(GameObject.Find("List").transform):resetCurrent(3) end
    end)");
    // Page 1 rebinds from index 1 upwards, so the hook fires on the fourth cell, with three more
    // of the old page still to come.
    panel->setClipOffset({0, -115});  // b = 1
    EXPECT_EQ(scroller->DataListLen(), 3);
    EXPECT_EQ(Keys(), Range(0, 2));
    for (auto& c : scroller->unActivePool) EXPECT_FALSE(c->activeSelf());
    for (int k = 0; k <= 2; ++k) EXPECT_EQ(LuaIndexOf(CellAt(k)), k);
    host.Run(R"(onIndex = function(k)
        onIndex = nil UIHelper.GetLuaScroller(GameObject.Find("List").transform):ClearShow()
    end)");
    // Here the hook fires on the first rebound cell, and the list it clears is the one being
    // walked.
    scroller->resetCurrent(3);
    EXPECT_TRUE(scroller->currentCellDict.empty());
    EXPECT_EQ(Alive(), 0);
}

// A cell script that fails while rebinding: the move reports the script's error, with its
// traceback, to whoever moved the list; the cells bound before it keep their index, and the
// next page shows every cell again.
TEST_F(Scroller, CellScriptErrorReachesTheMoverAndTheNextPageRecovers) {
    Make(500);
    scroller->Reset(100, cell.get(), 0);
    Shown();
    host.Run("onIndex = function(k) if k == 8 then error('no data for ' .. k) end end");
    std::string message, traceback;
    try {
        panel->setClipOffset({0, -330});  // b = 3: shows 3 .. 9
    } catch (const lua::Error& e) {
        message = e.message();
        traceback = e.traceback();
    }
    EXPECT_EQ(message, "(string):1: no data for 8");
    EXPECT_EQ(traceback,
              "stack traceback:\n"
              "\t[C]: in function 'error'\n"
              "\t(string):1: in function 'onIndex'\n"
              "\tStartUp.lua:15: in function <StartUp.lua:9>");
    EXPECT_EQ(Shown(), Indexes(3, 8, 0));
    EXPECT_EQ(scroller->currentCellIndex(), 3);
    for (int k = 3; k <= 7; ++k) EXPECT_EQ(LuaIndexOf(CellAt(k)), k);
    panel->setClipOffset({0, -331});  // the same page: nothing rebinds
    EXPECT_EQ(Shown(), "");
    host.Run("onIndex = nil");
    panel->setClipOffset({0, -440});  // b = 4
    EXPECT_EQ(Shown(), Indexes(4, 10, 0));
    EXPECT_EQ(Keys(), Range(3, 10));
    for (int k = 4; k <= 10; ++k) EXPECT_EQ(LuaIndexOf(CellAt(k)), k);
}

// Without a scroll view the calls log and return without throwing. The item count is still stored,
// so DataListLen ends at the 5 given to resetCurrent.
TEST_F(Scroller, WithoutScrollViewItLogsAndStaysInert) {
    std::vector<std::string> lines;
    auto prev = Log::SetCapture([&](LogLevel l, std::string_view t) {
        if (l == LogLevel::Error) lines.emplace_back(t);
    });
    auto go = GameObject::Create("Broken");
    auto* s = go->AddComponent<UILuaScroller>();
    auto c = GameObject::Create("ItemCell");
    s->Reset(10, c.get(), 0);
    s->resetCurrent(5);
    s->setPosition(3);
    s->resetScrollPositon();
    s->ClearShow();
    // The capture writes into the local `lines`, so the previous one has to be back before this
    // test returns.
    Log::SetCapture(prev);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "滚动列表找不到UIScrolView", "1  _scrollPanel == null  Broken",
                         "滚动列表找不到UIScrolView", "2  _scrollPanel == null  Broken"}));
    EXPECT_EQ(s->ScrollView(), nullptr);
    EXPECT_EQ(s->containerBox, nullptr);
    EXPECT_TRUE(s->currentCellDict.empty());
    EXPECT_TRUE(c->activeSelf());  // the template was not parked
    EXPECT_EQ(s->DataListLen(), 5);
}

// The exception does not roll anything back: the count and the type are already the new ones, but
// no page has been laid out.
TEST_F(Scroller, ResetWithoutTemplateFailsAfterSettingTheFields) {
    Make(500);
    EXPECT_THROW(scroller->Reset(12, nullptr, 4), std::invalid_argument);
    EXPECT_EQ(scroller->DataListLen(), 12);
    EXPECT_EQ(scroller->cellType, 4);
    EXPECT_EQ(scroller->currentCellIndex(), -1111);
}

// Unlike Make, the prefab puts the scroll view on a child object, and `_scrollView` and
// `_baseCellGo` refer to children by name. The pitch is 80 + 20 = 100, so the page size is 4 and
// five cells are bound.
TEST_F(Scroller, TemplateFieldsLoadAndBindCopies) {
    auto prefab = Prefab::FromJson("BagList", R"({
        "name": "BagList", "components": [{"type": "UILuaScroller", "_cellGap": 20, "cellType": 5,
                                           "_scrollView": "View", "_baseCellGo": "Cell"}],
        "children": [
            {"name": "View", "components": [{"type": "UIPanel", "clipping": "SoftClip",
                                             "baseClipRegion": [0, 0, 640, 300]},
                                            {"type": "UIScrollView"}]},
            {"name": "Cell", "active": false,
             "components": [{"type": "UIWidget", "height": 80},
                            {"type": "LuaLoopScrollItem", "_isBinding": true, "__luaClass": "BagCell"}]}]})");
    std::string error;
    auto go = Instantiate(*prefab, root->transform(), &error);
    ASSERT_TRUE(go) << error;
    auto* s = go->GetComponent<UILuaScroller>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CellGap(), 20);
    EXPECT_EQ(s->cellType, 5);
    ASSERT_NE(s->ScrollView(), nullptr);
    EXPECT_EQ(s->ScrollView()->gameObject()->name(), "View");
    EXPECT_EQ(s->ScrollPanel(), s->ScrollView()->gameObject()->GetComponent<UIPanel>());
    GameObject* tmpl = s->BaseCellGo();
    ASSERT_NE(tmpl, nullptr);
    s->Reset(50, tmpl, s->cellType);
    EXPECT_EQ(s->cellShowNumInPage, 4);  // ceil(300 / 100) + 1
    EXPECT_EQ(Shown(), Indexes(0, 4, 5));
    // The binding flag and the class name were set on the template in the prefab, so finding them
    // here shows that a copy carries both.
    auto* item = s->currentCellDict.at(0)->GetComponent<LuaLoopScrollItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsBinding());
    EXPECT_EQ(item->LuaClass(), "BagCell");
}

}  // namespace
