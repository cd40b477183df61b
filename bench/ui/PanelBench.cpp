// The panel manager and the behaviour bridge against the bare work they wrap.
//   BM_ShowCloseCached     UIManager ShowUI + CloseUI of a panel already in the table
//   BM_MapActivateAnchor   a map look-up of the same panel, then SetActive(true) / SetActive(false)
//   BM_CallLuaFunction     LuaBridgeBehaviour::CallLuaFunction("Tick") through BehaviourCall.Call
//   BM_RawPCallAnchor      the same BehaviourCall.Call(instance, "Tick") as a bare lua_pcall
// Each side counts its activations (or the Lua calls) and fails unless it did one per iteration.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIRoot.h"
#include "shell/env/AppConst.h"
#include "shell/script/LuaBridgeBehaviour.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/StartScene.h"
#include "shell/ui/UIManager.h"
#include "tests/support/LuaHost.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Counts how often its object became active.
class EnableCounter : public Component {
public:
    const char* TypeName() const override { return "EnableCounter"; }
    // The benchmarks compare this count before and after their loops, so activations made during
    // set-up do not disturb the check.
    void OnEnable() override { ++count; }
    long count = 0;
};

// Call returns nothing when the instance is nil or has no such method, so a mistyped name would
// raise no error and still be timed. The ticks field exposes that: Tick adds one per real call,
// and the benchmarks compare its growth with the iteration count.
constexpr const char* kScripts = R"(
BehaviourCall = {}
function BehaviourCall.Call(inst, name)
    local f = inst and inst[name]
    if f then return f(inst) end
end
function createBehaviour(bridge)
    return { ticks = 0, Tick = function(self) self.ticks = self.ticks + 1 return self.ticks end }
end
function main() end
)";

// Member order matters: host is declared first, so the Lua state exists before the constructor
// body runs and is destroyed last, after root and bridgeGo have dropped their references.
struct World {
    World() : host(kScripts, "panelbench") {
        AppConst::DebugMode = true;
        // The prefab below names its components by type string, so the types are registered before
        // anything can load it.
        ComponentRegistry::Get().Register<EnableCounter>("EnableCounter");
        ui::RegisterComponents(ComponentRegistry::Get());
        RegisterScriptComponents(ComponentRegistry::Get());
        // The process id in the folder name keeps two simultaneous runs from overwriting or
        // deleting each other's prefab.
        dir = fs::temp_directory_path() / ("panelbench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "Prefabs");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any panel is loaded from it.
        std::ofstream(dir / "Prefabs/Bag.prefab")
            << R"({"name": "Bag", "components": [{"type": "UIPanel"}, {"type": "EnableCounter"}],
                  "children": [{"name": "title", "components": [{"type": "UILabel", "text": "Bag"}]}]})";
        Resources::SetExtraFolders({dir.string()});
        Screen::width = 720;
        Screen::height = 1280;
        root = StartScene::BuildUIRoot(720, 1280);
        bridgeGo = GameObject::Create("Cell");
        bridge = bridgeGo->AddComponent<LuaBridge::LuaBridgeBehaviour>();
    }
    ~World() {
        Resources::SetExtraFolders({});
        fs::remove_all(dir);
    }
    testsupport::LuaHost host;
    fs::path dir;
    Ref<GameObject> root, bridgeGo;
    // A plain pointer into the component on bridgeGo; it is valid as long as that object is.
    LuaBridge::LuaBridgeBehaviour* bridge = nullptr;
};

// Built on the first call and shared by the benchmarks; main makes that call up front so that no
// timed loop pays for the set-up.
World& TheWorld() {
    static World w;
    return w;
}

void BM_ShowCloseCached(benchmark::State& state) {
    UIManager* ui = UIManager::Instance();
    // This untimed round puts the panel in the manager's table, so the loop measures showing a
    // cached panel and not the prefab load.
    GameObject* panel = ui->ShowUI("Bag", 1);
    ui->CloseUI("Bag");
    if (!panel) return state.SkipWithError("no panel");
    auto* counter = panel->GetComponent<EnableCounter>();
    long before = counter->count;
    for (auto _ : state) {
        GameObject* go = ui->ShowUI("Bag", 1);
        benchmark::DoNotOptimize(go);
        ui->CloseUI("Bag");
    }
    // The library may run this function several times with growing iteration counts, hence the
    // difference: 1,000 iterations must add exactly 1,000 activations. The panel must also end
    // inactive, which shows that the last CloseUI took effect.
    if (counter->count - before != static_cast<long>(state.iterations()) || panel->activeSelf())
        state.SkipWithError("ShowUI did not activate the cached panel once per iteration");
}

