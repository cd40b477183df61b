// The virtual list at scale: 100,000 items in a view of 10 cells, scrolled through in 1-pixel
// steps as a drag moves it. Figures:
//   ui_scroller_cells_alive   the most cells alive during the whole scroll, against N + 3
//   ui_scroller_move_flat     cost per clip move in the 100 cells before index 99,990,
//                             against the 100 cells after index 0
//   ui_scroller_vs_lua        clip moves of one cell each (every move shows a new page and
//                             rebinds its N + 1 cells) near index 99,990, against calling the
//                             shown cells' Lua "SetDataIndex" directly as many times
//   ui_scroller_window_vs_lua the 1-pixel window before index 99,990 against the same direct
//                             calls (most of its moves change nothing but the clip offset)
// Each figure is printed only after both sides are checked to have done the same work.
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIWidget.h"
#include "shell/script/LuaBridgeBehaviour.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/LuaLoopScrollItem.h"
#include "shell/ui/UILuaScroller.h"
#include "shell/ui/WidgetRegistry.h"
#include "tests/support/LuaHost.h"

using namespace engine;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kItems = 100000, kCell = 100, kView = 1000, kWindowCells = 100, kReps = 7;

// The scripts' usual dispatch: behaviour tables by class, methods looked up by name.
constexpr const char* kScripts = R"(
binds = 0
local Cell = {}
function Cell:SetDataIndex(index, t)
    binds = binds + 1
    self.index = index
    self.kind = t
end
function createBehaviour(bridge) return setmetatable({}, { __index = Cell }) end
BehaviourCall = {}
function BehaviourCall.Call(inst, name)
    local f = inst and inst[name]
    if f then return f(inst) end
end
function BehaviourCall.CallArgs(inst, name, ...)
    local f = inst and inst[name]
    if f then return f(inst, ...) end
end
function main() end
)";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "ui_scroller_bench: %s\n", what.c_str());
    std::exit(1);
}

double Binds(lua_State* L) {
    lua_getglobal(L, "binds");
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Window {
    double seconds = 0;
    long moves = 0;
    long shows = 0;
    double binds = 0;
};

class Bench {
public:
    testsupport::LuaHost host{kScripts, "ui-scroller-bench"};
    UIPanel* panel = nullptr;
    UIScrollView* view = nullptr;
    UILuaScroller* scroller = nullptr;

    Bench() {
        auto& reg = ComponentRegistry::Get();
        ui::RegisterComponents(reg);
        RegisterScriptComponents(reg);
        RegisterUIWidgetComponents(reg);
        Screen::width = 640;
        Screen::height = 1280;
        auto list = GameObject::Create("List");
        panel = list->AddComponent<UIPanel>();
        panel->clipping = UIPanel::Clipping::SoftClip;
        panel->setBaseClipRegion({0, 0, 640, kView});
        view = list->AddComponent<UIScrollView>();
        scroller = list->AddComponent<UILuaScroller>();
        auto cell = GameObject::Create("Cell");
        cell->AddComponent<UIWidget>()->SetDimensions(600, kCell);
        cell->AddComponent<LuaLoopScrollItem>()->_isBinding = true;
        scroller->Reset(kItems, cell.get(), 1);
        if (scroller->cellShowNumInPage != kView / kCell + 1) Fail("unexpected page size");
    }
    int Alive() const { return scroller->containerBox->transform()->childCount(); }
    // Moves the content to scroll offset `y` at once (untimed positioning).
    void JumpTo(float y) { view->MoveRelative({0, y + panel->clipOffset().y, 0}); }
    float Offset() const { return -panel->clipOffset().y; }

    // `moves` one-pixel drags from offset `from`.
    Window Drag(float from, long moves) {
        JumpTo(from);
        lua_State* L = host.L();
        Window w;
        w.binds = Binds(L);
        int b = scroller->currentCellIndex();
        auto t0 = Steady::now();
        for (long i = 0; i < moves; ++i) {
            view->MoveRelative({0, 1, 0});
            int now = scroller->currentCellIndex();
            w.shows += now != b;
            b = now;
        }
        w.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
        w.moves = moves;
        w.binds = Binds(L) - w.binds;
        return w;
    }
    // Every shown cell's behaviour knows its own index.
    void CheckBound() {
        int b = scroller->currentCellIndex();
        for (int k = b; k <= std::min(b + scroller->cellShowNumInPage, kItems - 1); ++k) {
            auto it = scroller->currentCellDict.find(k);
            if (it == scroller->currentCellDict.end())
                Fail("no cell for shown index " + std::to_string(k));
            lua::Table inst = it->second->GetComponent<LuaLoopScrollItem>()->LuaInstance();
            if (inst.Get<int>("index") != k)
                Fail("cell " + std::to_string(k) + " is bound to another index");
        }
    }

    // `moves` drags of one whole cell each, ending at the last page.
    Window Pages(long moves) {
        JumpTo(static_cast<float>(kItems) * kCell - kView - static_cast<float>(moves) * kCell);
        lua_State* L = host.L();
        Window w;
        w.binds = Binds(L);
        int b = scroller->currentCellIndex();
        auto t0 = Steady::now();
        for (long i = 0; i < moves; ++i) {
            view->MoveRelative({0, kCell, 0});
            int now = scroller->currentCellIndex();
            w.shows += now != b;
            b = now;
        }
        w.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
        w.moves = moves;
        w.binds = Binds(L) - w.binds;
        return w;
    }

    // `calls` rebindings through the cells' bridges alone, cycling over the shown cells.
    double BridgeCalls(long calls) {
        std::vector<std::pair<LuaLoopScrollItem*, int>> cells;
        for (auto& [k, go] : scroller->currentCellDict)
            cells.emplace_back(go->GetComponent<LuaLoopScrollItem>(), k);
        double before = Binds(host.L());
        auto t0 = Steady::now();
        for (long i = 0; i < calls; ++i) {
            auto& [item, k] = cells[static_cast<size_t>(i) % cells.size()];
            item->SetIndex(k, 1);
        }
        double s = std::chrono::duration<double>(Steady::now() - t0).count();
        if (Binds(host.L()) - before != calls) Fail("the bridge calls did not all run");
        return s;
    }

    // `calls` direct protected calls of the shown cells' SetDataIndex, cycling over them.
    double DirectCalls(long calls) {
        lua_State* L = host.L();
        std::vector<lua::Table> cells;
        std::vector<int> index;
        for (auto& [k, go] : scroller->currentCellDict) {
            cells.push_back(go->GetComponent<LuaLoopScrollItem>()->LuaInstance());
            index.push_back(k);
        }
        int top = lua_gettop(L);
        lua_getglobal(L, "debug");
        lua_getfield(L, -1, "traceback");
        int handler = lua_gettop(L);
        double before = Binds(L);
        auto t0 = Steady::now();
        for (long i = 0; i < calls; ++i) {
            size_t c = static_cast<size_t>(i) % cells.size();
            cells[c].push(L);
            lua_getfield(L, -1, "SetDataIndex");
            lua_insert(L, -2);
            lua_pushinteger(L, index[c]);
            lua_pushinteger(L, 1);
            if (lua_pcall(L, 3, 0, handler) != 0) Fail(lua_tostring(L, -1));
        }
        double s = std::chrono::duration<double>(Steady::now() - t0).count();
        if (Binds(L) - before != calls) Fail("the direct calls did not all run");
        lua_settop(L, top);
        return s;
    }
};

}  // namespace