void BM_MapActivateAnchor(benchmark::State& state) {
    UIManager* ui = UIManager::Instance();
    ui->ShowUI("Bag", 1);
    ui->CloseUI("Bag");
    std::unordered_map<std::string, Ref<GameObject>> table = {{"Bag", ui->GetUI("Bag")}};
    auto* counter = table["Bag"]->GetComponent<EnableCounter>();
    long before = counter->count;
    // Built once outside the loop so that the anchor pays for hashing and comparing the key, not
    // for constructing a string.
    const std::string name = "Bag";
    for (auto _ : state) {
        auto it = table.find(name);
        it->second->SetActive(true);
        benchmark::DoNotOptimize(it->second.get());
        // A second look-up on purpose: CloseUI is also given a name, so the anchor finds the panel
        // once to show it and once to hide it.
        table.find(name)->second->SetActive(false);
    }
    if (counter->count - before != static_cast<long>(state.iterations()))
        state.SkipWithError("the anchor did not activate the panel once per iteration");
}

double Ticks(lua::Table instance) { return instance.Get<double>("ticks"); }

void BM_CallLuaFunction(benchmark::State& state) {
    LuaBridge::LuaBridgeBehaviour* b = TheWorld().bridge;
    lua::Table inst = b->LuaInstance();
    double before = Ticks(inst);
    for (auto _ : state) benchmark::DoNotOptimize(b->CallLuaFunction("Tick"));
    if (Ticks(inst) - before != static_cast<double>(state.iterations()))
        state.SkipWithError("CallLuaFunction did not reach Tick once per iteration");
}

void BM_RawPCallAnchor(benchmark::State& state) {
    lua_State* L = TheWorld().host.L();
    lua::Table inst = TheWorld().bridge->LuaInstance();
    lua_getglobal(L, "BehaviourCall");
    lua_getfield(L, -1, "Call");
    // luaL_ref pops the function and returns an integer key, and the pop after it removes the
    // BehaviourCall table, leaving the stack as it was. The loop can then fetch function and
    // instance by key without a global look-up.
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    inst.push(L);
    int self = luaL_ref(L, LUA_REGISTRYINDEX);
    double before = Ticks(inst);
    double last = 0;
    for (auto _ : state) {
        // The stack holds the function, then the instance and the method name as its two
        // arguments. lua_pcall replaces all three with one result, and the pop below removes it,
        // so the stack does not grow with the iterations.
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_rawgeti(L, LUA_REGISTRYINDEX, self);
        lua_pushliteral(L, "Tick");
        if (lua_pcall(L, 2, 1, 0) != 0) return state.SkipWithError(lua_tostring(L, -1));
        last = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(last);
    luaL_unref(L, LUA_REGISTRYINDEX, fn);
    luaL_unref(L, LUA_REGISTRYINDEX, self);
    // Both Lua benchmarks advance ticks on the same instance, so the total means nothing by
    // itself; the growth since before is what must match.
    if (Ticks(inst) - before != static_cast<double>(state.iterations()))
        state.SkipWithError("the anchor did not reach Tick once per iteration");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before registration and the runs, because BM_ShowCloseCached and BM_MapActivateAnchor
    // use UIManager without calling TheWorld themselves.
    TheWorld();
    benchmark::RegisterBenchmark("BM_ShowCloseCached", BM_ShowCloseCached);
    benchmark::RegisterBenchmark("BM_MapActivateAnchor", BM_MapActivateAnchor);
    benchmark::RegisterBenchmark("BM_CallLuaFunction", BM_CallLuaFunction);
    benchmark::RegisterBenchmark("BM_RawPCallAnchor", BM_RawPCallAnchor);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