int main() {
    Bench bench;
    const int n = bench.scroller->cellShowNumInPage;
    const float end = static_cast<float>(kItems) * kCell - kView;

    // The whole list, one pixel at a time.
    int most = bench.Alive();
    auto t0 = Steady::now();
    for (float y = 1; y <= end; y += 1) {
        bench.view->MoveRelative({0, 1, 0});
        most = std::max(most, bench.Alive());
    }
    double whole = std::chrono::duration<double>(Steady::now() - t0).count();
    if (bench.Offset() != end) Fail("the scroll did not reach the end");
    if (bench.scroller->currentCellIndex() != kItems - kView / kCell)
        Fail("the last page is not shown");
    bench.CheckBound();
    std::printf("# whole list: %.0f moves in %.2f s\n", end, whole);
    std::printf("ui_scroller_cells_alive ours=%dcells anchor=%dcells ratio=%.3f target=<=1\n", most,
                n + 3, static_cast<double>(most) / (n + 3));

    // Windows of 100 cells after index 0 and before index 99,990.
    const long moves = static_cast<long>(kWindowCells) * kCell;
    std::vector<double> first, last, direct, pages, pagesDirect, bridge, plain;
    for (int r = 0; r < kReps; ++r) {
        Window a = bench.Drag(0, moves);
        bench.CheckBound();
        Window b = bench.Drag(end - static_cast<float>(moves), moves);
        bench.CheckBound();
        if (a.moves != b.moves || a.shows != b.shows || a.shows != kWindowCells)
            Fail("the two windows did different work");
        first.push_back(a.seconds / a.moves);
        last.push_back(b.seconds / b.moves);
        direct.push_back(bench.DirectCalls(static_cast<long>(b.binds)) / b.binds * b.binds /
                         b.moves);
        if (b.binds < b.shows * n) Fail("the last window rebound too few cells");
        Window p = bench.Pages(kWindowCells);
        bench.CheckBound();
        if (p.shows != p.moves || p.binds < p.shows * n)
            Fail("a page move did not rebind its page");
        pages.push_back(p.seconds / p.moves);
        pagesDirect.push_back(bench.DirectCalls(static_cast<long>(p.binds)) / p.moves);
        bridge.push_back(bench.BridgeCalls(static_cast<long>(p.binds)) / p.binds);
        plain.push_back(bench.DirectCalls(static_cast<long>(p.binds)) / p.binds);
    }
    double ours0 = Median(first) * 1e9, oursEnd = Median(last) * 1e9, lua = Median(direct) * 1e9;
    std::printf("ui_scroller_move_flat ours=%.1fns anchor=%.1fns ratio=%.3f target=<=1.2\n",
                oursEnd, ours0, oursEnd / ours0);
    std::printf(
        "# one rebinding through the cell bridge: %.0f ns; a direct SetDataIndex call: %.0f ns\n",
        Median(bridge) * 1e9, Median(plain) * 1e9);
    double page = Median(pages) * 1e9, pageLua = Median(pagesDirect) * 1e9;
    std::printf("ui_scroller_vs_lua ours=%.1fns anchor=%.1fns ratio=%.3f target=<=2\n", page,
                pageLua, page / pageLua);
    std::printf("ui_scroller_window_vs_lua ours=%.1fns anchor=%.1fns ratio=%.3f target=<=2\n",
                oursEnd, lua, oursEnd / lua);
    return 0;
}
